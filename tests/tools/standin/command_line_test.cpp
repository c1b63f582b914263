#include "tools/standin/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace {

using Words = std::vector<std::wstring>;

TEST(StandinCommandLine, SplitsAsACurrentRuntime) {
  struct Case {
    std::wstring line;
    Words want;
  } cases[] = {
      {L"", {L""}},
      {L"z.exe", {L"z.exe"}},
      {L"z.exe  a\tb  ", {L"z.exe", L"a", L"b"}},
      {L"\"C:\\Program Files\\z.exe\" a", {L"C:\\Program Files\\z.exe", L"a"}},
      {L"\"C:\\dir\\\"x y", {L"C:\\dir\\x", L"y"}},  // no escapes in the program name
      {L"z \"a b\" c", {L"z", L"a b", L"c"}},
      {L"z a\"b c\"d", {L"z", L"ab cd"}},
      {L"z \"\" \"\"", {L"z", L"", L""}},
      // Two quotes inside a quoted part are one quote, and the part goes on.
      {L"z \"a\"\"b\"\"c\"", {L"z", L"a\"b\"c"}},
      {L"z a\"b\"\" c d", {L"z", L"ab\" c d"}},
      {L"z \"a\"\"\"", {L"z", L"a\""}},
      // Outside a quoted part, two quotes open and close an empty one.
      {L"z a\"\"b", {L"z", L"ab"}},
      {L"z a\\\\b c\\", {L"z", L"a\\\\b", L"c\\"}},
      {L"z a\\\"b", {L"z", L"a\"b"}},
      {L"z a\\\\\\\"b", {L"z", L"a\\\"b"}},
      {L"z \"a\\\\\" b", {L"z", L"a\\", L"b"}},
      {L"z a\\\\\\\\\"b c\" d", {L"z", L"a\\\\b c", L"d"}},
      {L"z \"open to the end", {L"z", L"open to the end"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(standin::splitCommandLine(c.line), c.want) << testing::PrintToString(c.line);
  }
}

// What cmd.exe runs from the installer's line for a batch file is the script and its words as
// quoted there; the control script hands those words on unchanged. No percent sign here: the
// interpreter rewrites those before the agent sees them.
TEST(StandinCommandLine, ReadsBackTheWordsOfTheInstallersBatchLine) {
  const std::vector<std::string> rows[] = {
      {"config", "connect.token", "a\"b\"c"},
      {"config", "connect.token", "a b&c|d<e>f^g(h)i\"j!k\\\"l'm \\n\\"},
      {"\"\"", "", "\\", "\\\\\"", "x\\y"},
  };
  for (const auto& args : rows) {
    auto line = platform::cmdline::BatchLine("cmd.exe", "C:\\z\\Scripts\\zendrel.bat", args);
    ASSERT_TRUE(line) << line.error().Text();
    const std::string marker = "/c \"";
    size_t at = line->find(marker);
    ASSERT_NE(at, std::string::npos) << *line;
    ASSERT_EQ(line->back(), '"') << *line;
    std::string inner = line->substr(at + marker.size(), line->size() - at - marker.size() - 1);
    Words want{L"C:\\z\\Scripts\\zendrel.bat"};
    for (const auto& a : args) want.emplace_back(a.begin(), a.end());
    EXPECT_EQ(standin::splitCommandLine(std::wstring(inner.begin(), inner.end())), want) << inner;
  }
}

}  // namespace
