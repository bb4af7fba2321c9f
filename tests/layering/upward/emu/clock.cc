// A production file of the emulator that takes in test code.
#include "emu/testing/machine_fixture.h"
