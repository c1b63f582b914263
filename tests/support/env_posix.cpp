#include <cstdlib>

#include "support/env.h"

namespace testsupport {

bool Setenv(const std::string& name, const std::string& value) {
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool Unsetenv(const std::string& name) { return ::unsetenv(name.c_str()) == 0; }

}  // namespace testsupport
