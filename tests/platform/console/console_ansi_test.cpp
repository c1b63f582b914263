#include "platform/console_ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::console::ScreenInfo;

// A console of 80 columns whose window shows buffer rows 100 to 124, cursor at column 10 of row
// 110; it notes every call in a line of its own and follows the cursor and attributes it is set to.
class RecordingConsole : public platform::console::LegacyConsole {
 public:
  RecordingConsole() {
    info_.width = 80;
    info_.height = 300;
    info_.cursorX = 10;
    info_.cursorY = 110;
    info_.windowTop = 100;
    info_.windowBottom = 124;
    info_.attributes = 0x07;
  }
  ScreenInfo Info() override { return info_; }
  void Text(std::string_view utf8) override { calls.push_back("text " + std::string(utf8)); }
  void SetCursor(int x, int y) override {
    info_.cursorX = x;
    info_.cursorY = y;
    calls.push_back("cursor " + std::to_string(x) + "," + std::to_string(y));
  }
  void Fill(int x, int y, int count, uint16_t attributes) override {
    calls.push_back("fill " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(count) + " " +
                    hex(attributes));
  }
  void SetAttributes(uint16_t attributes) override {
    info_.attributes = attributes;
    calls.push_back("attr " + hex(attributes));
  }
  std::vector<std::string> calls;

 private:
  static std::string hex(uint16_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02x", v);
    return b;
  }
  ScreenInfo info_;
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
       {"cursor 10,108", "text \r", "fill 10,108 1350 07", "text > abc\r", "cursor 15,108"}},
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
      {{"x\x1b[", "", "A"}, {"text x", "cursor 10,109"}},
      // what no legacy console can show is dropped, not printed
      {{"a\x1b[?25lb\x1b[?25h"}, {"text a", "text b"}},
      {{"a\x1b[5Sb\x1b" "7c"}, {"text a", "text bc"}},
      {{"a\x1b[1 qb"}, {"text a", "text b"}},
      {{"a\x1b[1\nb"}, {"text a\nb"}},
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    platform::console::AnsiTranslator t(console);
    for (const auto& w : c.writes) t.Write(w);
    EXPECT_EQ(console.calls, c.calls) << testing::PrintToString(c.writes);
  }
}

}  // namespace
