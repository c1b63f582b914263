#include "wallclock/wallclock.h"

namespace wallclock {

// The C runtimes differ only in the name and order of the thread-safe conversion.
std::tm LocalTime(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

std::tm LocalNow() { return LocalTime(std::time(nullptr)); }

}  // namespace wallclock
