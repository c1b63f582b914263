#include <windows.h>

#include "platform/windows/wide.h"
#include "support/env.h"

namespace testsupport {

using platform::Widen;

bool Setenv(const std::string& name, const std::string& value) {
  return SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str()) != 0;
}

bool Unsetenv(const std::string& name) { return SetEnvironmentVariableW(Widen(name).c_str(), nullptr) != 0; }

}  // namespace testsupport
