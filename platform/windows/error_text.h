// The text of a failed Windows call from its error code, for the _windows sources.
#pragma once

#include <string_view>

#include "error/error.h"

namespace platform {

// "op path: reason" for the system error code, as SysError gives it for the last call's code.
error::Error CodeError(std::string_view op, std::string_view path, unsigned long code);

}  // namespace platform
