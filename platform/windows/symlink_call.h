// The seam of symbolic-link creation, for tests of the calls that Wine does not carry out.
#pragma once

#include <functional>
#include <string>

namespace platform {

// How a symbolic link is made: the link, the target and the flags of CreateSymbolicLinkW;
// returns the system error code, 0 on success.
using SymlinkCall = std::function<unsigned long(const std::wstring& link, const std::wstring& target,
                                                unsigned long flags)>;
// Replaces the call (an empty function restores the real one).
void SetSymlinkCallForTesting(SymlinkCall call);

}  // namespace platform
