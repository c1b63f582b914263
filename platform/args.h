// The process's command line as UTF-8 arguments, the program's name as typed first.
#pragma once

#include <string>
#include <vector>

namespace platform {

// On Windows from the wide command line (main's own arguments are in the ANSI code page);
// elsewhere argv as it stands.
std::vector<std::string> Args(int argc, char** argv);

}  // namespace platform
