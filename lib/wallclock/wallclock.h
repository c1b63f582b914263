// The local time, as the system's time zone gives it. It sits below the log, which stamps every
// line with it.
#pragma once

#include <ctime>

namespace wallclock {

std::tm LocalTime(std::time_t t);
// The local time now.
std::tm LocalNow();

}  // namespace wallclock
