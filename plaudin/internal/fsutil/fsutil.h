#pragma once

#include <string>

namespace plaudin::fsutil {

// True when the file system reports a status for the path, links followed.
bool Exists(const std::string& path);
// The path with a leading "~" replaced by the home directory; unchanged when none is found.
std::string Expand(const std::string& path);

}  // namespace plaudin::fsutil
