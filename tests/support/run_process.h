// Runs a built program as a user would: arguments, standard input from bytes or a file, a
// working folder and changed environment variables; captures both output streams and the status.
// In the Windows build a POSIX path of the build tree is reached through Wine's drive Z:.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RunSpec {
  std::vector<std::string> args;
  std::optional<std::string> stdinBytes;  // written to a file that becomes standard input
  std::string stdinPath;                  // used when stdinBytes is unset; empty: null device
  std::string dir;                        // working folder; empty keeps the test's
  std::vector<std::pair<std::string, std::optional<std::string>>> env;  // nullopt removes
};

struct RunResult {
  uint32_t status = 0;
  std::string out;
  std::string err;
};

// The path as the test's own platform names it.
std::string HostPath(const std::string& path);

// Fails the calling test when the program cannot be started.
RunResult RunProcess(const std::string& program, const RunSpec& run);

}  // namespace testsupport
