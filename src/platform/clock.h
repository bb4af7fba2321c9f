// The wall clock.
#pragma once

namespace platform {

/// The seconds field (0-59) of the current local time.
int clock_seconds();

}  // namespace platform
