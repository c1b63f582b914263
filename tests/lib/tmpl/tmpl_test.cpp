/*
 * Checks templates that replace {{.Name}} actions with fields and copy other text unchanged. Parse
 * reports malformed actions, while unknown fields and failed writes surface in Execute, after the
 * pieces before them have been written. render covers the successful path, and FailingWriter makes
 * a chosen write fail.
 */
#include "tmpl/tmpl.h"

#include <gtest/gtest.h>

namespace {

std::string render(std::string_view text, const tmpl::Fields& data) {
  auto t = tmpl::Template::Parse("t", text);
  EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().Text());
  // A function that returns a value cannot use ASSERT, so a failed parse is recorded above and
  // this return avoids using the missing template.
  if (!t) return "<parse error>";
  stream::StringWriter w;
  auto err = t->Execute(w, data);
  EXPECT_FALSE(err) << err.Text();
  return w.str();
}

// Records each write and fails the one with the given number (counted from 1).
class FailingWriter : public stream::Writer {
 public:
  explicit FailingWriter(int failAt) : failAt_(failAt) {}
  error::Error Write(std::string_view data) override {
    // The failing call is counted, but its data is not kept. Counting starts at 1, so a failAt of
    // 0 never fails.
    if (++calls == failAt_) return error::Error::New("write out: disk full");
    out += data;
    return {};
  }
  int calls = 0;
  std::string out;

 private:
  int failAt_;
};

TEST(Template, FillsFieldsAndCopiesEverythingElse) {
  const tmpl::Fields data{{"Prefix", "C:\\a b\\100%%"}, {"N", "42"}, {"Empty", ""}};
  // Values go in as they are, with backslashes and percent signs untouched. Blanks inside the
  // braces are ignored, and a stray "}}" or "{ {" is plain text.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"plain text\nwith } and { and }}\n", "plain text\nwith } and { and }}\n"},
      {"set \"PREFIX={{.Prefix}}\"\n", "set \"PREFIX=C:\\a b\\100%%\"\n"},
      {"{{ .N }}/{{.N}}{{.Empty}}|", "42/42|"},
      {"{{.Prefix}}", "C:\\a b\\100%%"},
      {"a{ {.N}}", "a{ {.N}}"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(render(text, data), want) << text;
}

TEST(Template, MalformedActionsFailToParse) {
  // The line in the message is counted from 1 and is the one where the action stands: one line
  // feed before "{{.Prefix" gives 2.
  const std::pair<const char*, const char*> cases[] = {
      {"x\n{{.Prefix", "template: name:2: unclosed action"},
      {"{{}}", "template: name:1: missing value for command"},
      {"{{  }}", "template: name:1: missing value for command"},
      {"a\nb\n{{Prefix}}", "template: name:3: unexpected \"Prefix\" in action"},
      {"{{.}}", "template: name:1: unexpected \".\" in action"},
      {"{{.Pre fix}}", "template: name:1: unexpected \".Pre fix\" in action"},
      {"{{.1x}}", "template: name:1: unexpected \".1x\" in action"},
  };
  for (auto [text, want] : cases) {
    auto t = tmpl::Template::Parse("name", text);
    ASSERT_FALSE(t.has_value()) << text;
    EXPECT_EQ(t.error().Text(), want);
  }
}

TEST(Template, UnknownFieldFailsAtItsPiece) {
  auto t = tmpl::Template::Parse("u", "head\n{{.Missing}}tail");
  ASSERT_TRUE(t.has_value());
  stream::StringWriter w;
  auto err = t->Execute(w, {});
  EXPECT_EQ(err.Text(), "template: u:2: no field Missing");
  // The text before the action has already been written when the lookup fails, and "tail" is not.
  EXPECT_EQ(w.str(), "head\n");
}

TEST(Template, FailedWriteStopsExecution) {
  auto t = tmpl::Template::Parse("w", "one {{.A}} three");
  ASSERT_TRUE(t.has_value());
  for (int failAt = 1; failAt <= 3; ++failAt) {
    FailingWriter w(failAt);
    auto err = t->Execute(w, {{"A", "two"}});
    EXPECT_EQ(err.Text(), "write out: disk full");
    EXPECT_EQ(w.calls, failAt) << "a write after the failed one";
    // The writes are "one ", "two" and " three", so failing the first, second or third leaves 0, 4
    // or 7 characters.
    EXPECT_EQ(w.out, std::string("one two three").substr(0, failAt == 1 ? 0 : failAt == 2 ? 4 : 7));
  }
  FailingWriter ok(0);
  EXPECT_FALSE(t->Execute(ok, {{"A", "two"}}));
  EXPECT_EQ(ok.out, "one two three");
}

TEST(Template, ExecutesAgainWithOtherData) {
  auto t = tmpl::Template::Parse("r", "[{{.A}}]");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Name(), "r");
  // One parsed template serves several runs, and nothing of an earlier value may remain; the empty
  // value in the middle would show it.
  for (const char* v : {"x", "", "yy"}) {
    stream::StringWriter w;
    ASSERT_FALSE(t->Execute(w, {{"A", v}}));
    EXPECT_EQ(w.str(), std::string("[") + v + "]");
  }
}

}  // namespace
