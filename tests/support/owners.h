// What the trust rule answers for a path of another user's, for tests that answer the query
// themselves (Wine keeps no owners to give away).
#pragma once

#include <string>

#include "platform/security.h"

namespace testsupport {

#ifdef _WIN32
inline const platform::Distrust kStranger{"BUILTIN\\Users (S-1-5-32-545)", "ownership"};
#else
inline const platform::Distrust kStranger{"user mallory (uid 54321)", "ownership"};
#endif

}  // namespace testsupport
