// Makes the close of one file fail, as a file system does that reports a late write failure
// only at close. The file is really closed; the call then answers EIO. Only in POSIX test
// programs that link close_fault, which wraps every close of the program.
#pragma once

#include <string>

namespace testsupport {

// While it lives, closing the file at `path` fails.
class CloseFailure {
 public:
  explicit CloseFailure(std::string path);
  ~CloseFailure();
  CloseFailure(const CloseFailure&) = delete;
  CloseFailure& operator=(const CloseFailure&) = delete;
};

}  // namespace testsupport
