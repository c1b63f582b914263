// Extended-length form of long absolute paths, for the _windows sources.
#pragma once

#include <string>

namespace platform {

// The path as the wide API needs it: an absolute path of 248 characters or more is cleaned and
// given the "\\?\" prefix ("\\?\UNC\" for a share), so that MAX_PATH does not limit it.
std::wstring ApiPath(const std::string& path);

}  // namespace platform
