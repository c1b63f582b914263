#include "flag/flag.h"

#include <gtest/gtest.h>

namespace {

TEST(Flag, QuoteEscapesWhatIsNotPrintable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"yes", "\"yes\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\t\n\r\a\b\f\v", "\"\\t\\n\\r\\a\\b\\f\\v\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"\xFF", "\"\\xff\""},
      {"Zürich", "\"Zürich\""},
      {"\xC2\xA0", "\"\\u00a0\""},
      {"\xF3\xA0\x80\x81", "\"\\U000e0001\""},
  };
  for (const auto& c : cases) EXPECT_EQ(flag::Quote(c.in), c.out) << c.in;
}

TEST(Flag, ParseBoolTakesTwelveSpellings) {
  for (const char* s : {"1", "t", "T", "TRUE", "true", "True"}) {
    bool v = false;
    EXPECT_TRUE(flag::ParseBool(s, &v) && v) << s;
  }
  for (const char* s : {"0", "f", "F", "FALSE", "false", "False"}) {
    bool v = true;
    EXPECT_TRUE(flag::ParseBool(s, &v) && !v) << s;
  }
  for (const char* s : {"", "yes", "no", "tRUE", "on", " 1"}) {
    bool v = false;
    EXPECT_FALSE(flag::ParseBool(s, &v)) << s;
  }
}

TEST(Flag, RestHoldsWhatFollowsTheFlags) {
  flag::FlagSet fs;
  bool* b = fs.Bool("b", "");
  ASSERT_EQ(fs.Parse({"-b", "--", "-x", "y"}), flag::Outcome::kOk);
  EXPECT_TRUE(*b);
  EXPECT_EQ(fs.Rest(), (std::vector<std::string>{"-x", "y"}));
  ASSERT_EQ(fs.Parse({"plain", "-b"}), flag::Outcome::kOk);
  EXPECT_EQ(fs.Rest(), (std::vector<std::string>{"plain", "-b"}));
}

TEST(Flag, RefusedArgumentsNameTheFirstOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // empty: accepted
  } cases[] = {
      {{"-b"}, ""},
      {{"-b", "--"}, ""},
      {{"-"}, ""},
      {{"-b", "y", "z"}, "unexpected argument after the flags: y"},
      {{"--", "-b"}, "unexpected argument after the flags: -b"},
      {{"-", "--"}, "unexpected argument after the flags: --"},
      {{"-b", "--", ""}, "unexpected argument after the flags: "},
  };
  for (const auto& c : cases) {
    flag::FlagSet fs;
    fs.Bool("b", "");
    fs.RefuseArguments();
    flag::Outcome want = c.message.empty() ? flag::Outcome::kOk : flag::Outcome::kError;
    EXPECT_EQ(fs.Parse(c.args), want) << c.message;
    EXPECT_EQ(fs.Message(), c.message);
    EXPECT_TRUE(fs.Rest().empty());
  }
}

// A text flag never takes a defined flag's name as its value: with an empty variable in a
// deployment line the next flag would be swallowed. Values after "=" and other dashed texts stay.
TEST(Flag, TextFlagRefusesAFlagNameAsItsValue) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // empty: accepted
    std::string text;
    bool b = false;
  } cases[] = {
      {{"-t", "-b"}, "flag needs an argument: -t"},
      {{"-t", "--b"}, "flag needs an argument: -t"},
      {{"--t", "-t"}, "flag needs an argument: -t"},
      {{"-b", "-t", "--other-text"}, "flag needs an argument: -t"},
      {{"-t", "-other-text"}, "flag needs an argument: -t"},
      {{"-t=-b"}, "", "-b"},
      {{"-t", "-b=1"}, "flag needs an argument: -t"},
      {{"-t", "--t=x"}, "flag needs an argument: -t"},
      {{"-t", "-x=1"}, "", "-x=1"},
      {{"-t", "-x"}, "", "-x"},
      {{"-b", "-t", "-other"}, "", "-other", true},
      {{"-t", "---b"}, "", "---b"},
      {{"-t", "-B"}, "", "-B"},
      {{"-t", "-"}, "", "-"},
      {{"-t", "--"}, "", "--"},
      {{"-t", "-h"}, "", "-h"},
      {{"-t", "-b-", "-b"}, "", "-b-", true},
  };
  for (const auto& c : cases) {
    flag::FlagSet fs;
    bool* b = fs.Bool("b", "");
    std::string* t = fs.String("t", "");
    fs.String("other-text", "");
    SCOPED_TRACE(c.args.back());
    if (!c.message.empty()) {
      EXPECT_EQ(fs.Parse(c.args), flag::Outcome::kError);
      EXPECT_EQ(fs.Message(), c.message);
      continue;
    }
    ASSERT_EQ(fs.Parse(c.args), flag::Outcome::kOk) << fs.Message();
    EXPECT_EQ(*t, c.text);
    EXPECT_EQ(*b, c.b);
  }
}

}  // namespace
