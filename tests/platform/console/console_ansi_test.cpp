#include "platform/console_ansi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lineedit/lineedit.h"
#include "progress/progress.h"
#include "stream/stream.h"
#include "support/vt_screen.h"

namespace {

using platform::console::ScreenInfo;

// A legacy console's screen buffer with processed output and wrapping at the end of a row on:
// text goes into the cells at the cursor in the current attributes and moves it, a full row
// moves it to the start of the next one at once, CR goes to column 0, LF to the start of the
// next row, and past the last row the buffer scrolls up by one, dropping its top row. The window
// keeps the cursor in view. One cell a character (no wide or combining ones). Every call is
// noted in a line of its own.
class ScreenBuffer : public platform::console::LegacyConsole {
 public:
  ScreenBuffer(int width, int height, int windowTop, int windowRows, int cursorX, int cursorY)
      : width_(width), height_(height), windowRows_(windowRows), x_(cursorX), y_(cursorY), top_(windowTop) {
    cells_.assign(static_cast<size_t>(height), std::vector<Cell>(static_cast<size_t>(width)));
    show();
  }
  ScreenInfo Info() override {
    return {width_, height_, x_, y_, top_, top_ + windowRows_ - 1, attributes_};
  }
  void Text(std::string_view utf8) override {
    calls.push_back("text " + std::string(utf8));
    for (size_t i = 0; i < utf8.size();) {
      auto b = static_cast<unsigned char>(utf8[i]);
      size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      if (b == '\r') {
        x_ = 0;
      } else if (b == '\n') {
        x_ = 0;
        nextRow();
      } else if (b == '\a') {
        ++bells;
      } else if (b < 0x20 || b == 0x7f) {
        problems += "control byte " + std::to_string(b) + "; ";
      } else {
        cells_[y_][x_] = {std::string(utf8.substr(i, n)), attributes_};
        if (++x_ == width_) {
          x_ = 0;
          nextRow();
        }
      }
      i += n;
    }
    show();
  }
  void SetCursor(int x, int y) override {
    calls.push_back("cursor " + std::to_string(x) + "," + std::to_string(y));
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
      problems += "cursor off the buffer; ";
      return;
    }
    x_ = x;
    y_ = y;
    show();
  }
  void Fill(int x, int y, int count, uint16_t attributes) override {
    calls.push_back("fill " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(count) + " " +
                    hex(attributes));
    // Cells past a row's end are the next row's; the buffer's end stops the fill.
    for (int at = y * width_ + x; count > 0 && at >= 0 && at < width_ * height_; ++at, --count) {
      cells_[at / width_][at % width_] = {" ", attributes};
    }
  }
  void SetAttributes(uint16_t attributes) override {
    attributes_ = attributes;
    calls.push_back("attr " + hex(attributes));
  }

  // The rows as the screen model gives them: blanks at their ends and empty rows at the bottom
  // left out.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (const auto& r : cells_) {
      std::string line;
      for (const auto& c : r) line += c.ch;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  // The attributes of a row's cells, two hex digits each.
  std::string RowAttributes(int y) const {
    std::string s;
    for (const auto& c : cells_[y]) s += hex(c.attributes);
    return s;
  }
  int x() const { return x_; }
  int y() const { return y_; }
  int scrolled() const { return scrolled_; }

  std::vector<std::string> calls;
  int bells = 0;
  std::string problems;  // empty when nothing went where no console call could

 private:
  struct Cell {
    std::string ch = " ";
    uint16_t attributes = 0x07;
  };
  static std::string hex(uint16_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02x", v);
    return b;
  }
  void nextRow() {
    if (y_ + 1 < height_) {
      ++y_;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(static_cast<size_t>(width_));
    ++scrolled_;
  }
  void show() {
    if (y_ < top_) top_ = y_;
    if (y_ > top_ + windowRows_ - 1) top_ = y_ - windowRows_ + 1;
  }

  int width_, height_, windowRows_;
  int x_, y_;
  int top_;
  uint16_t attributes_ = 0x07;
  int scrolled_ = 0;
  std::vector<std::vector<Cell>> cells_;
};

TEST(AnsiTranslator, SequencesBecomeConsoleCalls) {
  struct Case {
    std::vector<std::string> writes;
    std::vector<std::string> calls;
  } cases[] = {
      {{"plain\r\ttext\n\a"}, {"text plain\r\ttext\n\a"}},
      {{"h\xc3\xa9\xe6\x97\xa5"}, {"text h\xc3\xa9\xe6\x97\xa5"}},
      // what the line editor writes to redraw a line two rows up and place the cursor
      {{"\x1b[2A\r\x1b[J> abc\r\x1b[5C"},
       {"cursor 10,108", "text \r", "fill 0,108 1360 07", "text > abc\r", "cursor 5,108"}},
      {{"\x1b[A\x1b[B\x1b[C\x1b[D"}, {"cursor 10,109", "cursor 10,110", "cursor 11,110", "cursor 10,110"}},
      {{"\x1b[0A\x1b[3D"}, {"cursor 10,109", "cursor 7,109"}},
      {{"\x1b[99A"}, {"cursor 10,100"}},
      {{"\x1b[99B"}, {"cursor 10,124"}},
      {{"\x1b[200C"}, {"cursor 79,110"}},
      {{"\x1b[20D"}, {"cursor 0,110"}},
      {{"\x1b[5G\x1b[G"}, {"cursor 4,110", "cursor 0,110"}},
      {{"\x1b[3;7H\x1b[f\x1b[99;99H"}, {"cursor 6,102", "cursor 0,100", "cursor 79,124"}},
      {{"\x1b[K\x1b[0K\x1b[1K\x1b[2K"}, {"fill 10,110 70 07", "fill 10,110 70 07", "fill 0,110 11 07", "fill 0,110 80 07"}},
      {{"\x1b[J\x1b[1J\x1b[2J"}, {"fill 10,110 1190 07", "fill 0,100 811 07", "fill 0,100 2000 07"}},
      // moves and erases count from where the text before them left the cursor
      {{"ab\ncd\x1b[D\x1b[K"}, {"text ab\ncd", "cursor 1,111", "fill 1,111 79 07"}},
      {{"\x1b[70Cabc\x1b[A\x1b[K"}, {"cursor 79,110", "text abc", "cursor 2,110", "fill 2,110 78 07"}},
      {{"\x1b[31m"}, {"attr 04"}},
      {{"\x1b[1;32;44m"}, {"attr 1a"}},
      {{"\x1b[93m\x1b[22m"}, {"attr 0e", "attr 06"}},
      {{"\x1b[101m\x1b[49m"}, {"attr c7", "attr 07"}},
      {{"\x1b[36;41m\x1b[39m"}, {"attr 43", "attr 47"}},
      {{"\x1b[35m\x1b[0m", "\x1b[34m\x1b[m"}, {"attr 05", "attr 07", "attr 01", "attr 07"}},
      // coloured text, the attributes set between its parts
      {{"a\x1b[31mb\x1b[0mc"}, {"text a", "attr 04", "text b", "attr 07", "text c"}},
      // sequences cut between two writes
      {{"ab\x1b", "[2Kcd"}, {"text ab", "fill 0,110 80 07", "text cd"}},
      {{"\x1b[1", "0C"}, {"cursor 20,110"}},
      {{"x\x1b[", "", "A"}, {"text x", "cursor 11,109"}},
      // what no legacy console can show is dropped, not printed
      {{"a\x1b[?25lb\x1b[?25h"}, {"text a", "text b"}},
      {{"a\x1b[5Sb\x1b" "7c"}, {"text a", "text bc"}},
      {{"a\x1b[1 qb"}, {"text a", "text b"}},
      {{"a\x1b[1\nb"}, {"text a\nb"}},
  };
  for (const auto& c : cases) {
    // 80 columns, the window on buffer rows 100 to 124, the cursor at column 10 of row 110
    ScreenBuffer console(80, 300, 100, 25, 10, 110);
    platform::console::AnsiTranslator t(console);
    for (const auto& w : c.writes) t.Write(w);
    EXPECT_EQ(console.calls, c.calls) << testing::PrintToString(c.writes);
  }
}

TEST(AnsiTranslator, ColouredTextKeepsItsAttributesInTheCells) {
  ScreenBuffer console(8, 4, 0, 4, 0, 0);
  platform::console::AnsiTranslator t(console);
  t.Write("a\x1b[1;31mbc\x1b[0md\x1b[44m\x1b[K");
  EXPECT_EQ(console.Rows(), (std::vector<std::string>{"abcd"}));
  EXPECT_EQ(console.RowAttributes(0), "070c0c0717171717");
}

// Both console streams of the installer, each through its own translation into one legacy
// screen buffer, and the same bytes into the screen models of a terminal with and without a
// deferred wrap.
class Consoles {
 public:
  Consoles(int width, int height, int windowRows)
      : width(width),
        legacy(width, height, 0, windowRows, 0, 0),
        deferred(width, true),
        immediate(width, false),
        out(*this),
        err(*this) {}

  class Stream : public stream::Writer {
   public:
    explicit Stream(Consoles& c) : c_(c), translator_(c.legacy) {}
    error::Error Write(std::string_view data) override {
      c_.deferred.Feed(data);
      c_.immediate.Feed(data);
      translator_.Write(data);
      return {};
    }

   private:
    Consoles& c_;
    platform::console::AnsiTranslator translator_;
  };

  // Where the cursor stands on each of the three, in rows since the first row written.
  std::string Cursors() const {
    return "legacy " + at(legacy.y() + legacy.scrolled(), legacy.x()) + " deferred " +
           at(deferred.row(), deferred.col()) + " immediate " + at(immediate.row(), immediate.col());
  }
  static std::string at(int row, int col) {
    std::string s = "(";
    s += std::to_string(row);
    s += ',';
    s += std::to_string(col);
    return s + ')';
  }

  const int width;
  ScreenBuffer legacy;
  testsupport::VtScreen deferred;
  testsupport::VtScreen immediate;
  Stream out;
  Stream err;
};

// Key presses one at a time; before each it checks that the three screens put the cursor in
// the same place, where the user sees it blink while the editor waits for the key.
class Keys : public stream::Reader {
 public:
  Keys(std::string keys, Consoles& c) : keys_(std::move(keys)), c_(c) {}
  error::Result<size_t> Read(char* buf, size_t n) override {
    std::string cursors = c_.Cursors();
    EXPECT_EQ(cursors, same(c_.legacy.y() + c_.legacy.scrolled(), c_.legacy.x()))
        << "before key " << pos_ << " of " << testing::PrintToString(keys_);
    if (pos_ >= keys_.size() || n == 0) return size_t{0};
    buf[0] = keys_[pos_++];
    return size_t{1};
  }
  static std::string same(int row, int col) {
    std::string a = Consoles::at(row, col);
    return "legacy " + a + " deferred " + a + " immediate " + a;
  }

 private:
  std::string keys_;
  size_t pos_ = 0;
  Consoles& c_;
};

class Columns : public lineedit::Terminal {
 public:
  explicit Columns(int cols) : cols_(cols) {}
  int Width() override { return cols_; }

 private:
  int cols_;
};

// A question as the prompts ask it: the editor draws on the error stream, with the history
// holding the default alone.
std::string ask(Consoles& c, const std::string& question, const std::string& prefill, const std::string& keys) {
  Keys in(keys, c);
  Columns term(c.width);
  lineedit::Editor ed({.prompt = question,
                       .input = &in,
                       .output = &c.err,
                       .term = &term,
                       .historyLimit = 2,
                       .disableAutoSaveHistory = true});
  ed.SaveHistory(prefill);
  auto line = ed.Readline(prefill);
  return line ? *line : line.error().Text();
}

// Bars as the installation draws them: on standard output, one cell narrower than the buffer.
void extract(Consoles& c, const std::string& prefix, int64_t size) {
  progress::Bar bar(size, c.out, c.width - 1);
  bar.SetPrefix(prefix);
  bar.Start();
  bar.Add(size / 3);
  bar.Add(size - size / 3);
  bar.Finish();
}

TEST(AnsiTranslator, LineEditorAndProgressBarsLookAsOnATerminal) {
  struct Case {
    const char* name;
    int width, height, windowRows;
    int earlier;  // rows of output before, to bring the session to the buffer's end
    std::function<void(Consoles&)> run;
  };
  const Case cases[] = {
      {"an answer edited over three rows", 20, 4, 3, 0,
       [](Consoles& c) {
         ASSERT_FALSE(c.out.Write("zendrel installer\n\n"));
         // type to three rows, insert near the start, take a word back, delete across a row's end
         EXPECT_EQ(ask(c, "Directory [C:\\zendrel]: ", "C:\\zendrel", " agent bin\x01\x06\x06\x06Q\x05\x17\x02\x02\x08\x08\r"),
                   "C:\\Qzendrel agt ");
       }},
      {"the default again after an edit", 20, 5, 3, 4,
       [](Consoles& c) {
         // three rows, then one again
         EXPECT_EQ(ask(c, "R\xc3\xa9pertoire: ", "C:\\zd", "\x15" "D:\\a\\very\\long\\path\\to\\it\x10\r"), "C:\\zd");
       }},
      {"lines that end at the right edge", 20, 5, 3, 3,
       [](Consoles& c) {
         EXPECT_EQ(ask(c, "> ", "", "abcdefghijklmnopqr\x02\x06\r"), "abcdefghijklmnopqr");
         EXPECT_EQ(ask(c, "> ", "abcdefghijklmnopqrstuvwxyz0123456789", "\x08\x08\x08\x08" "89\x01\x03"),
                   "Interrupt");
         EXPECT_EQ(ask(c, "Token: ", "", "abcdefghijklm\x04\x08\x15\x04"), "EOF");
       }},
      {"a refused answer and the question again", 24, 6, 4, 2,
       [](Consoles& c) {
         Keys in("maybe\r\x10y\r", c);
         Columns term(c.width);
         lineedit::Editor ed({.prompt = "Overwrite it? [y/N] ", .input = &in, .output = &c.err, .term = &term,
                              .historyLimit = -1});
         EXPECT_EQ(ed.Readline().value_or("failed"), "maybe");
         ed.Clean();
         ASSERT_FALSE(c.out.Write("  | Please input 'y' or 'n' or press Ctrl-C to cancel.\n"));
         EXPECT_EQ(ed.Readline().value_or("failed"), "y");
       }},
      {"the bars of three archives", 60, 5, 3, 1,
       [](Consoles& c) {
         ASSERT_FALSE(c.out.Write("Extracting files ...\n"));
         extract(c, "  zendrel.tar.gz", 64159702);
         extract(c, "  skeleton.tar.gz", 40960);
         extract(c, "  initial.tar.gz", 505);
         ASSERT_FALSE(c.out.Write("\n"));
       }},
      {"a bar on a console too narrow for it", 24, 5, 3, 4,
       [](Consoles& c) { extract(c, "  s.tgz", 505); }},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    Consoles c(cs.width, cs.height, cs.windowRows);
    for (int i = 0; i < cs.earlier; ++i) ASSERT_FALSE(c.out.Write("earlier " + std::to_string(i) + "\n"));
    cs.run(c);
    // Rows scrolled off the top of the buffer are gone from it, not from the screen models.
    std::vector<std::string> want = c.deferred.Rows();
    want.erase(want.begin(), want.begin() + std::min<size_t>(want.size(), c.legacy.scrolled()));
    EXPECT_EQ(c.legacy.Rows(), want) << c.deferred.Text();
    EXPECT_EQ(c.immediate.Rows(), c.deferred.Rows()) << c.immediate.Text();
    EXPECT_EQ(c.Cursors(), Keys::same(c.legacy.y() + c.legacy.scrolled(), c.legacy.x()));
    EXPECT_EQ(c.legacy.bells, c.deferred.bells());
    EXPECT_EQ(c.legacy.problems, "");
    EXPECT_EQ(c.deferred.problems(), "");
    EXPECT_GT(c.legacy.scrolled(), 0) << "the buffer's end was never reached";
  }
}

}  // namespace
