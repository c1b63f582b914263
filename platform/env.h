// Environment variables. On Windows names are compared without regard to case.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The variable's value, or nothing when it is unset.
std::optional<std::string> LookupEnv(const std::string& name);
// The variable's value, empty when unset.
std::string Getenv(const std::string& name);

// Changes to the inherited environment of a child: a value sets the variable, nothing removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

#ifndef _WIN32
// This process's environment with the changes made, as "NAME=value" entries for execve.
std::vector<std::string> EnvironmentWith(const EnvChanges& changes);
#endif

}  // namespace platform
