/*
 * Pins down which characters count as printable and how UTF-8 is read, written and measured. Most
 * tests walk a table of inputs and expected results, while the Latin-1 test compares a whole range
 * with a formula. The expectations build on each other: a malformed byte decodes as U+FFFD, which
 * is printable and one UTF-16 unit long, so a change to decoding shows in the later tests too.
 */
#include "unicode/unicode.h"

#include <gtest/gtest.h>

namespace {

TEST(Unicode, PrintableWithinLatin1IsExactlyTheThreeRanges) {
  for (char32_t r = 0; r < 256; ++r) {
    // The gaps matter as much as the ranges: 0x7F to 0xA0 leaves out DEL, the C1 controls and the
    // no-break space, and 0xAD is the soft hyphen.
    bool want = (r >= 0x20 && r <= 0x7E) || (r >= 0xA1 && r <= 0xAC) || (r >= 0xAE && r <= 0xFF);
    EXPECT_EQ(unicode::IsPrint(r), want) << std::hex << static_cast<uint32_t>(r);
  }
}

TEST(Unicode, CategoriesBeyondLatin1) {
  struct Case {
    char32_t r;
    bool printable;
  } cases[] = {
      {0x0301, true},    // combining mark
      {0x0660, true},    // Arabic-Indic digit
      {0x20AC, true},    // euro sign
      {0x1F600, true},   // emoji (symbol)
      {0x4E2D, true},    // CJK ideograph inside a First/Last range
      {0xAC00, true},    // Hangul syllable inside a First/Last range
      {0xFFFD, true},    // replacement character
      {0x0378, false},   // unassigned
      {0x2000, false},   // en quad, a space
      {0x2028, false},   // line separator
      {0x2029, false},   // paragraph separator
      {0x200B, false},   // zero width space, a format character
      {0xFEFF, false},   // byte order mark
      {0xD800, false},   // surrogate
      {0xE000, false},   // private use
      {0x10FFFF, false}, // noncharacter
  };
  for (const auto& c : cases) EXPECT_EQ(unicode::IsPrint(c.r), c.printable) << std::hex << static_cast<uint32_t>(c.r);
}

TEST(Unicode, DecodeRefusesMalformedSequencesOneByteAtATime) {
  struct Case {
    std::string in;
    char32_t r;
    size_t size;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xEF\xBF\xBD", 0xFFFD, 3},
      {"\xC0\x80", unicode::kReplacement, 1},          // overlong
      {"\xED\xA0\x80", unicode::kReplacement, 1},      // surrogate
      {"\xF4\x90\x80\x80", unicode::kReplacement, 1},  // above U+10FFFF
      {"\xE2\x82", unicode::kReplacement, 1},          // cut short
      {"\x80", unicode::kReplacement, 1},              // lone continuation
      {"\xFF", unicode::kReplacement, 1},
  };
  for (const auto& c : cases) {
    // Zero is no row's expected size, so a Decode that leaves the size unset fails. The size is
    // also all that tells a real U+FFFD in the input (3) from a refused byte (1).
    size_t n = 0;
    EXPECT_EQ(unicode::Decode(c.in, &n), c.r) << c.in;
    EXPECT_EQ(n, c.size) << c.in;
  }
}

// Zero means the byte cannot start a sequence. C0 and C1 could only begin overlong forms, and F5
// upwards would pass U+10FFFF.
TEST(Unicode, SequenceLengthFromTheLeadByte) {
  struct Case {
    unsigned char lead;
    size_t n;
  } cases[] = {
      {0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 0}, {0xC1, 0}, {0xC2, 2}, {0xDF, 2},
      {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 0}, {0xFF, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode::SequenceLength(c.lead), c.n) << std::hex << int{c.lead};
    EXPECT_EQ(unicode::IsContinuation(c.lead), c.lead >= 0x80 && c.lead <= 0xBF) << std::hex << int{c.lead};
  }
}

TEST(Unicode, TextIsPrintableWhenEveryCharacterIs) {
  EXPECT_TRUE(unicode::IsPrintable(""));
  EXPECT_TRUE(unicode::IsPrintable("C:\\Program Files\\Zürich *"));
  EXPECT_TRUE(unicode::IsPrintable("\xFF\xFE"));  // invalid bytes count as U+FFFD
  EXPECT_FALSE(unicode::IsPrintable("a\tb"));
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
  EXPECT_FALSE(unicode::IsPrintable("a\xC2\xA0" "b"));  // no-break space
  EXPECT_FALSE(unicode::IsPrintable("soft\xC2\xADhyphen"));
  EXPECT_FALSE(unicode::IsPrintable("\xC2\x85"));  // NEL, a C1 control
}

TEST(Unicode, AppendUtf8RoundTrips) {
  for (char32_t r : {char32_t{0x41}, char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600}}) {
    std::string s;
    unicode::AppendUtf8(s, r);
    size_t n = 0;
    EXPECT_EQ(unicode::Decode(s, &n), r);
    // Equal sizes show that nothing was appended beyond the one character.
    EXPECT_EQ(n, s.size());
  }
}

}  // namespace

// A cut sequence counts one unit for each invalid byte, so F0 9F gives 2, just as the whole
// four-byte emoji does through its surrogate pair.
TEST(Unicode, Utf16LengthCountsSurrogatePairsAndInvalidBytes) {
  const struct {
    std::string_view text;
    size_t units;
  } cases[] = {
      {"", 0}, {"abc", 3}, {"\xC3\xA9", 1}, {"\xE2\x82\xAC", 1}, {"\xF0\x9F\x98\x80", 2}, {"\xF0\x9F", 2}, {"\xFF", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode::Utf16Length(c.text), c.units) << c.text;
}
