#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <regex>

#include "filepath/filepath.h"
#include "flag/flag.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"
#include "plaudin/entry.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "plaudin/internal/shortcut/shortcut.h"
#include "plaudin/versions.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using testsupport::RunResult;
using testsupport::RunSpec;

const std::string kPause = "Please hit any key to continue...\n";
const std::string kThanks = "Thanks for installing zendrel, Brennick. Inc.\n";

std::string program() { return testsupport::HostPath(INSTALLER_PATH); }

std::string usage() {
  flag::FlagSet fs;
  plaudin::defineFlags(fs);
  return fs.Usage(program());
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class InstallerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.Write("System32/wpcap.dll", "placeholder");
#ifdef _WIN32
    // Wine gives every process its own SystemRoot whatever the parent passes, so the library is
    // looked for in the prefix's real System32 (Wine ships a wpcap.dll there). Should it be
    // missing, a placeholder stands in for this test only.
    std::string real = filepath::Join(platform::Getenv("SystemRoot"), "System32", "wpcap.dll");
    if (!plaudin::fsutil::Exists(real) && !platform::WriteFile(real, "placeholder")) placed_ = real;
#endif
  }
  void TearDown() override {
    if (!placed_.empty()) error::Ignore(platform::Remove(placed_));
  }

  RunResult run(std::vector<std::string> args, std::optional<std::string> input = std::string()) {
    RunSpec s;
    s.args = std::move(args);
    s.stdinBytes = std::move(input);
    s.dir = testsupport::HostPath(cwd_.path());
    s.env = env();
    return testsupport::RunProcess(INSTALLER_PATH, s);
  }
  // The shortcuts stage writes below the user's profile: a scratch one.
  std::vector<std::pair<std::string, std::optional<std::string>>> env() {
    return {{"SystemRoot", testsupport::HostPath(root_.path())},
            {"USERPROFILE", testsupport::HostPath(home_.path())},
#ifndef _WIN32
            // The run lock's file: a place of this test's own, so that tests run side by side.
            {"TMPDIR", cwd_.path()},
#endif
    };
  }
  std::optional<std::string> log() {
    auto r = platform::ReadFile(cwd_.Sub("install.log"));
    if (!r) return std::nullopt;
    return *r;
  }

  testsupport::TempDir cwd_;
  testsupport::TempDir root_;
  testsupport::TempDir home_;
  std::string placed_;
};

TEST_F(InstallerProcess, HelpPrintsUsageWithoutPause) {
  for (const char* arg : {"-h", "--help"}) {
    RunResult r = run({arg});
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage());
    EXPECT_EQ(log(), std::string());
  }
}

TEST_F(InstallerProcess, BadFlagsPrintTheirLineAndUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"-batch=yes"}, "invalid boolean value \"yes\" for -batch: parsing \"yes\": invalid syntax\n"},
      {{"-nosuch"}, "flag provided but not defined: -nosuch\n"},
      {{"-batch", "-prefix"}, "flag needs an argument: -prefix\n"},
      {{"-batch", "-prefix", "-skip-service"}, "flag needs an argument: -prefix\n"},
      {{"-prefix", "--batch"}, "flag needs an argument: -prefix\n"},
      {{"---batch"}, "bad flag syntax: ---batch\n"},
  };
  for (const auto& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2u) << c.line;
    EXPECT_EQ(r.err, c.line + usage());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(log(), std::string());
    // A swallowed flag's name is no folder to install into.
    auto listing = platform::ReadDir(cwd_.path());
    ASSERT_TRUE(listing) << listing.error().Text();
    for (const auto& e : *listing) EXPECT_FALSE(e.name.starts_with("-")) << e.name;
  }
}

// A stray word once ended the flags early and the run went on with the defaults; the default
// prefix is therefore put into a scratch ProgramData, where an installation would show.
TEST_F(InstallerProcess, StrayWordsAreRefusedAndNothingIsInstalled) {
  testsupport::TempDir data;
  std::string x = testsupport::HostPath(cwd_.Sub("x"));
  struct Case {
    std::vector<std::string> args;
    std::string word;
  } cases[] = {
      {{"-batch", "yes", "-prefix", x}, "yes"},
      {{"-batch", "-prefix", x, "extra"}, "extra"},
      {{"-batch", "--", "-prefix", x}, "-prefix"},
  };
  for (const auto& c : cases) {
    RunSpec s;
    s.args = c.args;
    s.stdinBytes = std::string();
    s.dir = testsupport::HostPath(cwd_.path());
    s.env = env();
    s.env.push_back({"ProgramData", testsupport::HostPath(data.path())});
    RunResult r = testsupport::RunProcess(INSTALLER_PATH, s);
    EXPECT_EQ(r.status, 2u) << c.word;
    EXPECT_EQ(r.err, "unexpected argument after the flags: " + c.word + "\n" + usage());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(log(), std::string());
    EXPECT_FALSE(plaudin::fsutil::Exists(cwd_.Sub("x"))) << c.word;
    EXPECT_FALSE(plaudin::fsutil::Exists(data.Sub("Brennick"))) << c.word;
  }
}

TEST_F(InstallerProcess, VersionListingDeletesTheEmptyLog) {
  RunResult r = run({"-version"});
  EXPECT_EQ(r.status, 0u);
  std::string listing = r.out;
  ASSERT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6) << listing;
  EXPECT_EQ(listing.rfind("Version: ", 0), 0u) << listing;
  EXPECT_EQ(listing.substr(listing.size() - 2), "\n\n");
  EXPECT_EQ(r.err, kPause);
  EXPECT_FALSE(log().has_value());

  r = run({"-version", "-keep-log", "-token-from-stdin"}, std::string("token\n"));
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.out, listing);
  EXPECT_EQ(log(), std::string());
}

TEST_F(InstallerProcess, BadOptionShowsTheValidationBlock) {
  RunResult r = run({"-batch", "-host", "ok.example", "-port", "0", "-skip-config", "-keep-log"});
  EXPECT_EQ(r.status, 1u);
  std::string block = "\ninvalid port: '0' is not valid port\nRun '" + program() + " -h' to confirm the usage\n";
  ASSERT_GE(r.out.size(), block.size());
  EXPECT_EQ(r.out.substr(r.out.size() - block.size()), block);
  EXPECT_FALSE(contains(r.out, "(Prefix):"));
  EXPECT_EQ(r.err, kPause);
  auto text = log();
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(contains(*text, block));
}

TEST_F(InstallerProcess, LogLinesHaveDateTimeFileAndLine) {
  RunResult r = run({"-batch", "-protocol", "tcp"});
  EXPECT_EQ(r.status, 1u);
  auto text = log();
  ASSERT_TRUE(text.has_value());
  std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} plaudin\.cpp:[1-9]\d*: info: .*)");
  size_t start = 0, matched = 0;
  while (start < text->size()) {
    size_t nl = text->find('\n', start);
    ASSERT_NE(nl, std::string::npos);
    std::string l = text->substr(start, nl - start);
    if (std::regex_match(l, line)) ++matched;
    start = nl + 1;
  }
  EXPECT_EQ(matched, 6u) << *text;
  EXPECT_FALSE(contains(*text, "\r"));
}

TEST_F(InstallerProcess, BatchRunReachesTheThanksLine) {
  std::string prefix = testsupport::HostPath(cwd_.Sub("z"));
  RunResult r = run({"-batch", "-prefix", prefix, "-skip-config"});
  EXPECT_EQ(r.status, 0u) << r.out;
  EXPECT_TRUE(contains(r.out, "zendrel will be installed into the following zendrel installation directory (Prefix):\n\n"
                              "  zendrel will be installed in '" + prefix + "'\n\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "Installing zendrel into " + prefix + " ...\n"));
  ASSERT_GE(r.out.size(), kThanks.size());
  EXPECT_EQ(r.out.substr(r.out.size() - kThanks.size()), kThanks);
  EXPECT_EQ(r.err, kPause);
  EXPECT_FALSE(log().has_value());
}

// PowerShell comes from the system's folder alone. Natively that is SystemRoot's, here one
// without it. Wine ships a stub there that ends with 0 and writes no shortcut: it is moved aside
// for this run (the tests that run the installer take turns), and the folders of PATH, which
// hold it too under Wine, are never searched.
TEST_F(InstallerProcess, WithoutPowerShellTheShortcutsFailAndTheRunSucceeds) {
  std::string prefix = testsupport::HostPath(cwd_.Sub("z"));
  RunSpec s;
  s.args = {"-batch", "-prefix", prefix, "-skip-config", "-skip-service", "-keep-log"};
  s.dir = testsupport::HostPath(cwd_.path());
  s.env = env();
#ifdef _WIN32
  auto system = platform::SystemProgram(plaudin::shortcut::kPowerShell);
#else
  auto system = error::Result<std::string>(
      filepath::Join(root_.path(), "System32", "WindowsPowerShell", "v1.0", "powershell.exe"));
#endif
  ASSERT_TRUE(system) << system.error().Text();
  const std::string aside = *system + ".zendrel-test";
  // A run that ended before it could put the stub back leaves it aside.
  if (!plaudin::fsutil::Exists(*system) && plaudin::fsutil::Exists(aside)) {
    ASSERT_EQ(std::rename(aside.c_str(), system->c_str()), 0);
  }
  const bool moved = plaudin::fsutil::Exists(*system);
  if (moved) {
    ASSERT_EQ(std::rename(system->c_str(), aside.c_str()), 0) << *system;
  }
  RunResult r = testsupport::RunProcess(INSTALLER_PATH, s);
  if (moved) {
    EXPECT_EQ(std::rename(aside.c_str(), system->c_str()), 0) << *system;
  }
  EXPECT_EQ(r.status, 0u) << r.out;
  std::string folder = filepath::Join(testsupport::HostPath(home_.path()), "AppData", "Roaming", "Microsoft",
                                      "Windows", "Start Menu", "Programs", "Brennick", "zendrel");
  EXPECT_TRUE(contains(r.out, "  Creating shortcut files in " + folder + " ...\n"
                              "  Failed to create shortcut 'zendrel (PowerShell)'. Please create it manually.\n"
                              "  Failed to create shortcut 'zendrel (Cmd)'. Please create it manually.\n"
                              "  Failed to create shortcut 'Uninstall zendrel'. Please create it manually.\n"
                              "\n" + kThanks))
      << r.out;
  auto text = log();
  ASSERT_TRUE(text.has_value());
  const std::string notFound = "exec: " + platform::QuotePath(*system) + ": file does not exist";
  for (const char* name : {"zendrel (PowerShell)", "zendrel (Cmd)", "Uninstall zendrel"}) {
    EXPECT_TRUE(contains(*text, std::string("info: Failed to create shortcut '") + name +
                                    "': failed to create shortcut " + filepath::Join(folder, std::string(name) + ".lnk") +
                                    ": " + notFound + "\n"))
        << *text;
  }
  EXPECT_TRUE(plaudin::fsutil::Exists(cwd_.Sub("z/uninstaller.bat")));
  EXPECT_TRUE(plaudin::fsutil::Exists(cwd_.Sub("z/zendrel.ico")));
  EXPECT_TRUE(plaudin::fsutil::Exists(cwd_.Sub("z/uninstaller.ico")));
}

#ifdef _WIN32
// Without private namespaces (Wine) the lock is the Global name, which any program may take with
// an object of another kind first: the run says so, touches nothing and ends with 1.
TEST_F(InstallerProcess, LockNameHeldByAnEventEndsTheRunPlainly) {
  if (GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreatePrivateNamespaceW") != nullptr) {
    GTEST_SKIP() << "the lock lies in a private namespace here, out of reach of such a program";
  }
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"Global\\zendrel-installer");
  ASSERT_NE(event, nullptr);
  std::string prefix = testsupport::HostPath(cwd_.Sub("z"));
  RunResult r = run({"-batch", "-prefix", prefix, "-skip-config"});
  CloseHandle(event);
  const std::string rule(85, '*');
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.out, "\n" + rule +
                       "\n\nError: another program holds the installer's lock Global\\zendrel-installer as an "
                       "object of another kind: end that program or restart the machine, then retry\n\n" +
                       rule + "\n");
  EXPECT_FALSE(plaudin::fsutil::Exists(cwd_.Sub("z")));
  EXPECT_FALSE(log().has_value());
}
#endif

TEST_F(InstallerProcess, KeptLogHoldsTheOutputStream) {
  std::string prefix = testsupport::HostPath(cwd_.Sub("z"));
  RunResult r = run({"-batch", "-prefix", prefix, "-skip-config", "-keep-log"});
  EXPECT_EQ(r.status, 0u);
  auto text = log();
  ASSERT_TRUE(text.has_value());
  // What the installer printed is in the log (the progress bars are console only).
  std::string head = r.out.substr(0, r.out.find("Installing zendrel into"));
  EXPECT_TRUE(contains(*text, head.substr(head.find("zendrel will be installed")))) << *text;
  EXPECT_TRUE(contains(*text, "Installing zendrel into " + prefix + " ...\n"));
  EXPECT_EQ(text->substr(text->size() - kThanks.size()), kThanks);
  EXPECT_FALSE(contains(*text, "Please hit any key"));
  EXPECT_FALSE(contains(*text, "\r"));
}

TEST_F(InstallerProcess, TokenFromStandardInput) {
  std::string prefix = testsupport::HostPath(cwd_.Sub("z"));
  RunResult r = run({"-batch", "-prefix", prefix, "-token-from-stdin", "-keep-log"}, std::string("s3cr3t\r\n"));
  EXPECT_EQ(r.status, 0u);
  // A pipe, as from a deployment tool: the token arrives although standard input is no console.
  EXPECT_TRUE(contains(r.out, "\nToken:    ******\n")) << r.out;
#ifdef _WIN32
  // The stand-in product, which runs only on Windows, receives the real value.
  auto stored = platform::ReadFile(cwd_.Sub("z/etc/zendrel/settings.conf"));
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(contains(*stored, "connect.token=s3cr3t\n")) << *stored;
#endif
  auto text = log();
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(contains(r.out, "s3cr3t"));
  EXPECT_FALSE(contains(*text, "s3cr3t"));
}

TEST_F(InstallerProcess, RefusedTokenIsMasked) {
  RunResult r = run({"-batch", "-token-from-stdin", "-keep-log"}, std::string("bad\ttoken\n"));
  EXPECT_EQ(r.status, 1u);
  EXPECT_TRUE(contains(r.out, "\ninvalid token: '*********' is not valid token\n")) << r.out;
  auto text = log();
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(contains(*text, "token\n") && contains(*text, "bad\t"));
}

TEST_F(InstallerProcess, StandardInputFromAFile) {
  // The pause must not wait: the run ends although no key ever comes.
  cwd_.Write("answers.txt", "");
  RunSpec s;
  s.args = {"-batch", "-prefix", testsupport::HostPath(cwd_.Sub("z")), "-skip-config", "-token-from-stdin"};
  s.stdinPath = testsupport::HostPath(cwd_.Sub("answers.txt"));
  s.dir = testsupport::HostPath(cwd_.path());
  s.env = env();
  RunResult r = testsupport::RunProcess(INSTALLER_PATH, s);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.err, kPause);
}

TEST_F(InstallerProcess, MissingNpcapShowsItsBlock) {
  testsupport::TempDir emptyRoot;
  RunSpec s;
  s.args = {"-batch", "-prefix", testsupport::HostPath(cwd_.Sub("z"))};
  s.dir = testsupport::HostPath(cwd_.path());
  s.env = env();
  s.env[0].second = testsupport::HostPath(emptyRoot.path());
  RunResult r = testsupport::RunProcess(INSTALLER_PATH, s);
#ifdef _WIN32
  if (r.status == 0) GTEST_SKIP() << "Wine sets SystemRoot for each process itself; the check is proven in-process";
#endif
  EXPECT_EQ(r.status, 1u);
  std::string block =
      "\nfailed to detect Npcap with WinPcap compatible mode\n"
      "Install Npcap (https://npcap.com/) with WinPcap compatible mode and retry\n";
  ASSERT_GE(r.out.size(), block.size());
  EXPECT_EQ(r.out.substr(r.out.size() - block.size()), block);
  EXPECT_FALSE(contains(r.out, "(Prefix):"));
  EXPECT_FALSE(contains(r.out, "wpcap"));
}

// The working folder may be a user's: a name planted there as install.log leads the run to no
// other file. Under Wine a symbolic link of the Linux side looks like the file it points to, so
// that row is the native build's; a hard link shows as one on both.
TEST_F(InstallerProcess, LogNameThatLeadsElsewhereIsNotWrittenThrough) {
  struct Case {
    const char* name;
    bool symbolic;
  };
  const Case cases[] = {
#ifndef _WIN32
      {"symbolic link", true},
#endif
      {"hard link", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir elsewhere;
    const std::string victim = elsewhere.Sub("precious.txt");
    ASSERT_FALSE(platform::WriteFile(victim, "precious\n"));
    error::Ignore(platform::Remove(cwd_.Sub("install.log")));
    ASSERT_FALSE(c.symbolic ? platform::Symlink(victim, cwd_.Sub("install.log"))
                            : platform::Link(victim, cwd_.Sub("install.log")));
    RunResult r = run({"-batch", "-port", "0"});
    EXPECT_EQ(r.status, 1u);
    EXPECT_TRUE(contains(r.err, "warn: Failed to open install.log for logging: open install.log: not a file of its own "
                                "(a link)\n"))
        << r.err;
    auto kept = platform::ReadFile(victim);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "precious\n");
  }
}

TEST_F(InstallerProcess, UnopenableLogWarnsAndGoesOn) {
  ASSERT_FALSE(platform::MkdirAll(cwd_.Sub("install.log")));
  RunResult r = run({"-batch", "-port", "0"});
  EXPECT_EQ(r.status, 1u);
  std::regex warn(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} warn: Failed to open install\.log for logging: open install\.log: .+\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, warn)) << r.err;
  EXPECT_EQ(m.position(0), 0);
  // Log lines go to standard error in the short form.
  EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\d{2}:\d{2}:\d{2} info: Version: )"))) << r.err;
  EXPECT_TRUE(contains(r.out, "invalid port: '0' is not valid port\n"));
  EXPECT_TRUE(platform::Stat(cwd_.Sub("install.log"))->IsDir());
}

}  // namespace
