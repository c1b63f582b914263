// UTF-8 <-> UTF-16 at the Windows API boundary. Only the _windows sources include this.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring Widen(std::string_view s);
std::string Narrow(std::wstring_view s);

}  // namespace platform
