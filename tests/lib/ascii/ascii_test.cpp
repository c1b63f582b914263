#include "ascii/ascii.h"

#include <gtest/gtest.h>

namespace {

// The bytes beside the letters and the bytes of UTF-8 that differ from a letter's fold by 0x20
// must stay as they are.
TEST(Ascii, LowerFoldsOnlyTheLettersAToZ) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"C:\\Program Files\\ZENDREL.BAT", "c:\\program files\\zendrel.bat"},
      {"@AZ[`az{", "@az[`az{"},
      {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // ÉTÉ: only the T folds
      {"\xC4\xD6\xDC", "\xC4\xD6\xDC"},             // Latin-1 capitals are no ASCII
      {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ascii::Lower(in), want) << in;
}

TEST(Ascii, EqualFoldIgnoresOnlyTheCaseOfAsciiLetters) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"Zendrel", "zENDREL", true},
      {"C:\\Windows", "c:\\WINDOWS", true},
      {"zendrel", "zendrel ", false},
      {"a", "", false},
      {"@", "`", false},                   // 0x40 and 0x60 are no letters
      {"[", "{", false},
      {"\xC3\x89", "\xC3\xA9", false},     // É and é in UTF-8
      {"k", "\xE2\x84\xAA", false},        // Kelvin sign
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii::EqualFold(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ascii::EqualFold(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
