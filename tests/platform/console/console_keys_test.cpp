#include "platform/console_keys.h"

#include <gtest/gtest.h>

namespace {

using platform::console::KeyMapper;
using platform::console::KeyRecord;

constexpr uint32_t kLeftCtrl = 0x0008;
constexpr uint32_t kShift = 0x0010;

KeyRecord down(uint16_t vk, char16_t ch, uint32_t state = 0) { return KeyRecord{true, vk, ch, state}; }

TEST(ConsoleKeys, RecordsBecomeTheBytesOfOneKeyPress) {
  struct Case {
    const char* what;
    KeyRecord rec;
    std::string bytes;
  } cases[] = {
      {"letter", down('A', u'a'), "a"},
      {"shifted letter", down('A', u'A', kShift), "A"},
      {"enter", down(0x0D, u'\r'), "\r"},
      {"tab", down(0x09, u'\t'), "\t"},
      {"backspace", down(0x08, 8), "\x08"},
      {"escape", down(0x1B, 27), "\x1b"},
      {"ctrl+c", down('C', 3, kLeftCtrl), "\x03"},
      {"left", down(0x25, 0), "\x02"},
      {"right", down(0x27, 0), "\x06"},
      {"up", down(0x26, 0), "\x10"},
      {"down", down(0x28, 0), "\x0e"},
      {"alt+x", down('X', u'x', platform::console::kLeftAltPressed), "\x1bx"},
      {"right alt+x", down('X', u'x', platform::console::kRightAltPressed), "\x1bx"},
      {"alt+backspace", down(0x08, 8, platform::console::kLeftAltPressed), "\x1b\x7f"},
      {"altgr+8 gives [", down('8', u'[', platform::console::kRightAltPressed | kLeftCtrl), "["},
      {"altgr+e gives euro", down('E', u'\u20ac', platform::console::kRightAltPressed | kLeftCtrl), "\xE2\x82\xAC"},
      {"ctrl+alt+backspace", down(0x08, 8, platform::console::kLeftAltPressed | kLeftCtrl), "\x1b\x7f"},
      {"e acute", down(0, u'\u00e9'), "\xC3\xA9"},
      {"euro", down(0, u'\u20ac'), "\xE2\x82\xAC"},
      {"release", KeyRecord{false, 'A', u'a', 0}, ""},
      {"shift alone", down(0x10, 0, kShift), ""},
      {"ctrl alone", down(0x11, 0, kLeftCtrl), ""},
      {"f1", down(0x70, 0), ""},
      {"home", down(0x24, 0), ""},
      {"delete", down(0x2E, 0), ""},
  };
  for (const auto& c : cases) {
    KeyMapper m;
    EXPECT_EQ(m.Map(c.rec), c.bytes) << c.what;
  }
}

TEST(ConsoleKeys, SurrogatePairIsOneCharacter) {
  KeyMapper m;
  EXPECT_EQ(m.Map(down(0, 0xD83D)), "");
  EXPECT_EQ(m.Map(down(0, 0xDE00)), "\xF0\x9F\x98\x80");  // U+1F600
  // A low half without its high half gives nothing; the mapper is not left waiting.
  EXPECT_EQ(m.Map(down(0, 0xDE00)), "");
  EXPECT_EQ(m.Map(down('A', u'a')), "a");
}

TEST(ConsoleKeys, TerminalArrowSequencesBecomeControlCodes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\x1b[A", "\x10"},
      {"\x1b[B", "\x0e"},
      {"\x1b[C", "\x06"},
      {"\x1b[D", "\x02"},
      {"\x1bOA", "\x10"},
      {"\x1bOD", "\x02"},
      {"\x1b[1;5C", "\x06"},
      {"\x1b[3~", ""},   // delete
      {"\x1bOP", ""},    // F1
      {"\x1b", "\x1b"},  // escape alone
      {"\x1bx", "\x1bx"},
      {"abc", "abc"},
      {"\x03", "\x03"},
      {"a\x1b[Db", "a\x02" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::console::MapTerminalBytes(c.in), c.out);
}

}  // namespace
