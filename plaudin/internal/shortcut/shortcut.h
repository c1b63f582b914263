// Windows shortcut files (.lnk) that start PowerShell with one command, written by PowerShell
// through the shell object WScript.Shell.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace plaudin::shortcut {

// The text as a PowerShell verbatim string: in single quotes, every single quote inside doubled,
// the typographic ones (U+2018..U+201B) included, since PowerShell takes them as quotes too.
std::string Quote(std::string_view text);

// The one-line script that makes or updates the shortcut. `command` is the text that goes
// between double quotes after "-Command "; an empty icon path sets no icon.
std::string Script(std::string_view path, std::string_view command, std::string_view icon);

// Windows PowerShell below the system's folder (platform::SystemProgram).
inline constexpr const char* kPowerShell = "WindowsPowerShell/v1.0/powershell.exe";

// Creates the shortcut's folder and runs the script in the system's PowerShell, with null
// standard streams; returns once PowerShell has ended. Without it the start fails as not found.
error::Error Create(const std::string& path, const std::string& command, const std::string& icon);

// Runs the PowerShell at `path` in place of the system's; an empty path puts the system's back.
void SetPowerShellForTesting(std::string path);

}  // namespace plaudin::shortcut
