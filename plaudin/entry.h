// The command-line entry's parts: the log file and its mirror, the flags, the token line, the
// error blocks with their exit statuses and the final pause.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "flag/flag.h"
#include "platform/files.h"
#include "platform/run_lock.h"
#include "stream/stream.h"

namespace plaudin {

inline constexpr const char* kLogFileName = "install.log";

// "install.log" in the current directory, owner-only, created or truncated, never through a link
// or another name of a file elsewhere. While it is open the log's lines go into it in the full
// form and Writer() mirrors the console into it.
class LogFile {
 public:
  explicit LogFile(stream::Writer& console) : mirror_(*this, console) {}
  ~LogFile();

  // Opens the file; on failure writes the warning line to standard error in the short form.
  void Open(const std::string& name = kLogFileName);
  bool IsOpen() const { return file_.IsOpen(); }
  // The output stream: the console, then (while open) the file, unchanged.
  stream::Writer& Writer() { return mirror_; }
  // Closes the file and, when remove is set, deletes it. Failures change nothing.
  void Finish(bool remove);

 private:
  class Mirror : public stream::Writer {
   public:
    Mirror(LogFile& log, stream::Writer& console) : log_(log), console_(console) {}
    error::Error Write(std::string_view data) override;

   private:
    LogFile& log_;
    stream::Writer& console_;
  };

  platform::File file_;
  std::string name_;
  Mirror mirror_;
};

// The twelve flags, defined in their order.
struct Flags {
  bool* version;
  std::string* prefix;
  std::string* host;
  std::string* port;
  std::string* protocol;
  bool* batch;
  bool* force;
  bool* noBackup;
  bool* skipConfig;
  bool* skipService;
  bool* keepLog;
  bool* tokenFromStdin;
};
Flags defineFlags(flag::FlagSet& fs);

inline constexpr size_t kTokenLineLimit = 65536;

// One line from r: up to the first line feed (dropped, with one carriage return before it). At
// the console Enter gives a carriage return, so crEndsLine makes that end the line as well. The
// end of the input gives what was read. A line of kTokenLineLimit bytes without its end, and a
// failed read, are failures whose text names the cause and never the bytes read.
error::Result<std::string> readTokenLine(stream::Reader& r, bool crEndsLine);

// The name of the lock that keeps a second installer from running while one runs.
inline constexpr const char* kRunLockName = "zendrel-installer";

// Takes the run lock. When another run holds it, or it cannot be taken, writes the general block
// (without the log's support lines: the log is not opened then) and returns false.
bool lockRun(platform::RunLock& lock, stream::Writer& console, const std::string& name = kRunLockName);

void printError(stream::Writer& w, const error::Error& err, bool withSupportLines);
void printCriticalError(stream::Writer& w, const error::Error& err);

// Writes the block for a failed run (nothing for success) and returns the exit status.
int dispatch(stream::Writer& w, const error::Error& err, std::string_view program, bool logOpen);

// "Please hit any key to continue..." on errOut, then one byte from in through a buffer of
// 4,096 bytes; the byte and a failure are ignored.
void pause(stream::Reader& in, stream::Writer& errOut);

}  // namespace plaudin
