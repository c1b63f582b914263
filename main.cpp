// The command-line entry: start-up, log file, flags, token line, the run, its block and status,
// and the pause.
#include <cstdio>
#include <string>
#include <vector>

#include "flag/flag.h"
#include "platform/args.h"
#include "platform/console.h"
#include "platform/run_lock.h"
#include "plaudin/entry.h"
#include "plaudin/plaudin.h"
#include "plaudin/startup.h"
#include "plaudin/versions.h"

namespace console = platform::console;

int main(int argc, char** argv) {
  console::Init();
  plaudin::initialize();

  stream::Reader& in = console::Input();
  stream::Writer& out = console::Output();
  stream::Writer& errOut = console::ErrorOutput();

  // Before the log is opened: a second run must leave the first one's log alone.
  platform::RunLock runLock;
  if (!plaudin::lockRun(runLock, out)) return 1;

  plaudin::LogFile log(out);
  log.Open();

  std::vector<std::string> args = platform::Args(argc, argv);
  std::string program = args.empty() ? std::string("installer") : args[0];
  if (!args.empty()) args.erase(args.begin());

  flag::FlagSet fs;
  plaudin::Flags flags = plaudin::defineFlags(fs);
  flag::Outcome parsed = fs.Parse(args);
  if (parsed != flag::Outcome::kOk) {
    if (parsed == flag::Outcome::kError) error::Ignore(errOut.Write(fs.Message() + "\n"));
    error::Ignore(errOut.Write(fs.Usage(program)));
    return 2;
  }

  std::string token;
  if (*flags.tokenFromStdin) {
    bool atConsole = console::StdinIsConsole();
    auto line = plaudin::readTokenLine(atConsole ? in : console::StdinBytes(), atConsole);
    if (!line) {
      // A token that was asked for and not read is a fault of the command line, as a bad flag is.
      error::Ignore(errOut.Write(line.error().Text() + "\n"));
      return 2;
    }
    token = std::move(*line);
  }

  error::Error result;
  if (*flags.version) {
    error::Ignore(out.Write(plaudin::releaseVersions.String() + "\n"));
  } else {
    plaudin::Config config{*flags.host, token, *flags.port, *flags.protocol};
    plaudin::Options opts;
    opts.Config = &config;
    opts.Prefix = *flags.prefix;
    opts.Batch = *flags.batch;
    opts.Force = *flags.force;
    opts.NoBackup = *flags.noBackup;
    opts.SkipConfig = *flags.skipConfig;
    opts.SkipService = *flags.skipService;
    opts.Reader = &in;
    opts.Writer = &log.Writer();
    opts.ErrorWriter = &errOut;
    auto installer = plaudin::Plaudin::New(opts);
    result = installer->Install();
  }

  int status = plaudin::dispatch(log.Writer(), result, program, log.IsOpen());
  log.Finish(!result && !*flags.keepLog);
  plaudin::pause(in, errOut);
  std::fflush(stdout);
  return status;
}
