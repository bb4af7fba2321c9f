// A base file that reaches up into the platform: the check must refuse it.
#include "platform/ports.h"
