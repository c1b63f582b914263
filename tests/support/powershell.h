// Standing a program of the test's in for the system's PowerShell while a test runs.
#pragma once

#include <string>

#include "platform/process.h"
#include "plaudin/internal/shortcut/shortcut.h"

namespace testsupport {

// Shortcuts run the program at `path` until the object goes; the system's PowerShell after.
class PowerShellAt {
 public:
  explicit PowerShellAt(const std::string& path) { plaudin::shortcut::SetPowerShellForTesting(path); }
  ~PowerShellAt() { plaudin::shortcut::SetPowerShellForTesting({}); }
  PowerShellAt(const PowerShellAt&) = delete;
  PowerShellAt& operator=(const PowerShellAt&) = delete;
};

// The failure of a shortcut whose PowerShell is not at `path`.
inline std::string PowerShellNotFound(const std::string& path) {
  return "exec: " + platform::QuotePath(path) + ": file does not exist";
}

}  // namespace testsupport
