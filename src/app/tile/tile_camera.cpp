/*
 * Gives TileCamera its defaulted destructor, defined out of line.
 */
#include "app/tile/tile_camera.h"

TileCamera::~TileCamera() = default;
