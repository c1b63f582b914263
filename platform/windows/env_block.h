// The environment block that CreateProcessW takes, for the _windows sources.
#pragma once

#include <string>

#include "platform/env.h"

namespace platform {

// This process's environment with the changes made, names compared without regard to case,
// sorted by name as Windows keeps a block, each entry ended by a NUL and the block by another.
std::wstring EnvironmentBlock(const EnvChanges& changes);

}  // namespace platform
