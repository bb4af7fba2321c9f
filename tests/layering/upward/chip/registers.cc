// A chip file that reaches up into the screens: the check must refuse it.
#include "screens/mode_test_screen.h"
