// A check on every call that changes the file system, for a fuzz target that must not write
// outside one folder. The calls reach the guard through the linker's --wrap option.
#pragma once

#include <string>

namespace fuzzguard {

// From now on a change whose path resolves outside `root` (an absolute path, without a trailing
// slash) is refused with EACCES and recorded.
void Arm(const std::string& root);
void Disarm();

// The first refused change since Arm, as "call path", or empty.
const std::string& Violation();

}  // namespace fuzzguard
