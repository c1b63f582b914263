// Running a program from an argument list and waiting for it. On Windows the command line is
// built here: a batch file (.bat, .cmd) runs through the system's cmd.exe with every argument
// quoted so that the interpreter passes it on literally; any other program gets the quoting
// that CommandLineToArgvW and the C runtime undo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "platform/env.h"

namespace platform {

enum class OutMode {
  kNull,     // the null device
  kCapture,  // collected into ProcessResult::output
  kInherit,  // the installer's own stream
};

enum class ErrMode {
  kNull,     // the null device
  kDrain,    // read to the end on a thread of its own and dropped
  kInherit,  // the installer's own stream
};

// A program run, not yet started. Standard input is always the null device. The program gets no
// other handle or descriptor of the installer's than its three standard streams.
struct Command {
  std::string path;               // the program's path; never looked up on PATH
  std::vector<std::string> args;  // the arguments after the program
  OutMode out = OutMode::kNull;
  ErrMode err = ErrMode::kNull;
  EnvChanges env;   // over the installer's environment; the rest is inherited
  std::string dir;  // working folder; empty keeps the installer's
};

struct ProcessResult {
  uint32_t exitCode = 0;  // a process ended by a signal reads 4294967295
  std::string output;      // standard output when captured, the bytes as they came
};

// Starts the command and waits until it has ended and its captured output is read to the end.
// Failures: "exec: \"PATH\": file does not exist" when there is no file at the path (a folder
// does not count), "fork/exec PATH: reason" when the system refuses the start or an argument
// cannot be passed on. A non-zero exit status is a result, not a failure.
error::Result<ProcessResult> Run(const Command& cmd);

// "exit status N", for callers that take a non-zero exit status as their failure.
error::Error ExitError(uint32_t code);

// The path of a program that comes with the system, `relative` (written with forward slashes)
// below the system's own folder (System32, as GetSystemDirectoryW names it), never one found on
// PATH or beside the installer. The Linux build, which has no such folder and serves tests only,
// takes SystemRoot's System32.
error::Result<std::string> SystemProgram(const std::string& relative);

// The program's full path, searched in the directories of PATH (on Windows with each extension
// of PATHEXT unless the name carries one of them already); a name with a separator is taken as
// it stands. Directories that are not absolute, and so the current directory, are never searched.
// Fails with "exec: \"NAME\": executable file not found in %PATH%" ($PATH on POSIX).
error::Result<std::string> LookPath(const std::string& name);

// Windows command-line rules as plain string functions, so that both builds test them.
namespace cmdline {

// One argument for a program that splits its command line by CommandLineToArgvW's rules: left
// bare when it needs no quotes, else in double quotes with backslashes doubled before a quote
// and inner quotes escaped by a backslash. Refuses a NUL.
error::Result<std::string> QuoteArg(std::string_view arg);

// The whole command line of an ordinary program: the program in quotes (it may hold no quote),
// then each argument quoted by QuoteArg.
error::Result<std::string> ProgramLine(std::string_view program, const std::vector<std::string>& args);

// The command line that makes cmd.exe run a batch file with literal arguments:
//   "CMD" /e:ON /v:OFF /d /c ""SCRIPT" "ARG1" "ARG2""
// Each word is in double quotes, an inner quote doubled, backslashes doubled before a quote
// (the closing one included) and each percent sign written as "%%cd:~,%", which the interpreter
// turns back into one literal percent sign instead of expanding a variable. Command extensions
// are forced on (the percent form needs them) and delayed expansion off (so "!" stays literal).
// A control character cannot be taken literally by the interpreter and is refused, as is a
// script path that holds a quote or ends in a backslash, and a line of more than kCmdLineLimit
// UTF-16 characters.
inline constexpr size_t kCmdLineLimit = 8191;
error::Result<std::string> BatchLine(std::string_view cmdExe, std::string_view script,
                                     const std::vector<std::string>& args);

// True for a path that Windows runs through cmd.exe: one ending in ".bat" or ".cmd", in any case.
bool IsBatchFile(std::string_view path);

}  // namespace cmdline

// The quoted form of a path in the not-found text: each backslash and double quote escaped.
std::string QuotePath(std::string_view path);

}  // namespace platform
