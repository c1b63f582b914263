// printf-style formatting into a std::string (GCC 12 has no <format>).
#pragma once

#include <cstdarg>
#include <string>

namespace strfmt {

std::string Sprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Vsprintf(const char* fmt, va_list ap);

}  // namespace strfmt
