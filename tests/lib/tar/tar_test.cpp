/*
 * Builds tar and gzip data in memory and checks what tar::Reader and tar::GzipReader make of it,
 * including the exact error texts for damaged input. The helpers readAll and gunzip drain a reader
 * and return what was delivered before an error, so the tests can check both the data and the
 * failure. The source is often given a small chunk size to exercise input that arrives in pieces.
 * Two tests look at how far a reader goes, once past the tar end marker and once into the gzip
 * trailer.
 */
#include "tar/tar.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "support/tar_writer.h"

namespace tarwriter = testsupport::tarwriter;

namespace {

using tarwriter::Builder;
using tarwriter::Entry;
using tarwriter::Gzip;

// A copy of the header fields the tests compare, with the entry's data gathered from repeated
// reads.
struct Got {
  unsigned char type;
  std::string name, linkname;
  int64_t mode;
  std::string data;
};

// Every entry of the archive with its data; the error text of a failure, if one ends the read.
std::vector<Got> readAll(const std::string& archive, std::string* err = nullptr, size_t chunk = SIZE_MAX) {
  stream::StringReader src(archive, chunk);
  tar::Reader r(src);
  std::vector<Got> out;
  for (;;) {
    auto h = r.Next();
    if (!h) {
      if (err) *err = h.error().Text();
      return out;
    }
    // A successful Next with a null header marks the end of the archive; err is left untouched
    // then, so callers pass in an empty string.
    if (*h == nullptr) return out;
    Got g{(*h)->typeflag, (*h)->name, (*h)->linkname, (*h)->mode, ""};
    char buf[100];
    for (;;) {
      auto n = r.Read(buf, sizeof buf);
      if (!n) {
        if (err) *err = n.error().Text();
        // An entry whose data breaks off is still returned with what was read, so it counts in the
        // sizes the tests expect.
        out.push_back(g);
        return out;
      }
      if (*n == 0) break;
      g.data.append(buf, *n);
    }
    out.push_back(g);
  }
}

// Returns the bytes decompressed before a failure and puts its text in err, which must not be null
// here, unlike in readAll. On success err keeps its old value.
std::string gunzip(const std::string& gz, std::string* err, size_t chunk = SIZE_MAX, size_t readSize = 1000) {
  stream::StringReader src(gz, chunk);
  auto r = tar::GzipReader::New(src);
  if (!r) {
    *err = r.error().Text();
    return "";
  }
  std::string out;
  std::string buffer(readSize, '\0');
  char* buf = buffer.data();
  for (;;) {
    auto n = (*r)->Read(buf, readSize);
    if (!n) {
      *err = n.error().Text();
      return out;
    }
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

TEST(TarReader, HeadersNamesAndData) {
  // Longer than the 100-byte name field of a tar header, as is longLink, so the values cannot be
  // stored there whole.
  const std::string longName = std::string(120, 'n') + "/" + std::string(12, 'f');  // 133 bytes
  const std::string longLink = std::string(110, 'l');
  Entry ustar;
  ustar.ustar = true;
  ustar.prefix = "deep/prefix";
  ustar.name = "name.txt";
  ustar.data = "ustar data";
  ustar.mode = 0755;
  Entry longs;
  longs.type = '1';
  longs.name = longName;
  longs.linkname = longLink;
  Entry big;
  big.name = "b256";
  big.data = std::string(1500, 'z');
  big.base256 = true;
  Entry oldDir, oldFile;
  // Old archives leave the type byte zero. The reader is expected to report '5' for a name ending
  // in a slash and '0' otherwise.
  oldDir.type = 0;
  oldDir.name = "old/";
  oldFile.type = 0;
  oldFile.name = "old/file";
  oldFile.data = "x";
  Entry global;
  global.type = 'g';
  global.name = "pax_global_header";
  global.data = tarwriter::PaxRecord("comment", "c");
  Entry pax;
  // An 'x' header describes the entry that follows it, here sym, whose own short name and target
  // must lose to these records.
  pax.type = 'x';
  pax.name = "PaxHeaders/x";
  pax.data = tarwriter::PaxRecord("path", "pax/long/path") + tarwriter::PaxRecord("linkpath", "target");
  Entry sym;
  sym.type = '2';
  sym.name = "short";
  sym.linkname = "short-target";
  sym.mode = 0777;

  Builder b;
  b.File("gnu.txt", std::string(700, 'a'), 0666).Add(ustar).Add(longs).Add(big).Add(oldDir).Add(oldFile)
      .Add(global).Add(pax).Add(sym).Dir("./etc/", 0777).End();
  std::string err;
  // 37 does not divide the 512-byte block size, so pieces of the source do not line up with
  // headers.
  auto got = readAll(b.str(), &err, 37);
  ASSERT_EQ(err, "");
  // Ten entries go in and nine come out: the 'x' header is absorbed into its successor, while the
  // 'g' header is returned like an ordinary entry.
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[0].name, "gnu.txt");
  EXPECT_EQ(got[0].type, '0');
  EXPECT_EQ(got[0].mode, 0666);
  EXPECT_EQ(got[0].data, std::string(700, 'a'));
  EXPECT_EQ(got[1].name, "deep/prefix/name.txt");
  EXPECT_EQ(got[1].mode, 0755);
  EXPECT_EQ(got[1].data, "ustar data");
  EXPECT_EQ(got[2].name, longName);
  EXPECT_EQ(got[2].linkname, longLink);
  EXPECT_EQ(got[2].type, '1');
  EXPECT_EQ(got[3].data, std::string(1500, 'z'));
  EXPECT_EQ(got[4].type, '5');
  EXPECT_EQ(got[5].type, '0');
  EXPECT_EQ(got[5].data, "x");
  EXPECT_EQ(got[6].type, 'g');
  EXPECT_EQ(got[6].data, global.data);
  EXPECT_EQ(got[7].name, "pax/long/path");
  EXPECT_EQ(got[7].linkname, "target");
  EXPECT_EQ(got[7].type, '2');
  // Also shows that the path record applied to one entry only.
  EXPECT_EQ(got[8].name, "./etc/");
  EXPECT_EQ(got[8].mode, 0777);
}

TEST(TarReader, PaxSizeGovernsTheData) {
  Entry pax;
  pax.type = 'x';
  pax.name = "x";
  pax.data = tarwriter::PaxRecord("size", "3");
  Entry f;
  f.name = "f";
  f.data = "abc";
  // The header claims no data while the record says 3 bytes. Were the header believed, the block
  // holding "abc" would be parsed as the next header, so finding "next" proves the reader stayed
  // aligned.
  f.size = 0;
  auto got = readAll(Builder().Add(pax).Add(f).File("next", "n").End().str());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data, "abc");
  EXPECT_EQ(got[1].name, "next");
}

TEST(TarReader, UnreadDataIsReadPast) {
  Builder b;
  b.File("a", std::string(1000, 'a')).File("b", std::string(513, 'b')).File("c", "c").End();
  stream::StringReader src(b.str(), 100);
  tar::Reader r(src);
  auto h = r.Next();
  ASSERT_TRUE(h && *h);
  char buf[10];
  ASSERT_TRUE(r.Read(buf, sizeof buf));  // part of a's data only
  // Next has to pass over what is left of "a": up to 990 data bytes plus 24 bytes of padding to
  // the 1024 boundary. The 513 bytes of "b" need 511 bytes of padding.
  h = r.Next();
  ASSERT_TRUE(h && *h);
  EXPECT_EQ((*h)->name, "b");
  h = r.Next();
  ASSERT_TRUE(h && *h);
  EXPECT_EQ((*h)->name, "c");
  auto n = r.Read(buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "c");
  h = r.Next();
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, nullptr);
}

TEST(TarReader, EndOfArchive) {
  // No end marker is written: this is one header block and one data block, 1024 bytes. The cases
  // below append to it or cut it.
  const std::string one = Builder().File("a", "data").str();
  std::string badSum = tarwriter::HeaderBlock(Entry{.name = "b"});
  // Changes one bit of the name while the stored checksum stays as it was.
  badSum[0] ^= 1;
  struct Case {
    const char* what;
    std::string archive;
    size_t entries;
    std::string err;
  };
  // A missing end marker is accepted at a block boundary, and so is a single zero block, but a
  // partly present block is an error. With 700 zeros the second block has only 188 bytes. The cut
  // at 512 + 100 keeps the four data bytes and loses most of the padding, which still fails.
  const std::vector<Case> cases = {
      {"stream ends at a header boundary", one, 1, ""},
      {"zero block then the end", one + std::string(512, '\0'), 1, ""},
      {"two zero blocks then garbage", one + std::string(1024, '\0') + "garbage", 1, ""},
      {"empty archive", std::string(1024, '\0'), 0, ""},
      {"zero block then a header", one + std::string(512, '\0') + Builder().File("b", "x").str(), 1,
       "tar: invalid header after a zero block"},
      {"bad checksum", one + badSum, 1, "tar: invalid header checksum"},
      {"end inside a header", one + std::string(100, 'x'), 1, "tar: unexpected end of archive"},
      {"end inside a zero block", one + std::string(700, '\0'), 1, "tar: unexpected end of archive"},
      {"end inside the data", one.substr(0, 512 + 2), 1, "tar: unexpected end of archive"},
      {"end inside the padding", one.substr(0, 512 + 100), 1, "tar: unexpected end of archive"},
  };
  for (const Case& c : cases) {
    std::string err;
    auto got = readAll(c.archive, &err);
    EXPECT_EQ(got.size(), c.entries) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
  }
}

TEST(TarReader, NothingAfterTheEndMarkerIsRead) {
  const std::string archive = Builder().File("a", "x").End().str();
  // The source would fail if read to its end, and the extra text would show in Consumed().
  stream::StringReader src(archive + "never read", SIZE_MAX, /*failAtEnd=*/true);
  tar::Reader r(src);
  ASSERT_TRUE(r.Next());
  auto h = r.Next();
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, nullptr);
  EXPECT_EQ(src.Consumed(), archive.size());
  // Asking again after the end gives the end again.
  h = r.Next();
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, nullptr);
}

TEST(Gzip, Decompresses) {
  std::string data;
  // Varied numbers keep the text from collapsing into a few repeated matches.
  for (int i = 0; i < 20000; i++) data += std::to_string(i * 7919 % 10007) + ",";
  std::string err;
  EXPECT_EQ(gunzip(Gzip(data), &err, 3), data);
  EXPECT_EQ(err, "");
  // Two members in a row read as one stream.
  EXPECT_EQ(gunzip(Gzip("first ") + Gzip("second"), &err), "first second");
  EXPECT_EQ(err, "");
}

TEST(Gzip, OptionalHeaderFields) {
  std::string gz = Gzip("payload");
  std::string head = gz.substr(0, 10);
  head[3] = 4 | 8 | 16 | 2;  // FEXTRA, FNAME, FCOMMENT, FHCRC
  // The extra field starts with its length as two bytes, low byte first. Lengths are passed to the
  // string constructors because the literals contain zero bytes, where a plain conversion would
  // stop.
  head += std::string("\x03\x00" "abc", 5) + std::string("name\0", 5) + std::string("comment\0", 8);
  // The header checksum is the low 16 bits of the CRC-32 over the header bytes before it, stored
  // low byte first.
  uLong c = crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
  std::string good = head + static_cast<char>(c & 0xff) + static_cast<char>((c >> 8) & 0xff) + gz.substr(10);
  std::string err;
  EXPECT_EQ(gunzip(good, &err, 1), "payload");
  EXPECT_EQ(err, "");
  std::string bad = good;
  // Hits the first of the two checksum bytes.
  bad[head.size()] ^= 1;
  gunzip(bad, &err);
  EXPECT_EQ(err, "gzip: invalid header");
}

TEST(Gzip, Failures) {
  const std::string gz = Gzip(std::string(5000, 'q'));
  std::string badCrc = gz;
  // The last eight bytes of a member are the CRC-32 and then the length, four bytes each. This
  // flips a bit in the first CRC byte, the next change one in the last length byte.
  badCrc[gz.size() - 8] ^= 1;
  std::string badLen = gz;
  badLen[gz.size() - 1] ^= 1;
  std::string badData = gz;
  // The first byte after the 10-byte header starts the compressed data; its low three bits, all
  // set, announce a block of the reserved type 3.
  badData[10] = static_cast<char>(0xff);
  struct Case {
    const char* what;
    std::string input;
    std::string err;
  };
  // Cutting 12 bytes removes the trailer and the last 4 bytes of compressed data, cutting 3 ends
  // inside the trailer. After a complete member anything further must be another member.
  const std::vector<Case> cases = {
      {"empty", "", "gzip: unexpected end of stream"},
      {"not gzip", "PK\x03\x04 zip data", "gzip: invalid header"},
      {"truncated header", gz.substr(0, 6), "gzip: unexpected end of stream"},
      {"truncated data", gz.substr(0, gz.size() - 12), "gzip: unexpected end of stream"},
      {"truncated trailer", gz.substr(0, gz.size() - 3), "gzip: unexpected end of stream"},
      {"bad crc", badCrc, "gzip: checksum error"},
      {"bad length", badLen, "gzip: checksum error"},
      {"garbage after the member", gz + "junk that is no gzip member", "gzip: invalid header"},
  };
  for (const Case& c : cases) {
    std::string err;
    gunzip(c.input, &err);
    EXPECT_EQ(err, c.err) << c.what;
  }
  std::string err;
  gunzip(badData, &err);
  // Only the prefix is fixed here, not the wording of the failure.
  EXPECT_EQ(err.rfind("gzip: ", 0), 0u) << err;
}

TEST(Gzip, DamagedDataFailsAfterTheBytesBeforeIt) {
  // Sizes that end inside a read, at its end, and beyond the reader's look-ahead.
  for (size_t size : {1500, 2000, 300000, 700001}) {
    std::string data;
    for (size_t i = 0; data.size() < size; i++) data += std::to_string(i * 7919 % 10007) + ",";
    // The last number may overshoot, so the text is cut to the exact size.
    data.resize(size);
    for (size_t chunk : {size_t{7}, SIZE_MAX}) {
      // Small reads come through the reader's buffer, large ones are decompressed in place.
      for (size_t readSize : {size_t{1000}, size_t{100000}}) {
        std::string err;
        // gunzip returns what arrived before the error, so equality means that no good byte was
        // lost to the failure.
        EXPECT_EQ(gunzip(tarwriter::GzipThenBadBlock(data), &err, chunk, readSize), data)
            << size << " " << chunk << " " << readSize;
        EXPECT_EQ(err, "gzip: invalid block type") << size << " " << chunk << " " << readSize;
      }
    }
  }
}

TEST(Gzip, TrailerIsCheckedOnlyWhenReadPast) {
  const std::string data(3000, 'd');
  std::string gz = Gzip(data);
  gz[gz.size() - 8] ^= 1;
  stream::StringReader src(gz);
  auto r = tar::GzipReader::New(src);
  ASSERT_TRUE(r);
  std::string out(data.size(), '\0');
  size_t got = 0;
  // Asks only for the bytes still wanted, so the reader is never asked for more than the data. A
  // caller that stops at a known size therefore does not learn of the wrong checksum; the one-byte
  // read below brings it out.
  while (got < out.size()) {
    auto n = (*r)->Read(out.data() + got, out.size() - got);
    ASSERT_TRUE(n) << n.error().Text();
    // A read of zero bytes would otherwise keep this loop running forever.
    ASSERT_GT(*n, 0u);
    got += *n;
  }
  EXPECT_EQ(out, data);
  char c;
  auto n = (*r)->Read(&c, 1);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().Text(), "gzip: checksum error");
}

}  // namespace
