// The host reading the program past its door.
#include "modes/mode_list.h"
