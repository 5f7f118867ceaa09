#include "app/timeline/range_sink.h"
