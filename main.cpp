// The command-line entry: start-up, log file, flags, token line, the run, its block and status,
// and the pause.
#include <cstdio>
#include <string>
#include <vector>

#include "flag/flag.h"
#include "platform/args.h"
#include "platform/console.h"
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
  if (*flags.TokenFromStdin) {
    bool atConsole = console::StdinIsConsole();
    token = plaudin::readTokenLine(atConsole ? in : console::StdinBytes(), atConsole);
  }

  error::Error result;
  if (*flags.Version) {
    error::Ignore(out.Write(plaudin::releaseVersions.String() + "\n"));
  } else {
    plaudin::Config config{*flags.Host, token, *flags.Port, *flags.Protocol};
    plaudin::Options opts;
    opts.Config = &config;
    opts.Prefix = *flags.Prefix;
    opts.Batch = *flags.Batch;
    opts.Force = *flags.Force;
    opts.NoBackup = *flags.NoBackup;
    opts.SkipConfig = *flags.SkipConfig;
    opts.SkipService = *flags.SkipService;
    opts.Reader = &in;
    opts.Writer = &log.Writer();
    opts.ErrorWriter = &errOut;
    auto installer = plaudin::Plaudin::New(opts);
    result = installer->Install();
  }

  int status = plaudin::dispatch(log.Writer(), result, program, log.IsOpen());
  log.Finish(!result && !*flags.KeepLog);
  plaudin::pause(in, errOut);
  std::fflush(stdout);
  return status;
}
