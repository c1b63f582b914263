/*
 * Feeds byte strings as keys to lineedit::Editor and checks the returned line together with what
 * an emulated terminal shows. ProbeReader supplies the keys and samples the cursor before it
 * answers a read, FakeTerm counts raw mode switches, and the editor's output goes through
 * ScreenWriter into a VtScreen. The kCases table drives one parameterized test of single-line
 * editing, run under both wrapping behaviours. Rig bundles the same parts for tests that need
 * several Readline calls on one editor, such as those for history, end of input, the listener and
 * Clean.
 */
#include "lineedit/lineedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/stream.h"
#include "support/vt_screen.h"

namespace {

using testsupport::ScreenWriter;
using testsupport::VtScreen;

// A screen position counted from zero, row first. The prompt "> " fills columns 0 and 1, so after
// typing "abc" the cursor stands at {0, 5}.
struct Cursor {
  int row, col;
  bool operator==(const Cursor&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Cursor.
// A failed comparison then prints "(0,5)".
void PrintTo(const Cursor& c, std::ostream* os) { *os << "(" << c.row << "," << c.col << ")"; }

// Hands out its bytes one Read at a time and notes where the screen's cursor stood at each Read,
// that is where the editor left it before asking for the next key.
class ProbeReader : public stream::Reader {
 public:
  // Keeps a reference to screen, which must outlive the reader. With failAtEnd, running out of
  // keys gives an error instead of a read of zero bytes.
  ProbeReader(std::string keys, const VtScreen& screen, bool failAtEnd = false)
      : keys_(std::move(keys)), screen_(screen), fail_(failAtEnd) {}
  error::Result<size_t> Read(char* buf, size_t n) override {
    // Sampled before the end check, so the read that finds no more keys is recorded too. That
    // makes seen.back() the place of the last request even when the input just stops.
    seen.push_back({screen_.row(), screen_.col()});
    ++reads;
    if (pos_ >= keys_.size()) {
      if (fail_) return error::Fail(error::Error::New("read failed"));
      return size_t{0};
    }
    // Hands over as much as the caller asks for, so a caller that asks for more than one key at a
    // time shows up in consumed().
    size_t k = std::min(n, keys_.size() - pos_);
    keys_.copy(buf, k, pos_);
    pos_ += k;
    return k;
  }
  size_t consumed() const { return pos_; }
  std::vector<Cursor> seen;
  int reads = 0;

 private:
  std::string keys_;
  size_t pos_ = 0;
  const VtScreen& screen_;
  bool fail_;
};

class FakeTerm : public lineedit::Terminal {
 public:
  explicit FakeTerm(int width) : width_(width) {}
  void EnterRaw() override {
    ++raw;
    ++enters;
  }
  void Restore() override {
    --raw;
    ++restores;
  }
  int Width() override { return width_; }
  // raw goes up on EnterRaw and down on Restore: 1 inside a matched pair and 0 outside it, while a
  // doubled call would leave 2 or -1. enters and restores only grow, so they still tell how often
  // the mode was switched after raw is back at 0.
  int raw = 0, enters = 0, restores = 0;

 private:
  int width_;
};

// One Readline call: keys are typed with prefill already on the line and the cursor at its end.
// rows leaves out trailing blanks and blank rows at the bottom, so the answer "foo " is expected
// on screen as "> foo".
struct Case {
  const char* name;
  int width;
  std::string prefill;
  std::string keys;
  std::string want;  // the line, or the failure's text
  bool fails;
  std::vector<std::string> rows;
  Cursor atLastRead;  // where the cursor stood when the last key was asked for
  Cursor atEnd;
  int bells;
};

// Literals are split where a letter follows a hex escape, since "\x02b" would be read as one
// escape. Wrapping follows from the two prompt columns: at width 10, "abcdefgh" fills the row
// exactly, the cursor waits at {1, 0}, and Enter adds no blank row. At width 5 the first wide
// character takes columns 2 and 3, and the second does not fit in the one column left, so it
// starts the next row and leaves the cursor at {1, 2}. Moving past either end of the line is
// silent, whereas Ctrl-D at the end of text rings.
const Case kCases[] = {
    {"typing", 20, "", "abc\r", "abc", false, {"> abc"}, {0, 5}, {1, 0}, 0},
    {"backspaces", 20, "hello", "\x08\x7fp\r", "help", false, {"> help"}, {0, 6}, {1, 0}, 0},
    {"insert after left", 20, "ac", "\x02" "b\r", "abc", false, {"> abc"}, {0, 4}, {1, 0}, 0},
    {"start and end", 20, "bc", "\x01" "a\x05" "d\r", "abcd", false, {"> abcd"}, {0, 6}, {1, 0}, 0},
    {"ctrl-d deletes under cursor", 20, "xabc", "\x01\x04\r", "abc", false, {"> abc"}, {0, 2}, {1, 0}, 0},
    {"ctrl-d at end rings", 20, "abc", "\x04\r", "abc", false, {"> abc"}, {0, 5}, {1, 0}, 1},
    {"ctrl-w", 20, "foo bar", "\x17\r", "foo ", false, {"> foo"}, {0, 6}, {1, 0}, 0},
    {"alt-backspace", 20, "foo bar  ", "\x1b\x7f\r", "foo ", false, {"> foo"}, {0, 6}, {1, 0}, 0},
    {"ctrl-u", 20, "abc def", "\x02\x02\x15\r", "ef", false, {"> ef"}, {0, 2}, {1, 0}, 0},
    {"ctrl-k", 20, "abc", "\x01\x06\x0b\r", "a", false, {"> a"}, {0, 3}, {1, 0}, 0},
    {"alt-b alt-d", 20, "one two three", "\x1b" "b\x1b" "b\x1b" "d\r", "one  three", false, {"> one  three"}, {0, 6}, {1, 0}, 0},
    {"alt-f", 20, "one two", "\x01\x1b" "fX\r", "oneX two", false, {"> oneX two"}, {0, 6}, {1, 0}, 0},
    {"csi keys", 20, "abc", "\x1b[D\x1b[D\x1b[3~\x1b[HZ\x1b[FY\r", "ZacY", false, {"> ZacY"}, {0, 6}, {1, 0}, 0},
    {"moves stop at the ends", 20, "ab", "\x01\x02\x02\x05\x06\x06!\r", "ab!", false, {"> ab!"}, {0, 5}, {1, 0}, 0},
    {"escape before a key", 20, "", "\x1bq\r", "q", false, {"> q"}, {0, 3}, {1, 0}, 0},
    {"utf-8 prefill edited", 20, "h\xc3\xa9llo", "\x02\x02\x02\x08\r", "hllo", false, {"> hllo"}, {0, 3}, {1, 0}, 0},
    {"utf-8 typed", 20, "", "\xe2\x82\xac" "5\r", "\xe2\x82\xac" "5", false, {"> \xe2\x82\xac" "5"}, {0, 4}, {1, 0}, 0},
    {"invalid byte", 20, "", "a\xff" "b\r", "a\xef\xbf\xbd" "b", false, {"> a\xef\xbf\xbd" "b"}, {0, 5}, {1, 0}, 0},
    {"combining mark", 20, "", "e\xcc\x81x\r", "e\xcc\x81x", false, {"> e\xcc\x81x"}, {0, 4}, {1, 0}, 0},
    {"empty enter", 20, "", "\r", "", false, {">"}, {0, 2}, {1, 0}, 0},
    {"line feed ends too", 20, "abc", "\n", "abc", false, {"> abc"}, {0, 5}, {1, 0}, 0},
    {"ctrl-c at the end of the line", 20, "abc", "\x01\x03", "Interrupt", true, {"> abc^C"}, {0, 2}, {1, 0}, 0},
    {"ctrl-d on empty line", 20, "", "\x04", "EOF", true, {"> ^D"}, {0, 2}, {1, 0}, 0},
    {"ctrl-d after erasing", 20, "a", "\x08\x04", "EOF", true, {"> ^D"}, {0, 2}, {1, 0}, 0},
    {"input ends with text", 20, "abc", "d", "abcd", false, {"> abcd"}, {0, 6}, {1, 0}, 0},
    {"input ends on empty line", 20, "", "", "EOF", true, {">"}, {0, 2}, {1, 0}, 0},
    {"wrapped insert at start", 10, "abcdefghijklmnop", "\x01X\r", "Xabcdefghijklmnop", false,
     {"> Xabcdefg", "hijklmnop"}, {0, 3}, {2, 0}, 0},
    {"typing up to the edge", 10, "", "abcdefgh\r", "abcdefgh", false, {"> abcdefgh"}, {1, 0}, {1, 0}, 0},
    {"back from the edge", 10, "abcdefgh", "\x08\r", "abcdefg", false, {"> abcdefg"}, {0, 9}, {1, 0}, 0},
    {"second row emptied", 10, "abcdefghij", "\x01\x05\x08\x08\r", "abcdefgh", false, {"> abcdefgh"}, {1, 0}, {1, 0}, 0},
    {"three rows cut to one", 10, "abcdefghijklmnopqrstuvwxy", "\x15z\r", "z", false, {"> z"}, {0, 3}, {1, 0}, 0},
    {"edit on the second row", 10, "abcdefghijklmnop", "\x02\x02\x02\x08\r", "abcdefghijklnop", false,
     {"> abcdefgh", "ijklnop"}, {1, 4}, {2, 0}, 0},
    {"wide characters wrap early", 5, "", "\xe6\x97\xa5\xe6\x9c\xac\r", "\xe6\x97\xa5\xe6\x9c\xac", false,
     {"> \xe6\x97\xa5", "\xe6\x9c\xac"}, {1, 2}, {2, 0}, 0},
    {"wide character removed", 6, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\x02\x08\r", "\xe6\x97\xa5\xe8\xaa\x9e", false,
     {"> \xe6\x97\xa5\xe8\xaa\x9e"}, {0, 4}, {1, 0}, 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EditorCases : public ::testing::TestWithParam<Case> {};

// Runs the whole case twice with fresh objects. A terminal with deferred wrap keeps the cursor on
// the last column until another character comes, one with immediate wrap moves on at once, and the
// editor has to give the same picture on both.
TEST_P(EditorCases, ScreenAndResult) {
  const Case& c = GetParam();
  for (bool deferred : {true, false}) {
    SCOPED_TRACE(deferred ? "deferred wrap" : "immediate wrap");
    VtScreen screen(c.width, deferred);
    ScreenWriter out(screen);
    ProbeReader in(c.keys, screen);
    FakeTerm term(c.width);
    // The negative history limit keeps history out of these cases.
    lineedit::Editor ed({.prompt = "> ", .input = &in, .output = &out, .term = &term, .historyLimit = -1});
    auto got = ed.Readline(c.prefill);
    if (c.fails) {
      // An ASSERT leaves the test function, so a wrong outcome here also skips the second wrap
      // mode; *got and got.error() are thus touched only when they exist.
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error().Text(), c.want);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().Text();
      EXPECT_EQ(*got, c.want);
    }
    EXPECT_EQ(screen.Rows(), c.rows) << screen.Text();
    // Guards the back() below, which is undefined on an empty vector.
    ASSERT_FALSE(in.seen.empty());
    EXPECT_EQ(in.seen.back(), c.atLastRead);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((Cursor{screen.row(), screen.col()}), c.atEnd);
    EXPECT_EQ(screen.bells(), c.bells);
    EXPECT_EQ(screen.problems(), "");
    EXPECT_EQ(out.text.find("\r\n"), std::string::npos) << "a line ends with a line feed alone";
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so two cases must not differ in punctuation alone. "ctrl-w" becomes "ctrl_w". The cast is needed
// because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Keys, EditorCases, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
});

// Members are built in the order they are declared: screen comes before the reader that refers to
// it, and ed comes last so that it is destroyed first. The editor's config points at members of
// this object, so a Rig must not be copied or moved.
struct Rig {
  explicit Rig(std::string keys, lineedit::Config cfg = {}, int width = 40, bool failAtEnd = false)
      : screen(width), out(screen), in(std::move(keys), screen, failAtEnd), term(width) {
    if (cfg.prompt.empty()) cfg.prompt = "> ";
    cfg.input = &in;
    cfg.output = &out;
    cfg.term = &term;
    // The editor is an optional because its config can be completed only once the other members
    // have their addresses.
    ed.emplace(std::move(cfg));
  }
  VtScreen screen;
  ScreenWriter out;
  ProbeReader in;
  FakeTerm term;
  std::optional<lineedit::Editor> ed;
};

TEST(Editor, ReadsNothingPastTheEnter) {
  Rig r("abc\rdef");
  EXPECT_EQ(r.ed->Readline().value(), "abc");
  // Four bytes are "abc" and the Enter. Reading ahead would swallow "def", which the next editor
  // on this reader needs.
  EXPECT_EQ(r.in.consumed(), 4u);
  r.ed->Close();
  // A new editor on the same reader gets the rest, which ends without Enter.
  lineedit::Editor next({.prompt = "? ", .input = &r.in, .output = &r.out});
  EXPECT_EQ(next.Readline().value(), "def");
  EXPECT_EQ(r.screen.Rows(), (std::vector<std::string>{"> abc", "? def"}));
}

TEST(Editor, TextBeforeAFailedReadIsReturnedAndTheNextReadFails) {
  Rig r("xy", {}, 40, /*failAtEnd=*/true);
  EXPECT_EQ(r.ed->Readline().value(), "xy");
  // The count is taken after the failure was met, so the second Readline must answer from what the
  // editor remembers. Its prefill must not come back as an answer either.
  int reads = r.in.reads;
  auto again = r.ed->Readline("prefill");
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(lineedit::IsEOF(again.error()));
  EXPECT_EQ(r.in.reads, reads) << "a read after the end of input went to the reader";
}

TEST(Editor, InputFailingBeforeAnyKeyIsNoAnswerEvenWhenPreFilled) {
  // A key reader off the console fails at once: the pre-filled default was never confirmed.
  Rig r("", {}, 40, /*failAtEnd=*/true);
  auto line = r.ed->Readline("C:\\ProgramData\\zendrel");
  ASSERT_FALSE(line.has_value());
  // The reader's own error says "read failed", yet the caller sees the end of input.
  EXPECT_TRUE(lineedit::IsEOF(line.error()));

  // Backspace turns "abc" into "ab", x makes it "abx", and then the read fails. One key was enough
  // for the text to count as an answer.
  Rig typed("\x08x", {}, 40, /*failAtEnd=*/true);
  EXPECT_EQ(typed.ed->Readline("abc").value(), "abx") << "after a key the text on the line stands";
}

TEST(Editor, RawModeOnlyWhileReading) {
  Rig r("a\rb\x03");
  std::vector<int> rawAtRead;
  // Passes reads through and logs the raw counter at the moment of the read. A local struct cannot
  // capture the variables around it, so they come in as references.
  struct Checking : stream::Reader {
    stream::Reader& inner;
    FakeTerm& term;
    std::vector<int>& log;
    Checking(stream::Reader& i, FakeTerm& t, std::vector<int>& l) : inner(i), term(t), log(l) {}
    error::Result<size_t> Read(char* b, size_t n) override {
      log.push_back(term.raw);
      return inner.Read(b, n);
    }
  } checking(r.in, r.term, rawAtRead);
  // A second editor is built because the one in the Rig reads from r.in directly and would bypass
  // the log.
  lineedit::Editor ed({.prompt = "> ", .input = &checking, .output = &r.out, .term = &r.term});
  EXPECT_EQ(ed.Readline().value(), "a");
  EXPECT_EQ(r.term.raw, 0);
  // Leaving through Ctrl-C must restore the terminal just as Enter does, hence the zero below and
  // the two matched pairs.
  EXPECT_TRUE(lineedit::IsInterrupt(ed.Readline().error()));
  EXPECT_EQ(r.term.raw, 0);
  EXPECT_EQ(r.term.enters, 2);
  EXPECT_EQ(r.term.restores, 2);
  for (int raw : rawAtRead) EXPECT_EQ(raw, 1);
  ed.Close();
  EXPECT_FALSE(ed.Readline().has_value());
  EXPECT_EQ(r.term.enters, 2) << "a closed editor entered raw mode";
}

TEST(Editor, HistoryKeysLimitAndBell) {
  // Three lines entered with a limit of two; then Up three times and Down twice.
  Rig r(std::string("one\rtwo\rthree\r") + "\x10\x10\x10" "\r" + "\x10\x10\x0e\x0e\r", {.historyLimit = 2});
  // Each call stops at its own Enter and leaves the remaining keys for the next. With the limit at
  // two, saving "three" pushes out "one".
  for (const char* want : {"one", "two", "three"}) EXPECT_EQ(r.ed->Readline().value(), want);
  EXPECT_EQ(r.screen.bells(), 0);
  EXPECT_EQ(r.ed->Readline().value(), "two");  // three, two, then nothing older
  EXPECT_EQ(r.screen.bells(), 1);
  // The answer "two" was saved as the newest: Up gives two, three; Down two, then nothing newer.
  EXPECT_EQ(r.ed->Readline().value(), "two");
  // The screen counts bells over all calls, so this is one more than before. The last Down rings
  // and leaves "two" on the line instead of clearing it.
  EXPECT_EQ(r.screen.bells(), 2);
}

// Three ways to have nothing to recall. Up then rings once and leaves the typed "new" alone, where
// a remembered "old" would have replaced it.
TEST(Editor, NoHistoryWhenDisabledOrReset) {
  struct Setup {
    const char* name;
    lineedit::Config cfg;
    bool reset;
  };
  for (auto& s : {Setup{"negative limit", {.historyLimit = -1}, false},
                  Setup{"no auto save", {.historyLimit = 5, .disableAutoSaveHistory = true}, false},
                  Setup{"reset", {.historyLimit = 5}, true}}) {
    SCOPED_TRACE(s.name);
    Rig r("old\rnew\x10\r", s.cfg);
    EXPECT_EQ(r.ed->Readline().value(), "old");
    if (s.reset) r.ed->ResetHistory();
    EXPECT_EQ(r.ed->Readline().value(), "new");
    EXPECT_EQ(r.screen.bells(), 1);
  }
}

// Explicit saving works with automatic saving off and obeys the same limit: "a" is dropped, Up
// gives "c", then "b", and the third Up rings. The recalled line replaces the prefilled "typed" on
// screen as well.
TEST(Editor, SavedLinesAreOfferedNewestFirst) {
  Rig r("\x10\x10\x10\r", {.historyLimit = 2, .disableAutoSaveHistory = true});
  r.ed->SaveHistory("a");
  r.ed->SaveHistory("b");
  r.ed->SaveHistory("c");
  EXPECT_EQ(r.ed->Readline("typed").value(), "b");
  EXPECT_EQ(r.screen.bells(), 1);
  EXPECT_EQ(r.screen.Rows(), (std::vector<std::string>{"> b"}));
}

TEST(Editor, ListenerSeesEveryKeyAndCanReplaceTheLine) {
  struct Call {
    std::string line;
    size_t pos;
    char32_t key;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  lineedit::Config cfg;
  // The listener is called with the line as it stands after the key took effect, and what it
  // returns becomes the line. Returning the same line and position changes nothing.
  cfg.listener = [&](const std::string& line, size_t pos, char32_t key) -> std::optional<lineedit::Edit> {
    calls.push_back({line, pos, key});
    if (key == '#') return lineedit::Edit{"swapped", 2};
    return lineedit::Edit{line, pos};
  };
  Rig r("a\x1b[D#!\r" "b\x03", cfg);
  EXPECT_EQ(r.ed->Readline("x").value(), "sw!apped");
  EXPECT_TRUE(lineedit::IsInterrupt(r.ed->Readline().error()));
  // A call with key 0 opens each Readline and sees an empty line, even though "x" is prefilled.
  // The left arrow arrives as 2, the code of Ctrl-B. After '#' the line is "swapped" with the
  // cursor at 2, so '!' lands there and gives "sw!apped" with the cursor at 3.
  std::vector<Call> want = {{"", 0, 0},         {"xa", 2, 'a'},      {"xa", 1, 2},  {"x#a", 2, '#'},
                            {"sw!apped", 3, '!'}, {"sw!apped", 3, 13}, {"", 0, 0},    {"b", 1, 'b'},
                            {"b", 1, 3}};
  EXPECT_EQ(calls.size(), want.size());
  // The size check above does not stop the test, so the loop stays within the shorter list.
  for (size_t i = 0; i < std::min(calls.size(), want.size()); ++i) {
    EXPECT_EQ(calls[i].line, want[i].line) << i;
    EXPECT_EQ(calls[i].pos, want[i].pos) << i;
    EXPECT_EQ(calls[i].key, want[i].key) << i;
  }
  EXPECT_EQ(r.screen.Rows(), (std::vector<std::string>{"> sw!apped", "> b^C"}));
}

// The two written lines fill rows 1 and 2 and leave the cursor on row 3; two rows up is row 1.
// Clean must blank both lines, keep the answer on row 0 and stay at {1, 0}, where the next prompt
// is drawn.
TEST(Editor, CleanErasesFromTheCursorRowDown) {
  Rig r("abc\rx\r");
  EXPECT_EQ(r.ed->Readline().value(), "abc");
  ASSERT_FALSE(r.out.Write("refused\nmore\n"));
  ASSERT_FALSE(r.out.Write("\x1b[2A"));  // back to the refusal's row
  r.ed->Clean();
  EXPECT_EQ(r.screen.Rows(), (std::vector<std::string>{"> abc"}));
  EXPECT_EQ((Cursor{r.screen.row(), r.screen.col()}), (Cursor{1, 0}));
  EXPECT_EQ(r.ed->Readline().value(), "x");
  EXPECT_EQ(r.screen.Rows(), (std::vector<std::string>{"> abc", "> x"}));
}

}  // namespace
