// Changing the process's own environment, which the installer only reads.
#pragma once

#include <string>

namespace testsupport {

bool Setenv(const std::string& name, const std::string& value);
bool Unsetenv(const std::string& name);

}  // namespace testsupport
