#include "plaudin/internal/zendrel/zendrel.h"

#include <gtest/gtest.h>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "platform/security.h"
#include "support/recorder/fixture.h"
#include "support/temp_dir.h"

using plaudin::zendrel::Zendrel;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// A product under a fresh prefix whose control script is the given script text.
struct Product {
  TempDir t;
  Zendrel z{t.path()};
  std::string rec = t.Sub("rec");
  ScopedEnv out{"RECORDER_OUT", rec.c_str()};

  explicit Product(const std::string& batch = {}, const std::string& shell = {}) {
    EXPECT_FALSE(platform::MkdirAll(filepath::Dir(z.Path())));
    if (batch.empty()) {
      EXPECT_TRUE(testsupport::WriteForwarder(z.Path()));
    } else {
      EXPECT_TRUE(testsupport::WriteScript(z.Path(), batch, shell));
    }
  }
  Calls calls() const { return testsupport::ReadRecord(rec); }
};

std::string notFound(const std::string& path) {
  return "exec: " + platform::QuotePath(path) + ": file does not exist";
}

}  // namespace

TEST(Zendrel, PathJoinsAndCleans) {
  struct Case {
    std::string prefix, want;
  } cases[] = {
#ifdef _WIN32
      {"", "Scripts\\zendrel.bat"},
      {"C:\\p", "C:\\p\\Scripts\\zendrel.bat"},
      {"C:\\p\\", "C:\\p\\Scripts\\zendrel.bat"},
      {"C:/p//q/./r/..", "C:\\p\\q\\Scripts\\zendrel.bat"},
      {"rel", "rel\\Scripts\\zendrel.bat"},
#else
      {"", "Scripts/zendrel.bat"},
      {"/p", "/p/Scripts/zendrel.bat"},
      {"/p/", "/p/Scripts/zendrel.bat"},
      {"/p//q/./r/..", "/p/q/Scripts/zendrel.bat"},
      {"rel", "rel/Scripts/zendrel.bat"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(Zendrel{c.prefix}.Path(), c.want) << c.prefix;
  platform::Command cmd = Zendrel{"x"}.Command({"a", ""});
  EXPECT_EQ(cmd.path, Zendrel{"x"}.Path());
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(cmd.out, platform::OutMode::kNull);
  EXPECT_EQ(cmd.err, platform::ErrMode::kNull);
}

TEST(Zendrel, MaskGivesOneAsteriskPerCharacterAndPerStrayByte) {
  struct Case {
    std::string in;
    size_t stars;
  } cases[] = {
      {"", 0},
      {"s3cr&t", 6},
      {"\xc3\xbc\xe6\x97\xa5x\xf0\x9f\x98\x80", 4},
      {"\x80\x80", 2},              // stray continuation bytes
      {"a\xe6\x97", 3},             // a sequence cut off at the end
      {"\xe6\x97z", 3},             // cut off by the next character
      {"\xc0\x80\xe0\x80\x80", 5},  // overlong forms are no characters
      {"\xed\xa0\x80", 3},          // nor is a surrogate
      {"\xf4\x90\x80\x80", 4},      // nor a value above U+10FFFF
      {"\xff\xfe", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plaudin::zendrel::Mask(c.in), std::string(c.stars, '*')) << testing::PrintToString(c.in);
  }
}

TEST(Zendrel, Trim) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"value\r\n", "value"},
      {" \t\v\f two  words \n", "two  words"},
      {"\xc2\xa0\xe3\x80\x80v\xe2\x80\x89\xc2\x85", "v"},
      {"\xe2\x80\xa8\xe2\x80\xa9", ""},
      {"", ""},
      {"\xc3\xbc\n", "\xc3\xbc"},
      {"\xff x \xff", "\xff x \xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(plaudin::zendrel::TrimSpace(c.in), c.want) << c.in;
}

TEST(Zendrel, ExistsCountsFilesAndFolders) {
  TempDir t;
  Zendrel z{t.path()};
  EXPECT_FALSE(z.Exists());
  ASSERT_FALSE(platform::MkdirAll(z.Path()));
  EXPECT_TRUE(z.Exists());
  ASSERT_FALSE(platform::Remove(z.Path()));
  t.Write(filepath::Join("Scripts", "zendrel.bat"), "");
  EXPECT_TRUE(z.Exists());
}

TEST(Zendrel, GetConfigReadsTheTrimmedOutput) {
  struct Case {
    std::string batch, shell, want;
  } cases[] = {
      {"@echo   two words  \r\n", "printf '  two words  \\n'\n", "two words"},
      {"@exit /b 0\r\n", "exit 0\n", ""},
  };
  for (const Case& c : cases) {
    Product p(c.batch, c.shell);
    auto [value, err] = p.z.GetConfig("connect.host", "default");
    EXPECT_FALSE(err) << err.Text();
    EXPECT_EQ(value, c.want);
  }
}

TEST(Zendrel, GetConfigPassesKeyAndKeepsErrorStreamApart) {
  Product p;
  ScopedEnv noise("RECORDER_NOISE", "300000");
  std::string store = p.t.Sub("store");
  ScopedEnv st("RECORDER_STORE", store.c_str());
  ASSERT_FALSE(p.z.SetConfig("connect.port", "8443"));
  auto [value, err] = p.z.GetConfig("connect.port", "443");
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(value, "8443");
  EXPECT_EQ(p.calls(), (Calls{{"config", "connect.port", "8443"}, {"config", "connect.port"}}));
}

TEST(Zendrel, GetConfigFailureGivesTheDefault) {
  {
    Product p("@echo value\r\n@exit /b 1\r\n", "echo value; exit 1\n");
    auto [value, err] = p.z.GetConfig("connect.host", "fallback");
    EXPECT_EQ(value, "fallback");
    EXPECT_EQ(err.Text(), "failed to get zendrel config connect.host: exit status 1");
  }
  TempDir t;
  Zendrel missing{t.path()};
  auto [value, err] = missing.GetConfig("connect.protocol", "wss");
  EXPECT_EQ(value, "wss");
  EXPECT_EQ(err.Text(), "failed to get zendrel config connect.protocol: " + notFound(missing.Path()));
}

TEST(Zendrel, FolderNamedLikeTheScriptRunsNothing) {
  TempDir t;
  Zendrel z{t.path()};
  ASSERT_FALSE(platform::MkdirAll(z.Path()));
  ASSERT_TRUE(z.Exists());
  auto [value, err] = z.GetConfig("connect.token", "");
  EXPECT_EQ(value, "");
  EXPECT_EQ(err.Text(), "failed to get zendrel config connect.token: " + notFound(z.Path()));
  EXPECT_EQ(z.SetConfig("connect.host", "h").Text(),
            "failed to set zendrel config connect.host=h: " + notFound(z.Path()));
  EXPECT_EQ(z.InstallService().Text(), "failed to install zendrel service/daemon: " + notFound(z.Path()));
  EXPECT_EQ(z.UninstallService().Text(), "failed to uninstall zendrel service/daemon: " + notFound(z.Path()));
}

TEST(Zendrel, ArgumentListsReachTheScript) {
  Product p;
  EXPECT_FALSE(p.z.SetConfig("connect.token", ""));
  EXPECT_FALSE(p.z.SetConfig("connect.host", "a b&c|d^e\"f!g"));
  EXPECT_FALSE(p.z.InstallService());
  EXPECT_FALSE(p.z.UninstallService());
  EXPECT_EQ(p.calls(), (Calls{
                           {"config", "connect.token", ""},
                           {"config", "connect.host", "a b&c|d^e\"f!g"},
                           {"service", "install"},
                           {"service", "uninstall"},
                       }));
}

TEST(Zendrel, FailuresNameTheOperationAndMaskTheToken) {
  Product p;
  ScopedEnv code("RECORDER_EXIT", "2");
  EXPECT_EQ(p.z.SetConfig("connect.token", "s3cr\xc3\xa9t").Text(),
            "failed to set zendrel config connect.token=******: exit status 2");
  EXPECT_EQ(p.z.SetConfig("connect.host", "h.example").Text(),
            "failed to set zendrel config connect.host=h.example: exit status 2");
  EXPECT_EQ(p.z.InstallService().Text(), "failed to install zendrel service/daemon: exit status 2");
  EXPECT_EQ(p.z.UninstallService().Text(), "failed to uninstall zendrel service/daemon: exit status 2");
  // The script still got the real token.
  auto calls = p.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], (std::vector<std::string>{"config", "connect.token", "s3cr\xc3\xa9t"}));
}

#ifdef _WIN32
TEST(Zendrel, TokenWithLineBreakIsRefusedAndStaysMasked) {
  Product p;
  auto err = p.z.SetConfig("connect.token", "ab\ncd");
  EXPECT_EQ(err.Text(), "failed to set zendrel config connect.token=*****: fork/exec " + p.z.Path() +
                            ": argument 3 holds a line break or another control character, which "
                            "cmd.exe cannot pass on literally");
  EXPECT_TRUE(p.calls().empty());
}
#endif

TEST(Zendrel, EmptyPrefixAndTrailingSeparatorFindTheSameScript) {
  Product p("@echo here\r\n", "echo here\n");
  Zendrel trailing{p.t.path() + filepath::kSeparator};
  EXPECT_EQ(trailing.Path(), p.z.Path());
  EXPECT_EQ(trailing.GetConfig("connect.host", "").value, "here");

  auto cwd = platform::Getwd();
  ASSERT_TRUE(cwd);
  ASSERT_FALSE(platform::Chdir(p.t.path()));
  Zendrel empty{""};
  bool exists = empty.Exists();
  auto got = empty.GetConfig("connect.host", "");
  ASSERT_FALSE(platform::Chdir(*cwd));
  EXPECT_TRUE(exists);
  EXPECT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(got.value, "here");
}

// The chain runs the installation that the handle names: ZENDREL_HOME, which the product's script
// would take from the environment, is the prefix (absolute also for a relative one), programs are
// never looked for in the working folder first, and that folder is the prefix itself.
TEST(Zendrel, ChainRunsInItsPrefixWhateverTheEnvironmentSays) {
  Product p;
  TempDir elsewhere;
  // Windows knows one variable whatever the case of its name.
  ScopedEnv home(filepath::kSeparator == '\\' ? "zendrel_home" : "ZENDREL_HOME", elsewhere.path().c_str());
  ScopedEnv lookup("NoDefaultCurrentDirectoryInExePath", nullptr);
  std::string facts = p.t.Sub("facts");
  ScopedEnv f("RECORDER_FACTS", facts.c_str());
  ScopedEnv vars("RECORDER_VARS", "ZENDREL_HOME,NoDefaultCurrentDirectoryInExePath");

  auto old = platform::Getwd();
  ASSERT_TRUE(old);
  ASSERT_FALSE(platform::Chdir(filepath::Dir(p.t.path())));
  for (const Zendrel& z : {p.z, Zendrel{filepath::Base(p.t.path())}}) {
    ASSERT_FALSE(platform::WriteFile(facts, ""));
    EXPECT_FALSE(z.InstallService()) << z.prefix;
    auto got = testsupport::ReadFacts(facts);
    EXPECT_EQ(got["ZENDREL_HOME"], p.t.path()) << z.prefix;
    EXPECT_EQ(got["NoDefaultCurrentDirectoryInExePath"], "1") << z.prefix;
    auto cwd = platform::FolderId(got["cwd"]);
    ASSERT_TRUE(cwd) << got["cwd"];
    EXPECT_TRUE(*cwd == *platform::FolderId(p.t.path())) << got["cwd"];
  }
  ASSERT_FALSE(platform::Chdir(*old));
  EXPECT_EQ(p.calls().size(), 2u);
}

// Each of the four calls judges the chain itself, at that moment, and starts nothing when a
// path of it is not safe: the script, what it runs and the folders that hold them. The whole
// tree below Scripts and env is CheckTree's, which the installer runs once on the closed prefix.
TEST(Zendrel, EachCallChecksTheChainFirstAndRunsNothingUntrusted) {
  const platform::Distrust stranger{"someone else", "WRITE_DAC"};
  struct Case {
    std::string rel;  // below the prefix; empty: nothing untrusted
    bool byEachCall;  // false: only CheckTree finds it
  };
  const Case cases[] = {{"", true},
                        {"Scripts", true},
                        {"Scripts/zendrel.bat", true},
                        {"env", true},
                        {"env/Scripts", true},
                        {"env/Scripts/activate.bat", true},
                        {"env/Scripts/zendrel.exe", true},
                        {"env/lib/planted.dll", false},
                        {"Scripts/helper.cmd", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    Product p;
    ASSERT_FALSE(platform::MkdirAll(filepath::Join(p.t.path(), "env", "lib")));
    ASSERT_FALSE(platform::MkdirAll(filepath::Join(p.t.path(), "env", "Scripts")));
    for (const char* rel : {"env/Scripts/activate.bat", "env/Scripts/zendrel.exe", "env/lib/planted.dll",
                            "Scripts/helper.cmd"}) {
      ASSERT_FALSE(platform::WriteFile(filepath::Join(p.t.path(), filepath::FromSlash(rel)), "MZ"));
    }
    const std::string bad = c.rel.empty() ? "" : filepath::Join(p.t.path(), filepath::FromSlash(c.rel));
    std::vector<std::string> asked;
    platform::SetTrustQueryForTesting(
        [&](const std::string& path, platform::TrustUse use) -> error::Result<platform::Distrust> {
          EXPECT_EQ(use, platform::TrustUse::kRun);
          asked.push_back(path);
          return path == bad ? stranger : platform::Distrust{};
        });
    const std::string refusal = "someone else has WRITE_DAC on " + bad + ", so nothing is run from " + p.t.path() +
                                "; remove that folder, or take ownership of it with everything in it and remove "
                                "that right, then retry";
    const std::vector<error::Error> errs = {p.z.GetConfig("connect.host", "d").err, p.z.SetConfig("connect.host", "h"),
                                            p.z.InstallService(), p.z.UninstallService()};
    const size_t askedByCalls = asked.size();
    const error::Error tree = p.z.CheckTree();
    platform::SetTrustQueryForTesting({});
    if (bad.empty()) {
      for (const error::Error& e : errs) EXPECT_FALSE(e) << e.Text();
      EXPECT_FALSE(tree) << tree.Text();
      EXPECT_EQ(p.calls().size(), 4u);
      // The six paths of the chain, each call.
      EXPECT_EQ(askedByCalls, 4u * 6);
      continue;
    }
    ASSERT_TRUE(tree);
    EXPECT_EQ(error::Innermost(tree).Text(), refusal);
    if (!c.byEachCall) {
      for (const error::Error& e : errs) EXPECT_FALSE(e) << e.Text();
      continue;
    }
    for (const error::Error& e : errs) {
      ASSERT_TRUE(e);
      EXPECT_EQ(error::Innermost(e).Text(), refusal);
    }
    EXPECT_TRUE(p.calls().empty());
  }
}
