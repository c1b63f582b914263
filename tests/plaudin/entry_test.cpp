#include "plaudin/entry.h"

#include <gtest/gtest.h>

#include <thread>

#include "filepath/filepath.h"

#include "log/log.h"
#include "plaudin/errors.h"
#include "support/temp_dir.h"

namespace {

struct FlagCase {
  std::vector<std::string> args;
  flag::Outcome outcome;
  std::string message;
  std::string prefix;
  bool batch = false;
  bool force = false;
};

TEST(EntryFlags, EdgeCases) {
  using flag::Outcome;
  std::vector<FlagCase> cases = {
      {{}, Outcome::kOk, ""},
      {{"-h"}, Outcome::kHelp, ""},
      {{"--help"}, Outcome::kHelp, ""},
      {{"-help=1"}, Outcome::kHelp, ""},
      {{"-batch", "-h"}, Outcome::kHelp, ""},
      {{"-batch=yes"}, Outcome::kError, "invalid boolean value \"yes\" for -batch: parsing \"yes\": invalid syntax"},
      {{"-batch=a\"b"}, Outcome::kError,
       "invalid boolean value \"a\\\"b\" for -batch: parsing \"a\\\"b\": invalid syntax"},
      {{"-nosuch"}, Outcome::kError, "flag provided but not defined: -nosuch"},
      {{"--nosuch=3"}, Outcome::kError, "flag provided but not defined: -nosuch"},
      {{"-Batch"}, Outcome::kError, "flag provided but not defined: -Batch"},
      {{"-prefix"}, Outcome::kError, "flag needs an argument: -prefix"},
      {{"---batch"}, Outcome::kError, "bad flag syntax: ---batch"},
      {{"-=x"}, Outcome::kError, "bad flag syntax: -=x"},
      {{"--=x"}, Outcome::kError, "bad flag syntax: --=x"},
      {{"-prefix", "-batch"}, Outcome::kError, "flag needs an argument: -prefix"},
      {{"-batch", "-prefix", "-skip-service"}, Outcome::kError, "flag needs an argument: -prefix"},
      {{"-prefix", "--batch"}, Outcome::kError, "flag needs an argument: -prefix"},
      {{"-host", "-prefix=x"}, Outcome::kError, "flag needs an argument: -host"},
      {{"-prefix", "-skip-service=true"}, Outcome::kError, "flag needs an argument: -prefix"},
      {{"-prefix=-batch"}, Outcome::kOk, "", "-batch", false},
      {{"-prefix", "-not-a-flag"}, Outcome::kOk, "", "-not-a-flag", false},
      {{"-batch", "false", "-force"}, Outcome::kError, "unexpected argument after the flags: false"},
      {{"-batch", "yes", "-prefix", "X"}, Outcome::kError, "unexpected argument after the flags: yes"},
      {{"-batch", "-prefix", "X", "extra"}, Outcome::kError, "unexpected argument after the flags: extra"},
      {{"-batch", "--", "-prefix", "X"}, Outcome::kError, "unexpected argument after the flags: -prefix"},
      {{"-batch", "-", "x"}, Outcome::kError, "unexpected argument after the flags: x"},
      {{"-batch", "-", "-"}, Outcome::kError, "unexpected argument after the flags: -"},
      {{"-batch=false"}, Outcome::kOk, "", "", false},
      {{"-batch=T", "--force=1"}, Outcome::kOk, "", "", true, true},
      {{"-prefix="}, Outcome::kOk, "", ""},
      {{"-prefix=a=b"}, Outcome::kOk, "", "a=b"},
      {{"--prefix", "x", "-prefix", "y"}, Outcome::kOk, "", "y"},
      {{"-batch", "--"}, Outcome::kOk, "", "", true},
      {{"-batch", "-"}, Outcome::kOk, "", "", true},
      {{"plain", "-batch"}, Outcome::kError, "unexpected argument after the flags: plain"},
      {{"-batch", "-nosuch-after-stop", "x"}, Outcome::kError, "flag provided but not defined: -nosuch-after-stop"},
  };
  for (const auto& c : cases) {
    flag::FlagSet fs;
    plaudin::Flags f = plaudin::defineFlags(fs);
    std::string where = c.args.empty() ? "(none)" : c.args[0];
    ASSERT_EQ(fs.Parse(c.args), c.outcome) << where;
    if (c.outcome == flag::Outcome::kError) {
      EXPECT_EQ(fs.Message(), c.message) << where;
      continue;
    }
    if (c.outcome != flag::Outcome::kOk) continue;
    EXPECT_EQ(*f.prefix, c.prefix) << where;
    EXPECT_EQ(*f.batch, c.batch) << where;
    EXPECT_EQ(*f.force, c.force) << where;
  }
}

TEST(EntryFlags, EveryFlagReachesItsValue) {
  flag::FlagSet fs;
  plaudin::Flags f = plaudin::defineFlags(fs);
  ASSERT_EQ(fs.Parse({"-version", "-prefix", "P", "-host=H", "--port", "1", "-protocol=ws", "-batch", "-force",
                      "-no-backup", "-skip-config", "-skip-service", "-keep-log", "-token-from-stdin"}),
            flag::Outcome::kOk);
  EXPECT_TRUE(*f.version && *f.batch && *f.force && *f.noBackup && *f.skipConfig && *f.skipService &&
              *f.keepLog && *f.tokenFromStdin);
  EXPECT_EQ(*f.prefix, "P");
  EXPECT_EQ(*f.host, "H");
  EXPECT_EQ(*f.port, "1");
  EXPECT_EQ(*f.protocol, "ws");
}

TEST(EntryFlags, UsageText) {
  flag::FlagSet fs;
  plaudin::defineFlags(fs);
  EXPECT_EQ(fs.Usage("installer.exe"),
            "Usage of installer.exe:\n"
            "  -batch\n"
            "    \tBatch mode\n"
            "  -force\n"
            "    \tForce overwrite\n"
            "  -host string\n"
            "    \tHost\n"
            "  -keep-log\n"
            "    \tKeep log file even on success\n"
            "  -no-backup\n"
            "    \tDo not create backup archive\n"
            "  -port string\n"
            "    \tPort\n"
            "  -prefix string\n"
            "    \tInstallation directory\n"
            "  -protocol string\n"
            "    \tProtocol (wss/ws)\n"
            "  -skip-config\n"
            "    \tDo not touch zendrel config\n"
            "  -skip-service\n"
            "    \tDo not register zendrel service/daemon\n"
            "  -token-from-stdin\n"
            "    \tRead token from STDIN\n"
            "  -version\n"
            "    \tShow versions\n");
}

TEST(EntryToken, LineRules) {
  const std::string tooLong = "failed to read token from STDIN: no line end within the first 65536 bytes";
  const std::string readFailed = "failed to read token from STDIN: read failed";
  struct Case {
    const char* what;
    std::string input;
    bool failAtEnd;
    bool crEnds;
    std::string want;  // the token, or the failure's text
    bool fails;
    size_t consumed;
  } cases[] = {
      {"plain", "tok\nrest", false, false, "tok", false, 4},
      {"crlf", "tok\r\nrest", false, false, "tok", false, 5},
      {"only one cr dropped", "tok\r\r\n", false, false, "tok\r", false, 6},
      {"not trimmed", "  t k  \n", false, false, "  t k  ", false, 8},
      {"empty line", "\nrest", false, false, "", false, 1},
      {"end without lf", "tok", false, false, "tok", false, 3},
      {"end after cr", "tok\r", false, false, "tok", false, 4},
      {"empty input", "", false, false, "", false, 0},
      {"cr inside without console", "a\rb\n", false, false, "a\rb", false, 4},
      {"console enter", "tok\rrest", false, true, "tok", false, 4},
      {"console ctrl+j", "tok\nrest", false, true, "tok", false, 4},
      {"longest line", std::string(65535, 'x') + "\n", false, false, std::string(65535, 'x'), false, 65536},
      // Failures name their cause and never what was read.
      {"failure after text", "to", true, false, readFailed, true, 2},
      {"failure at once", "", true, false, readFailed, true, 0},
      {"too long", std::string(65536, 'x') + "\n", false, false, tooLong, true, 65536},
      {"too long at the console", std::string(70000, 'x') + "\r", false, true, tooLong, true, 65536},
  };
  for (const auto& c : cases) {
    // One byte per read, as the console delivers a key press.
    stream::StringReader r(c.input, 1, c.failAtEnd);
    auto got = plaudin::readTokenLine(r, c.crEnds);
    ASSERT_EQ(!got, c.fails) << c.what;
    EXPECT_EQ(got ? *got : got.error().Text(), c.want) << c.what;
    EXPECT_EQ(r.Consumed(), c.consumed) << c.what;
  }
}

TEST(EntryRunLock, SecondRunGetsTheBlockOnTheConsole) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv tmp("TMPDIR", dir.path().c_str());
  const std::string name = "zendrel-test-" + filepath::Base(dir.path());
  const std::string rule(85, '*');

  stream::StringWriter first;
  platform::RunLock held;
  ASSERT_TRUE(plaudin::lockRun(held, first, name));
  EXPECT_EQ(first.str(), "");

  // Another run: a thread of its own, since on Windows the owning thread may take a mutex again.
  stream::StringWriter second;
  bool taken = true;
  std::thread([&] {
    platform::RunLock lock;
    taken = plaudin::lockRun(lock, second, name);
  }).join();
  EXPECT_FALSE(taken);
  EXPECT_EQ(second.str(), "\n" + rule + "\n\nError: another installer is running on this machine: wait until it has "
                          "ended, then retry\n\n" + rule + "\n");
}

struct BlockCase {
  const char* what;
  error::Error err;
  bool logOpen;
  int status;
  std::string text;
};

TEST(EntryDispatch, BlocksAndStatuses) {
  const std::string bang(85, '!'), star(85, '*');
  error::Error plain = error::Wrap(error::Error::New("open C:\\z\\x: Access is denied."), "failed to create C:\\z\\x");
  error::Error cause = error::Wrap(error::Error::New("file does not exist"), "failed to open /assets/a.tar.gz");
  std::vector<BlockCase> cases = {
      {"success", {}, true, 0, ""},
      {"validation", error::Wrap(plaudin::ValidationError(error::Wrap(error::Error::New("'0' is not valid port"), "invalid port")), "outer"),
       true, 1, "\ninvalid port: '0' is not valid port\nRun 'inst.exe -h' to confirm the usage\n"},
      {"npcap", plaudin::NpcapNotFoundError("C:\\Windows\\System32\\wpcap.dll"), true, 1,
       "\nfailed to detect Npcap with WinPcap compatible mode\n"
       "Install Npcap (https://npcap.com/) with WinPcap compatible mode and retry\n"},
      {"backup", plaudin::BackupFailedError(error::Wrap(error::Error::New("disk full"), "failed to write zip"), "C:\\z"),
       true, 1, "\nfailed to write zip: disk full\nPlease backup and remove C:\\z manually and retry\n"},
      {"interrupt", error::Wrap(plaudin::InterruptError(error::Error::New("Interrupt")), "x"), true, 2, ""},
      {"critical", plaudin::CriticalError(cause), true, 3,
       "\n" + bang + "\n\nCRITICAL: failed to open /assets/a.tar.gz: file does not exist\n\n"
       "It seems the installer binary has damaged and cannot continue the installation.\n"
       "Please download a new installer binary and retry.\n\n" + bang + "\n"},
      {"plain with log", plain, true, 1,
       "\n" + star + "\n\nError: open C:\\z\\x: Access is denied.\n\n"
       "Please send install.log to Valdrum cloud support team when you need support.\n\n" + star + "\n"},
      {"plain without log", plain, false, 1, "\n" + star + "\n\nError: open C:\\z\\x: Access is denied.\n\n" + star + "\n"},
  };
  for (const auto& c : cases) {
    stream::StringWriter w;
    EXPECT_EQ(plaudin::dispatch(w, c.err, "inst.exe", c.logOpen), c.status) << c.what;
    EXPECT_EQ(w.str(), c.text) << c.what;
  }
}

TEST(EntryPause, AsksOnTheErrorStreamAndTakesOneKey) {
  stream::StringReader keys("ab", 1);
  stream::StringWriter err;
  plaudin::pause(keys, err);
  EXPECT_EQ(err.str(), "Please hit any key to continue...\n");
  EXPECT_EQ(keys.Consumed(), 1u);

  stream::StringReader broken("", 1, true);
  plaudin::pause(broken, err);  // returns at once
}

TEST(EntryLog, MirrorAndLogLinesInOrderOfWriting) {
  testsupport::TempDir dir;
  stream::StringWriter console;
  std::string name = dir.Sub("install.log");
  dir.Write("install.log", "old content that must go\n");
  {
    plaudin::LogFile log(console);
    log.Open(name);
    ASSERT_TRUE(log.IsOpen());
    ASSERT_FALSE(log.Writer().Write("shown\n"));
    LOGF("info: logged");
    ASSERT_FALSE(log.Writer().Write("again\n"));
    log.Finish(false);
    EXPECT_FALSE(log.IsOpen());
    ASSERT_FALSE(log.Writer().Write("console only\n"));
  }
  EXPECT_EQ(console.str(), "shown\nagain\nconsole only\n");
  std::string text = dir.Read("install.log");
  ASSERT_EQ(text.substr(0, 6), "shown\n") << text;
  EXPECT_NE(text.find(" entry_test.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find(": info: logged\nagain\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("old content"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

#ifndef _WIN32
TEST(EntryLog, CreatedForTheOwnerOnly) {
  testsupport::TempDir dir;
  stream::NullWriter console;
  plaudin::LogFile log(console);
  log.Open(dir.Sub("install.log"));
  ASSERT_TRUE(log.IsOpen());
  auto st = platform::Stat(dir.Sub("install.log"));
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->mode & 0077, 0u) << std::oct << st->mode;
  log.Finish(false);
}
#endif

TEST(EntryLog, FinishDeletesOnlyWhenAsked) {
  testsupport::TempDir dir;
  stream::NullWriter console;
  for (bool remove : {false, true}) {
    plaudin::LogFile log(console);
    log.Open(dir.Sub("install.log"));
    ASSERT_TRUE(log.IsOpen());
    log.Finish(remove);
    auto st = platform::Stat(dir.Sub("install.log"));
    EXPECT_EQ(st.has_value(), !remove);
  }
}

TEST(EntryLog, UnopenableFileLeavesTheConsoleAlone) {
  testsupport::TempDir dir;
  stream::StringWriter console;
  plaudin::LogFile log(console);
  log.Open(dir.Sub("no/such/folder/install.log"));
  EXPECT_FALSE(log.IsOpen());
  ASSERT_FALSE(log.Writer().Write("text\n"));
  EXPECT_EQ(console.str(), "text\n");
  log.Finish(true);  // nothing to close or delete
}

}  // namespace
