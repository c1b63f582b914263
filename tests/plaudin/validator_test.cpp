#include "plaudin/validator.h"

#include <gtest/gtest.h>

#include <cctype>

#ifdef _WIN32
#include <windows.h>
// clang-format off
#include <userenv.h>
// clang-format on
#endif

#include "filepath/filepath.h"
#include "platform/env.h"
#include "platform/known_folders.h"
#include "platform/files.h"
#include "platform/process.h"
#include "plaudin/plaudin.h"
#include "support/temp_dir.h"

namespace {

using plaudin::validateHost;
using plaudin::validatePort;
using plaudin::validatePrefix;
using plaudin::validateProtocol;
using plaudin::validateToken;

struct Case {
  std::string in;
  std::string message;  // empty: accepted
};

void check(error::Error (*v)(const std::string&), const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    error::Error err = v(c.in);
    if (c.message.empty()) {
      EXPECT_FALSE(err) << "'" << c.in << "' refused: " << err.Text();
    } else {
      ASSERT_TRUE(err) << "'" << c.in << "' accepted";
      EXPECT_EQ(err.Text(), c.message);
      EXPECT_FALSE(err.IsWrap());
    }
  }
}

TEST(Validator, Prefix) {
  const std::string root = "' is a windows root path";
  const std::string device = "' is a windows device path";
  const std::string invalid = "' is not a valid file path";
  const std::string kVolume = "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\";
  const std::string tooLong = "' is too long: the path of env\\Scripts\\activate.bat below it reaches 260 characters";
  // With "\env\Scripts\activate.bat" behind them, 259 UTF-16 units stay below MAX_PATH.
  const std::string longest = "C:\\" + std::string(231, 'a');
  std::string smiles = "C:\\a";  // each a surrogate pair: two units in four bytes
  for (int i = 0; i < 115; i++) smiles += "\xF0\x9F\x98\x80";
  std::string accents = "C:\\";
  for (int i = 0; i < 231; i++) accents += "\xC3\xA9";
  std::vector<Case> cases = {
                            {"C:\\", "'C:\\" + root},
                            {"z:\\", "'z:\\" + root},
                            {"1:\\", "'1:\\" + root},
                            {"C:/", "'C:/" + root},
                            {"C:", "'C:" + root},
                            {"C:\\.", "'C:\\." + root},
                            {"C:\\\\", "'C:\\\\" + root},
                            {"C:\\x\\..", "'C:\\x\\.." + root},
                            {"\\", "'\\" + root},
                            {"/", "'/" + root},
                            {"\\\\server\\share", "'\\\\server\\share" + root},
                            {"\\\\server\\share\\", "'\\\\server\\share\\" + root},
                            {"//server/share", "'//server/share" + root},
                            {"\\\\?\\C:\\", "'\\\\?\\C:\\" + root},
                            {"\\\\?\\C:", "'\\\\?\\C:" + root},
                            {"\\\\?\\UNC\\server\\share", "'\\\\?\\UNC\\server\\share" + root},
                            {"\\\\.\\C:\\zendrel", "'\\\\.\\C:\\zendrel" + device},
                            {"\\\\.\\PhysicalDrive0", "'\\\\.\\PhysicalDrive0" + device},
                            {"\\\\server\\share\\zendrel", ""},
                            {"\\\\?\\C:\\zendrel", ""},
                            {"\\\\?\\UNC\\server\\share\\zendrel", ""},
                            {"C:zendrel", ""},
                            {"\\zendrel", ""},
                            {"zendrel", ""},
                            {".", ""},
                            {"C:\\Program Files\\zendrel", ""},
                            {"C:\\Zürich\\*?<>|\"", ""},
                            {"~\\zendrel", ""},
                            {longest, ""},
                            {longest + "a", "'" + longest + "a" + tooLong},
                            {longest + "\\", ""},
                            {smiles, ""},
                            {smiles + "a", "'" + smiles + "a" + tooLong},
                            {accents, ""},
                            {"", "'' is not a valid file path"},
                            {"C:\\a\tb", "'C:\\a\tb' is not a valid file path"},
                            {"a\nb", "'a\nb' is not a valid file path"},
                            {"a\xC2\xA0" "b", "'a\xC2\xA0" "b' is not a valid file path"},
                            {"a\xC2\xAD" "b", "'a\xC2\xAD" "b' is not a valid file path"},
                            // A byte that is no UTF-8 stands for U+FFFD, a symbol.
                            {"C:\\a\xFF" "b", ""},
                            // Forms whose target no name or identity rule can judge: object
                            // names, volume GUIDs and streams.
                            {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1", "'\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1" + invalid},
                            {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\zendrel",
                             "'\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\zendrel" + invalid},
                            {"\\\\?\\GLOBALROOT\\??\\C:\\Windows", "'\\\\?\\GLOBALROOT\\??\\C:\\Windows" + invalid},
                            {"\\\\?\\globalroot\\??\\C:\\x", "'\\\\?\\globalroot\\??\\C:\\x" + invalid},
                            {"C:\\GlobalRoot\\x", "'C:\\GlobalRoot\\x" + invalid},
                            {kVolume, "'" + kVolume + invalid},
                            {kVolume + "zendrel", "'" + kVolume + "zendrel" + invalid},
                            {"\\??\\Volume{00000000-0000-0000-0000-000000000000}\\x",
                             "'\\??\\Volume{00000000-0000-0000-0000-000000000000}\\x" + invalid},
                            {"\\\\?\\Device\\x", "'\\\\?\\Device\\x" + invalid},
                            {"C:\\Windows::$INDEX_ALLOCATION", "'C:\\Windows::$INDEX_ALLOCATION" + invalid},
                            {"C:\\x:s", "'C:\\x:s" + invalid},
                            {"C:\\x\\y:$DATA", "'C:\\x\\y:$DATA" + invalid},
                            {"\\\\?\\C:\\x:s", "'\\\\?\\C:\\x:s" + invalid},
                            {"\\\\server\\share\\x:s", "'\\\\server\\share\\x:s" + invalid},
                            {"x:s", ""},
                            {"\\??\\C:\\zendrel", ""},
                            {"\\??\\C:\\", "'\\??\\C:\\" + root},
  };
#ifdef _WIN32
  // Windows drops trailing dots and blanks of names: these name the root itself.
  for (const char* spelling : {"C:\\ ", "C:\\. ", "C:\\...", "C:\\ .\\"}) {
    cases.push_back({spelling, std::string("'") + spelling + root});
  }
#endif
  check(validatePrefix, cases);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The system's own folders, in every spelling, are refused; folders below them are not, but for
// those below the Windows folder. Under Wine they come from the system, natively from the
// environment.
TEST(Validator, PrefixSystemFolders) {
#ifndef _WIN32
  testsupport::ScopedEnv root("SystemRoot", "/c/Windows");
  testsupport::ScopedEnv pf("ProgramFiles", "/c/Program Files");
  testsupport::ScopedEnv pf86("ProgramFiles(x86)", "/c/Program Files (x86)");
  testsupport::ScopedEnv data("ProgramData", "/c/ProgramData");
  testsupport::ScopedEnv profile("USERPROFILE", "/c/Users/zo\xC3\xAB");
  testsupport::ScopedEnv common("CommonProgramFiles", "/c/Program Files/Common Files");
  testsupport::ScopedEnv common86("CommonProgramFiles(x86)", "/c/Program Files (x86)/Common Files");
  testsupport::ScopedEnv pub("PUBLIC", "/c/Users/Public");
#endif
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& f : platform::SystemFolders()) found.emplace_back(f.what, f.path);
  std::vector<std::string> whats = {"Windows", "System32", "Program Files", "Program Files (x86)", "ProgramData",
                                    "Users", "the user's profile", "SysWOW64", "Common Files",
                                    "Common Files (x86)", "Public"};
#ifdef _WIN32
  // Wine answers the default profile's call with a failure and has no such folder.
  DWORD size = 0;
  GetDefaultUserProfileDirectoryW(nullptr, &size);
  if (size != 0) whats.push_back("the default profile");
#endif
  ASSERT_EQ(found.size(), whats.size());
  const std::string windows = found[0].second;
  for (size_t i = 0; i < found.size(); i++) {
    const auto& [what, path] = found[i];
    SCOPED_TRACE(path);
    EXPECT_EQ(what, whats[i]);
    std::vector<std::string> spellings = {path, upper(path), path + "\\", path + "\\.\\", path + "\\x\\.."};
    if (path.size() > 1 && path[1] == ':') spellings.push_back("\\\\?\\" + path);
#ifdef _WIN32
    for (const char* tail : {".", " ", ". .", "\\x\\..\\ "}) spellings.push_back(path + tail);
#endif
    for (const std::string& spelling : spellings) {
      error::Error err = validatePrefix(spelling);
      ASSERT_TRUE(err) << spelling;
      EXPECT_EQ(err.Text(), "'" + spelling + "' is a system folder (" + what + ")");
    }
    const std::string below = path + "\\Brennick\\zendrel";
    error::Error err = validatePrefix(below);
    if (what == "Windows" || what == "System32" || what == "SysWOW64") {
      ASSERT_TRUE(err) << below;
      EXPECT_EQ(err.Text(), "'" + below + "' is inside the Windows folder");
    } else {
      EXPECT_FALSE(err) << err.Text();
    }
  }
  // Anything below the Windows folder, however it is spelled, and what an elevated console's
  // working folder makes of a relative ~\x; a sibling whose name only begins alike is not.
  std::vector<Case> cases;
  for (const std::string& p : {windows + "\\Temp\\zq", upper(windows) + "\\temp\\zq\\", windows + "\\x\\..\\Temp",
                               windows + "\\System32\\~\\x"}) {
    cases.push_back({p, "'" + p + "' is inside the Windows folder"});
  }
  cases.push_back({windows + "x\\zendrel", ""});
  cases.push_back({windows + " old", ""});
  check(validatePrefix, cases);
#ifdef _WIN32
  EXPECT_EQ(upper(found[0].second), upper(platform::Getenv("SystemRoot")));
#else
  EXPECT_EQ(found[1].second, "/c/Windows/System32");
  EXPECT_EQ(found[5].second, "/c/Users");
  EXPECT_EQ(found[7].second, "/c/Windows/SysWOW64");
#endif
}

// An existing folder is judged by what it is, not how it is spelled: a link (POSIX) or a short
// name (Windows) of a system folder or of a volume root is refused, other folders are not.
TEST(Validator, PrefixSystemFolderUnderAnotherName) {
  testsupport::TempDir tmp;
  std::vector<Case> cases;
  ASSERT_FALSE(platform::MkdirAll(tmp.Sub("plain")));
  cases.push_back({tmp.Sub("plain"), ""});
#ifdef _WIN32
  // The short names that the file system gives, as "dir /x" lists them beside the long ones.
  for (const auto& f : platform::SystemFolders()) {
    std::string parent = filepath::Dir(f.path), base = upper(filepath::Base(f.path));
    platform::Command cmd{.path = platform::Getenv("ComSpec"),
                          .args = {"/c", "dir", "/x", "/ad", parent},
                          .out = platform::OutMode::kCapture};
    auto res = platform::Run(cmd);
    ASSERT_TRUE(res) << res.error().Text();
    std::string listing = upper(res->output);
    for (size_t start = 0, end; start < listing.size(); start = end + 1) {
      end = listing.find('\n', start);
      if (end == std::string::npos) end = listing.size();
      std::string line = listing.substr(start, end - start);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.ends_with(" " + base)) continue;
      line.resize(line.size() - base.size());
      while (!line.empty() && line.back() == ' ') line.pop_back();
      std::string shortName = line.substr(line.rfind(' ') + 1);
      if (shortName == "<DIR>") continue;
      shortName = filepath::Join(parent, shortName);
      cases.push_back({shortName, "'" + shortName + "' is a system folder (" + f.what + ")"});
    }
  }
  ASSERT_GT(cases.size(), 1u);
#else
  ASSERT_FALSE(platform::MkdirAll(tmp.Sub("data")));
  testsupport::ScopedEnv data("ProgramData", tmp.Sub("data").c_str());
  ASSERT_FALSE(platform::Symlink(tmp.Sub("data"), tmp.Sub("alias")));
  ASSERT_FALSE(platform::Symlink("/", tmp.Sub("top")));
  cases.push_back({tmp.Sub("alias"), "'" + tmp.Sub("alias") + "' is a system folder (ProgramData)"});
  cases.push_back({tmp.Sub("top"), "'" + tmp.Sub("top") + "' is a windows root path"});
  cases.push_back({tmp.Sub("alias/zendrel"), ""});
#endif
  check(validatePrefix, cases);
}

// A link outside the Windows folder that leads below it, at the prefix or above it, puts the
// prefix inside the Windows folder; a link to a folder beside it does not.
TEST(Validator, PrefixBelowTheWindowsFolderThroughALink) {
  testsupport::TempDir tmp;
#ifdef _WIN32
  const std::vector<platform::SystemFolder> folders = platform::SystemFolders();
  ASSERT_FALSE(folders.empty());
  ASSERT_EQ(folders[0].what, "Windows");
  const std::string below = filepath::Join(folders[0].path, "Temp");
#else
  const std::string windows = tmp.Sub("Windows");
  testsupport::ScopedEnv root("SystemRoot", windows.c_str());
  const std::string below = filepath::Join(windows, "Temp");
  ASSERT_FALSE(platform::MkdirAll(below));
#endif
  ASSERT_FALSE(platform::MkdirAll(tmp.Sub("beside")));
  // Wine 8 reports a link made that it never makes.
  error::Error made = platform::Symlink(below, tmp.Sub("into"));
  auto into = platform::FolderId(tmp.Sub("into"));
  auto target = platform::FolderId(below);
  ASSERT_TRUE(target) << target.error().Text();
  if (made || !into || !(*into == *target)) GTEST_SKIP() << "no folder links here: " << made.Text();
  ASSERT_FALSE(platform::Symlink(tmp.Sub("beside"), tmp.Sub("aside")));
  std::vector<Case> cases;
  for (const std::string& p : {tmp.Sub("into"), filepath::Join(tmp.Sub("into"), "zq"),
                               filepath::Join(tmp.Sub("into"), "zq", "deeper")}) {
    cases.push_back({p, "'" + p + "' is inside the Windows folder"});
  }
  cases.push_back({filepath::Join(tmp.Sub("aside"), "zq"), ""});
  check(validatePrefix, cases);
}

TEST(Validator, Host) {
  std::string l63(63, 'a'), l64(64, 'a');
  std::string five = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                     std::string(63, 'd') + "." + "eee";
  std::vector<Case> cases = {
      {"localhost", ""},
      {"my_host", ""},
      {"host-", ""},
      {"host.", ""},
      {"host_", ""},
      {"a.b-c.example.com", ""},
      {"::1", ""},
      {"::", ""},
      {"::ffff:192.0.2.1", ""},
      {"2001:db8::1", ""},
      {"2001:DB8:0:0:8:800:200C:417A", ""},
      {"0:0:0:0:0:0:13.1.68.3", ""},
      {"1:2:3:4:5:6:7::", ""},
      {"00001::", ""},
      {"010.001.000.001", ""},
      {"255.255.255.255", ""},
      {"999.1.1.1", ""},
      {"1.2.3", ""},
      {"1.2.3.4.", ""},
      {l63 + "_", ""},
      {l63 + "." + l63, ""},
      {five, ""},
      {"-host", "'-host' is not valid host"},
      {"a..b", "'a..b' is not valid host"},
      {".host", "'.host' is not valid host"},
      {"host..", "'host..' is not valid host"},
      {"host._.", ""},
      {"host_.", ""},
      {"host._", ""},
      {"host:443", "'host:443' is not valid host"},
      {"[::1]", "'[::1]' is not valid host"},
      {"fe80::1%1", "'fe80::1%1' is not valid host"},
      {"my host", "'my host' is not valid host"},
      {"zürich", "'zürich' is not valid host"},
      {l64, "'" + l64 + "' is not valid host"},
      {l64 + ".x", "'" + l64 + ".x' is not valid host"},
      {l63 + "_.", "'" + l63 + "_.' is not valid host"},
      {five + "e", "'" + five + "e' is not valid host"},
      {"1::2::3", "'1::2::3' is not valid host"},
      {"1:2:3:4:5:6:7:8::", "'1:2:3:4:5:6:7:8::' is not valid host"},
      {"1::2:3:4:5:6:7:8", "'1::2:3:4:5:6:7:8' is not valid host"},
      {"1:2:3:4:5:6:7", "'1:2:3:4:5:6:7' is not valid host"},
      {":::1", "':::1' is not valid host"},
      {"1:2:3:4:5:6:7:8:", "'1:2:3:4:5:6:7:8:' is not valid host"},
      {"10000::1", "'10000::1' is not valid host"},
      {"::1.2.3.256", "'::1.2.3.256' is not valid host"},
      {"1.2.3.4::", "'1.2.3.4::' is not valid host"},
      {"", "'' is not valid host"},
  };
  check(validateHost, cases);
}

TEST(Validator, Port) {
  check(validatePort, {
                          {"1", ""},
                          {"65535", ""},
                          {"443", ""},
                          {"+443", ""},
                          {"0443", ""},
                          {std::string(20, '0') + "443", ""},
                          {"0", "'0' is not valid port"},
                          {"-1", "'-1' is not valid port"},
                          {"-0", "'-0' is not valid port"},
                          {"+0", "'+0' is not valid port"},
                          {"65536", "'65536' is not valid port"},
                          {"99999999999999999999", "'99999999999999999999' is not valid port"},
                          {"+", "'+' is not valid port"},
                          {"++1", "'++1' is not valid port"},
                          {"44 3", "'44 3' is not valid port"},
                          {"443 ", "'443 ' is not valid port"},
                          {"0x1BB", "'0x1BB' is not valid port"},
                      });
}

TEST(Validator, Protocol) {
  check(validateProtocol, {
                              {"ws", ""},
                              {"wss", ""},
                              {"WSS", "'WSS' is not valid protocol"},
                              {"wss ", "'wss ' is not valid protocol"},
                              {"tcp", "'tcp' is not valid protocol"},
                              {"wss:", "'wss:' is not valid protocol"},
                          });
}

TEST(Validator, TokenIsMaskedInItsMessage) {
  std::string ascii;
  for (char c = 0x20; c <= 0x7E; ++c) ascii.push_back(c);
  check(validateToken, {
                           {ascii, ""},
                           {" ", ""},
                           {"secret\t", "'*******' is not valid token"},
                           {"ab\rc", "'****' is not valid token"},
                           {"a\x7f", "'**' is not valid token"},
                           {"caf\xC3\xA9", "'****' is not valid token"},
                       });
}

struct OptionsCase {
  std::string prefix;
  plaudin::Config config;
  std::string error;  // empty: passes
};

TEST(Validator, OptionsInOrderFirstRefusalWrapped) {
  std::vector<OptionsCase> cases = {
      {"zendrel", {}, ""},
      {"zendrel", {"h.example", "tok", "443", "wss"}, ""},
      {"C:\\", {}, "invalid prefix: 'C:\\' is a windows root path"},
      {"C:\\", {"bad host", "", "0", ""}, "invalid prefix: 'C:\\' is a windows root path"},
      {"p", {"bad host", "", "0", "tcp"}, "invalid host: 'bad host' is not valid host"},
      {"p", {"bad host", "t\tk", "0", ""}, "invalid token: '***' is not valid token"},
      {"p", {"", "", "0", "tcp"}, "invalid port: '0' is not valid port"},
      {"p", {"", "", "", "tcp"}, "invalid protocol: 'tcp' is not valid protocol"},
  };
  for (auto& c : cases) {
    plaudin::Config cfg = c.config;
    plaudin::Options opts;
    opts.Config = &cfg;
    opts.Prefix = c.prefix;
    auto p = plaudin::Plaudin::New(opts);
    error::Error err = p->validateOptions();
    EXPECT_EQ(err ? err.Text() : "", c.error) << c.prefix;
    if (err) {
      EXPECT_TRUE(err.IsWrap());
      EXPECT_FALSE(error::Innermost(err).IsWrap());
    }
  }
}

}  // namespace
