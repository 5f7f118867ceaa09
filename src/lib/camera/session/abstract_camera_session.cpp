/*
 * Defines the session interface's destructor out of line; nothing to release.
 */
#include "camera/session/abstract_camera_session.h"

AbstractCameraSession::~AbstractCameraSession() = default;
