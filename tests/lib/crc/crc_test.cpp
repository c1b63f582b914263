#include "crc/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytes(size_t n) {
  std::vector<unsigned char> v(n);
  uint32_t x = 2463534242u;
  for (unsigned char& c : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<unsigned char>(x);
  }
  return v;
}

TEST(Crc, KnownValues) {
  const char* check = "123456789";
  EXPECT_EQ(crc::Update(0, check, std::strlen(check)), 0xcbf43926u);
  const std::string zeros(4096, '\0');
  EXPECT_EQ(crc::Update(0, zeros.data(), zeros.size()), crc::UpdateTables(0, zeros.data(), zeros.size()));
  EXPECT_EQ(crc::Update(0, nullptr, 0), 0u);
}

// Lengths around the 16- and 64-byte steps of the folding, at aligned and unaligned starts,
// against the table method; each also continued from a CRC that is not 0.
TEST(Crc, AgreesWithTheTables) {
  const std::vector<unsigned char> data = bytes(70000);
  for (size_t n : {1, 15, 16, 17, 63, 64, 65, 79, 80, 81, 127, 128, 129, 143, 192, 255, 256, 1000, 4096, 65536, 69990}) {
    for (size_t off : {0, 1, 3, 8}) {
      const unsigned char* p = data.data() + off;
      EXPECT_EQ(crc::Update(0, p, n), crc::UpdateTables(0, p, n)) << n << " at " << off;
      EXPECT_EQ(crc::Update(0xdeadbeef, p, n), crc::UpdateTables(0xdeadbeef, p, n)) << n << " at " << off;
    }
  }
}

TEST(Crc, PiecesGiveTheWhole) {
  const std::vector<unsigned char> data = bytes(10000);
  const uint32_t whole = crc::UpdateTables(0, data.data(), data.size());
  for (size_t cut : {1, 64, 100, 4999, 9936}) {
    uint32_t c = crc::Update(0, data.data(), cut);
    c = crc::Update(c, data.data() + cut, data.size() - cut);
    EXPECT_EQ(c, whole) << cut;
  }
}

}  // namespace
