// Two owners for tests that answer the owner query themselves: one the installer trusts and one
// it does not.
#pragma once

#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/security.h"

namespace testsupport {

#ifdef _WIN32
inline const platform::FileOwner kAdmins{"S-1-5-32-544", "BUILTIN\\Administrators"};
inline const platform::FileOwner kStranger{"S-1-5-32-545", "BUILTIN\\Users"};
#else
inline const platform::FileOwner kAdmins{"0", "root"};
inline const platform::FileOwner kStranger{std::to_string(geteuid() + 1), "mallory"};
#endif

}  // namespace testsupport
