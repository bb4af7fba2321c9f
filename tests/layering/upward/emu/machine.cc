// The emulator must not know the program.
#include "chip/registers.h"
