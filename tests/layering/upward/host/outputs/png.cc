// The pictures reaching up into a display back end.
#include "host/window/window_display.h"
