// Starting a program with its standard streams on files, in a chosen folder and with changed
// environment variables, and waiting for its exit status. For test drivers that run the built
// installer as a user would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error/error.h"

namespace testsupport {

struct SpawnSpec {
  std::string path;                // the program; never looked up on PATH
  std::vector<std::string> args;   // after the program's name
  std::string dir;                 // working folder; empty keeps the caller's
  // Variables to set (a value) or remove (nothing), over the caller's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string stdinPath;           // empty: the null device
  std::string stdoutPath;          // created or truncated
  std::string stderrPath;          // created or truncated
};

// The exit status; a process ended by a signal reads 128 plus the signal's number.
error::Result<uint32_t> Spawn(const SpawnSpec& job);

}  // namespace testsupport
