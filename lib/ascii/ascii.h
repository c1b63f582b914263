// Letter case of ASCII text: only A-Z and a-z fold into each other, every other byte (UTF-8
// included) stands as it is, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace ascii {

// The text with A-Z made a-z.
std::string Lower(std::string_view s);

// Whether the two texts are equal once A-Z are made a-z.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace ascii
