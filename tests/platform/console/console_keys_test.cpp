#include "platform/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

KeyRecord up(uint16_t vk, char16_t ch, uint32_t state = 0) { return KeyRecord{false, vk, ch, state}; }

// What conhost records for a character composed while Alt is held: Alt down, the numpad digits
// down and up without a character, then Alt up carrying the character (microsoft/terminal
// issues 3323 and 9052 give these shapes; Microsoft's KEY_EVENT_RECORD reference gives the state
// bits). A paste of a character that the keyboard layout lacks is synthesised the same way,
// each UTF-16 unit in a sequence of its own. The release of Alt is the one release that types.
TEST(ConsoleKeys, AltReleaseCarryingACharacterTypesIt) {
  constexpr uint16_t kVkNumpad0 = 0x60;
  constexpr uint32_t kNumLock = 0x0020;
  constexpr uint32_t kAlt = platform::console::kLeftAltPressed;
  auto composed = [&](std::u16string digits, char16_t ch) {
    std::vector<KeyRecord> recs = {down(platform::console::kVkMenu, 0, kAlt | kNumLock)};
    for (char16_t d : digits) {
      uint16_t vk = static_cast<uint16_t>(kVkNumpad0 + (d - u'0'));
      recs.push_back(down(vk, 0, kAlt | kNumLock));
      recs.push_back(up(vk, 0, kAlt | kNumLock));
    }
    recs.push_back(up(platform::console::kVkMenu, ch, kNumLock));
    return recs;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<KeyRecord>> sequences;
    std::string bytes;
  } cases[] = {
      {"alt+0233 types e acute", {composed(u"0233", u'\u00e9')}, "\xC3\xA9"},
      {"alt+65 types A", {composed(u"65", u'A')}, "A"},
      // The state on the release may still show Alt: the character comes without an escape.
      {"alt still set on the release",
       {{down(platform::console::kVkMenu, 0, kAlt), up(platform::console::kVkMenu, u'z', kAlt)}},
       "z"},
      {"pasted C:\\zt\u00e9 \u65e5\u672c",
       {{down('C', u'C', 0x10), up('C', u'C', 0x10)},
        {down(0xBA, u':', 0x10), up(0xBA, u':', 0x10)},
        {down(0xDC, u'\\'), up(0xDC, u'\\')},
        {down('Z', u'z'), up('Z', u'z')},
        {down('T', u't'), up('T', u't')},
        composed(u"0233", u'\u00e9'),
        {down(0x20, u' '), up(0x20, u' ')},
        composed(u"26085", u'\u65e5'),
        composed(u"26412", u'\u672c')},
       "C:\\zt\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"pasted U+1F600 in two halves", {composed(u"55357", 0xD83D), composed(u"56832", 0xDE00)}, "\xF0\x9F\x98\x80"},
      // Alt+x types an escape and x on the key's press; its releases give nothing.
      {"alt+x",
       {{down(platform::console::kVkMenu, 0, kAlt), down('X', u'x', kAlt), up('X', u'x', kAlt),
         up(platform::console::kVkMenu, 0)}},
       "\x1bx"},
      {"other releases with a character", {{up('A', u'a'), up(0x0D, u'\r'), up(0x60, u'0', kAlt)}}, ""},
  };
  for (const auto& c : cases) {
    KeyMapper m;
    std::string got;
    for (const auto& seq : c.sequences) {
      for (const KeyRecord& r : seq) got += m.Map(r);
    }
    EXPECT_EQ(got, c.bytes) << c.what;
  }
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
