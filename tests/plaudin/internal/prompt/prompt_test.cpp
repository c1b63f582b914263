#include "plaudin/internal/prompt/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/stream.h"
#include "support/vt_screen.h"

namespace {

using plaudin::prompt::Ask;
using plaudin::prompt::Confirm;
using testsupport::ScreenWriter;
using testsupport::VtScreen;

class FixedWidth : public lineedit::Terminal {
 public:
  void EnterRaw() override { ++raw; }
  void Restore() override { --raw; }
  int Width() override { return 60; }
  int raw = 0;
};

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plaudin::prompt::SetStandardOutputForTesting(&out);
    plaudin::prompt::SetTerminalForTesting(&term);
  }
  void TearDown() override {
    plaudin::prompt::SetStandardOutputForTesting(nullptr);
    plaudin::prompt::SetTerminalForTesting(nullptr);
    EXPECT_EQ(term.raw, 0);
    EXPECT_EQ(screen.problems(), "");
  }
  plaudin::prompt::Options opts(stream::Reader& r) { return {&r, &err}; }

  VtScreen screen{60};
  ScreenWriter err{screen};
  ScreenWriter out{screen};
  FixedWidth term;
};

const std::string kYesNo = "  | Please input 'y' or 'n' or press Ctrl-C to cancel.\n";
const std::string kEmpty = "  | Please input value or press Ctrl-C to cancel.\n";

struct ConfirmCase {
  bool def;
  std::string keys;
  std::optional<bool> want;  // none: fails
  std::string failure;
  int refusals;
};

TEST_F(PromptTest, ConfirmAnswers) {
  const ConfirmCase cases[] = {
      {false, "\r", false, "", 0},        {true, "\r", true, "", 0},
      {false, "y\r", true, "", 0},        {false, "Y\r", true, "", 0},
      {false, "yes\r", true, "", 0},      {false, "Yes\r", true, "", 0},
      {false, "YES\r", true, "", 0},      {true, "n\r", false, "", 0},
      {true, "N\r", false, "", 0},        {true, "no\r", false, "", 0},
      {true, "No\r", false, "", 0},       {true, "NO\r", false, "", 0},
      {false, "yEs\ry\r", true, "", 1},   {true, "nO\r\r", true, "", 1},
      {false, " y\rn\r", false, "", 1},   {false, "y \rx\rY\r", true, "", 2},
      {false, "\x03", {}, "Interrupt", 0}, {false, "maybe\r\x04", {}, "EOF", 1},
      {true, "", {}, "EOF", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    out.text.clear();
    stream::StringReader in(c.keys, 1);
    auto got = Confirm("Q [y/N]: ", c.def, opts(in));
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << got.error().Text();
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Text(), c.failure);
    }
    std::string refusals;
    for (int i = 0; i < c.refusals; ++i) refusals += kYesNo;
    EXPECT_EQ(out.text, refusals);
    EXPECT_EQ(in.Consumed(), c.keys.size());
  }
}

TEST_F(PromptTest, ConfirmAsksAgainBelowTheRefusal) {
  stream::StringReader in("yEs\ry\r");
  EXPECT_TRUE(Confirm("  | Overwrite? [y/N]: ", false, opts(in)).value());
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"  | Overwrite? [y/N]: yEs",
                                                     "  | Please input 'y' or 'n' or press Ctrl-C to cancel.",
                                                     "  | Overwrite? [y/N]: y"}));
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.col(), 0);
  EXPECT_EQ(err.text.find("Please"), std::string::npos) << "a refusal line went to the prompt's writer";
}

struct AskCase {
  const char* name;
  std::string def;
  std::string keys;
  std::string want;  // the answer, or the failure's text
  bool fails;
  std::string refusals;
  std::vector<std::string> validated;
  int bells;
};

const AskCase kAskCases[] = {
    {"enter takes the default", "C:\\x", "\r", "C:\\x", false, "", {"C:\\x"}, 0},
    {"erased default is refused, up brings it back", "C:\\x", "\x15\r\x10\r", "C:\\x", false, kEmpty, {"C:\\x"}, 0},
    {"empty retry starts empty", "C:\\x", "\x15\rz\r", "z", false, kEmpty, {"z"}, 0},
    {"refused answer pre-fills the next attempt", "d", "\x15" "abc\r!\r", "abc!", false,
     "  | Validation error: 'abc' is bad\n", {"abc", "abc!"}, 0},
    {"up after a refusal gives the default", "d", "\x15" "abc\r\x10\r", "d", false,
     "  | Validation error: 'abc' is bad\n", {"abc", "d"}, 0},
    {"up again and again gives the default", "d", "xyz\x10\x10\x10\r", "d", false, "", {"d"}, 0},
    {"down rings and keeps the typing", "d", "\x15typed\x0e\r", "typed", false, "", {"typed"}, 1},
    {"down after up does not bring the typing back", "d", "xyz\x10\x0e\r", "d", false, "", {"d"}, 1},
    {"empty default", "", "\r\x10\rv\r", "v", false, kEmpty + kEmpty, {"v"}, 0},
    {"blanks go to the validator", "d", "\x15   \r", "   ", false, "", {"   "}, 0},
    {"ctrl-c", "d", "x\x03", "Interrupt", true, "", {}, 0},
    {"ctrl-d on empty line", "d", "\x15\x04", "EOF", true, "", {}, 0},
    {"ctrl-d on text deletes", "abc", "\x01\x04\r", "bc", false, "", {"bc"}, 0},
    // The retry is pre-filled with the refused text, but no key comes: that is no second answer.
    {"input ends after a refusal", "d", "\x15" "abc\r", "EOF", true,
     "  | Validation error: 'abc' is bad\n", {"abc"}, 0},
};

TEST_F(PromptTest, AskCases) {
  for (const auto& c : kAskCases) {
    SCOPED_TRACE(c.name);
    out.text.clear();
    int bells = screen.bells();
    std::vector<std::string> validated;
    auto validate = [&](const std::string& s) {
      validated.push_back(s);
      return s == "abc" ? error::Error::New("'abc' is bad") : error::Error();
    };
    stream::StringReader in(c.keys, 1);
    auto got = Ask("Q: ", c.def, validate, opts(in));
    if (c.fails) {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error().Text(), c.want);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().Text();
      EXPECT_EQ(*got, c.want);
    }
    EXPECT_EQ(out.text, c.refusals);
    EXPECT_EQ(validated, c.validated);
    EXPECT_EQ(screen.bells() - bells, c.bells);
    EXPECT_EQ(in.Consumed(), c.keys.size());
  }
}

TEST_F(PromptTest, AskScreenAfterRefusals) {
  stream::StringReader in("\x15\r" "abc\r!\r");
  auto validate = [](const std::string& s) {
    return s == "abc" ? error::Error::New("'abc' is bad") : error::Error();
  };
  EXPECT_EQ(Ask("  Prefix: ", "C:\\d", validate, opts(in)).value(), "abc!");
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"  Prefix:",
                                                     "  | Please input value or press Ctrl-C to cancel.",
                                                     "  Prefix: abc",
                                                     "  | Validation error: 'abc' is bad",
                                                     "  Prefix: abc!"}));
  EXPECT_EQ(screen.row(), 5);
}

TEST_F(PromptTest, CancelledPromptLeavesTheRestForTheNext) {
  stream::StringReader in("ab\x03" "next\r", 1);
  auto any = [](const std::string&) { return error::Error(); };
  auto first = Ask("A: ", "", any, opts(in));
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().Text(), "Interrupt");
  EXPECT_EQ(in.Consumed(), 3u);
  EXPECT_EQ(Ask("B: ", "", any, opts(in)).value(), "next");
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"A: ab^C", "B: next"}));
}

}  // namespace
