// One display back end borrowing from the other.
#include "host/term/osd.h"
