// The shared screen pipeline reaching up into a back end.
#include "host/window/keymap.h"
