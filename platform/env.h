// Environment variables. On Windows names are compared without regard to case.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The variable's value, or nothing when it is unset.
std::optional<std::string> LookupEnv(const std::string& name);
// The variable's value, empty when unset.
std::string Getenv(const std::string& name);

}  // namespace platform
