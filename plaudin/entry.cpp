#include "plaudin/entry.h"

#include "log/log.h"
#include "plaudin/errors.h"
#include "strfmt/strfmt.h"

namespace plaudin {

namespace {

const std::string kRuleBang(85, '!');
const std::string kRuleStar(85, '*');

}  // namespace

LogFile::~LogFile() {
  if (file_.IsOpen()) logging::SetSink({});
}

void LogFile::Open(const std::string& name) {
  name_ = name;
  // The working folder may be anyone's: a link planted under the log's name must not make the
  // elevated run truncate the file it leads to.
  auto f = platform::OpenFile(name, platform::kWrite | platform::kCreate | platform::kTruncate | platform::kOwnFile,
                              0600);
  if (!f) {
    logging::WriteShort(
        strfmt::Sprintf("warn: Failed to open %s for logging: %s", name.c_str(), f.error().Text().c_str()));
    return;
  }
  file_ = std::move(*f);
  logging::SetSink([this](std::string_view line) { error::Ignore(file_.Write(line)); });
}

void LogFile::Finish(bool remove) {
  if (!file_.IsOpen()) return;
  logging::SetSink({});
  error::Ignore(file_.Close());
  if (remove) error::Ignore(platform::Remove(name_));
}

error::Error LogFile::Mirror::Write(std::string_view data) {
  error::Ignore(console_.Write(data));
  // A failed write to the log is not reported.
  if (log_.file_.IsOpen()) error::Ignore(log_.file_.Write(data));
  return {};
}

Flags defineFlags(flag::FlagSet& fs) {
  Flags f;
  f.version = fs.Bool("version", "Show versions");
  f.prefix = fs.String("prefix", "Installation directory");
  f.host = fs.String("host", "Host");
  f.port = fs.String("port", "Port");
  f.protocol = fs.String("protocol", "Protocol (wss/ws)");
  f.batch = fs.Bool("batch", "Batch mode");
  f.force = fs.Bool("force", "Force overwrite");
  f.noBackup = fs.Bool("no-backup", "Do not create backup archive");
  f.skipConfig = fs.Bool("skip-config", "Do not touch zendrel config");
  f.skipService = fs.Bool("skip-service", "Do not register zendrel service/daemon");
  f.keepLog = fs.Bool("keep-log", "Keep log file even on success");
  f.tokenFromStdin = fs.Bool("token-from-stdin", "Read token from STDIN");
  // A deployment line with a stray word must not run as something other than what it says.
  fs.RefuseArguments();
  return f;
}

error::Result<std::string> readTokenLine(stream::Reader& r, bool crEndsLine) {
  std::string line;
  // One byte a read, so that nothing behind the line is taken from the input.
  while (line.size() < kTokenLineLimit) {
    char c;
    auto n = r.Read(&c, 1);
    if (!n) return error::Fail(error::Wrap(n.error(), "failed to read token from STDIN"));
    if (*n == 0 || c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (c == '\r' && crEndsLine) return line;
    line.push_back(c);
  }
  return error::Fail(error::Error::New("failed to read token from STDIN: no line end within the first " +
                                       std::to_string(kTokenLineLimit) + " bytes"));
}

bool lockRun(platform::RunLock& lock, stream::Writer& console, const std::string& name) {
  auto held = lock.TryAcquire(name);
  if (held && *held) return true;
  error::Error err;
  if (held) {
    err = error::Error::New("another installer is running on this machine: wait until it has ended, then retry");
  } else if (held.error().kind() == platform::kLockNameTaken) {
    // It says itself what holds the lock and what to do.
    err = held.error();
  } else {
    err = error::Wrap(held.error(), "failed to make sure that no other installer is running");
  }
  printError(console, err, false);
  return false;
}

void printError(stream::Writer& w, const error::Error& err, bool withSupportLines) {
  std::string s = "\n" + kRuleStar + "\n\n";
  s += strfmt::Sprintf("Error: %s\n", err.Text().c_str());
  if (withSupportLines) {
    s += "\n";
    s += strfmt::Sprintf("Please send %s to Valdrum cloud support team when you need support.\n", kLogFileName);
  }
  s += "\n" + kRuleStar + "\n";
  error::Ignore(w.Write(s));
}

void printCriticalError(stream::Writer& w, const error::Error& err) {
  std::string s = "\n" + kRuleBang + "\n\n";
  s += strfmt::Sprintf("CRITICAL: %s\n", err.Text().c_str());
  s += "\n";
  s += "It seems the installer binary has damaged and cannot continue the installation.\n";
  s += "Please download a new installer binary and retry.\n";
  s += "\n" + kRuleBang + "\n";
  error::Ignore(w.Write(s));
}

int dispatch(stream::Writer& w, const error::Error& err, std::string_view program, bool logOpen) {
  if (!err) return 0;
  error::Error e = error::Innermost(err);
  switch (e.kind()) {
    case kValidationError:
      error::Ignore(w.Write("\n" + e.Text() + "\n" +
                            strfmt::Sprintf("Run '%s -h' to confirm the usage\n", std::string(program).c_str())));
      return 1;
    case kNpcapNotFoundError:
      error::Ignore(w.Write(strfmt::Sprintf("\n%s\n%s%s%s\n", "failed to detect Npcap with WinPcap compatible mode",
                                            "Install Npcap (", "https://npcap.com/",
                                            ") with WinPcap compatible mode and retry")));
      return 1;
    case kBackupFailedError:
      error::Ignore(w.Write("\n" + e.Text() + "\n" +
                            strfmt::Sprintf("Please backup and remove %s manually and retry\n", e.Detail().c_str())));
      return 1;
    case kInterruptError:
      return 2;
    case kCriticalError:
      printCriticalError(w, e);
      return 3;
    default:
      printError(w, e, logOpen);
      return 1;
  }
}

void pause(stream::Reader& in, stream::Writer& errOut) {
  error::Ignore(errOut.Write("Please hit any key to continue...\n"));
  char buf[4096];
  error::Ignore(in.Read(buf, sizeof buf));
}

}  // namespace plaudin
