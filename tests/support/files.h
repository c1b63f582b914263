// File operations that only tests need. Failures read as those of platform/files.h.
#pragma once

#include <cstdint>
#include <string>

#include "error/error.h"

namespace testsupport {

// "chmod PATH: reason". Windows keeps only a read-only flag, set when the owner's write bit is not.
error::Error Chmod(const std::string& path, uint32_t mode);
// A new folder under the system's temporary folder, its name starting with the pattern.
error::Result<std::string> MakeTempDir(const std::string& pattern);

// The file opened for reading as a handle (Windows) or descriptor (POSIX) that children inherit
// unless told otherwise, as the number that stands for it; "open PATH: reason".
error::Result<uint64_t> OpenInheritable(const std::string& path);
void CloseInheritable(uint64_t number);

}  // namespace testsupport
