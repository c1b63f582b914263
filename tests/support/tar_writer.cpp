/*
 * Builds tar archives in memory, byte by byte, along with gzip data that is either whole or broken
 * on purpose. Builder appends header blocks and padded data to one growing string, so the order of
 * calls is the order in the archive, and End has to be called for the end marker to be there. The
 * gzip functions work on any bytes and share a single deflate helper.
 */
#include "support/tar_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace testsupport::tarwriter {

namespace {

// Writes n - 1 digits with leading zeros, and snprintf's terminator fills the last byte: mode 0644
// in 8 bytes gives "0000644" and a NUL. A 12-byte size field holds 11 digits, so sizes from 8 GiB
// on need base256.
void octal(char* field, size_t n, int64_t v) {
  std::snprintf(field, n, "%0*llo", static_cast<int>(n - 1), static_cast<unsigned long long>(v));
}

// Adds no terminator: a shorter text relies on the block being zeroed beforehand, and one of full
// length fills the field to its last byte.
void put(char* field, size_t n, std::string_view s) { std::memcpy(field, s.data(), std::min(n, s.size())); }

std::string padded(std::string_view data) {
  std::string s(data);
  // The outer remainder keeps full blocks as they are: 513 bytes get 511 zeros, while 512 or 0
  // bytes get none.
  s.append((512 - data.size() % 512) % 512, '\0');
  return s;
}

}  // namespace

std::string HeaderBlock(const Entry& e) {
  char b[512] = {};
  put(b, 100, e.name);
  octal(b + 100, 8, e.mode);
  octal(b + 108, 8, 0);
  octal(b + 116, 8, 0);
  // An explicit size is written as given, so a header can claim more or less than the data that
  // follows.
  int64_t size = e.size >= 0 ? e.size : static_cast<int64_t>(e.data.size());
  if (e.base256) {
    // The high bit of the first byte marks a binary size. The loop stores it big-endian, ending at
    // byte 135: 258 puts 2 in b[135] and 1 in b[134].
    b[124] = static_cast<char>(0x80);
    for (int i = 0; i < 8; i++) b[135 - i] = static_cast<char>((size >> (8 * i)) & 0xff);
  } else {
    octal(b + 124, 12, size);
  }
  octal(b + 136, 12, 1700000000);
  b[156] = static_cast<char>(e.type);
  put(b + 157, 100, e.linkname);
  if (e.ustar) {
    // The literal is split because "\000" would be read as a single octal escape.
    std::memcpy(b + 257, "ustar\0" "00", 8);
    put(b + 345, 155, e.prefix);
  } else {
    std::memcpy(b + 257, "ustar  \0", 8);
  }
  // The checksum counts its own field as eight blanks, so this comes after all other fields are
  // set. The largest sum, 512 * 255, still fits six octal digits.
  std::memset(b + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  std::snprintf(b + 148, 8, "%06o", sum);
  b[155] = ' ';
  return std::string(b, 512);
}

std::string PaxRecord(std::string_view key, std::string_view value) {
  size_t body = key.size() + value.size() + 3;  // blank, '=', line feed
  // The length counts its own digits, so it is searched for upwards. For "path" and "ab" the body
  // is 9: 10 fails, as 2 + 9 is 11, and 11 fits, giving "11 path=ab\n".
  size_t len = body + 1;
  while (std::to_string(len).size() + body != len) len++;
  return std::to_string(len) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

Builder& Builder::Add(const Entry& e) {
  auto special = [this](unsigned char type, const std::string& s) {
    Entry l;
    l.type = type;
    l.name = "././@LongLink";
    // The terminating NUL belongs to the data and is counted in the size, so a name of 101 bytes
    // makes a record of 102.
    l.data = s + '\0';
    out_ += HeaderBlock(l) + padded(l.data);
  };
  // Long-name records must precede the header they apply to. A name of exactly 100 bytes needs
  // none, and a ustar entry never gets one, so its long names are cut.
  if (!e.ustar && e.name.size() > 100) special('L', e.name);
  if (!e.ustar && e.linkname.size() > 100) special('K', e.linkname);
  out_ += HeaderBlock(e) + padded(e.data);
  return *this;
}

Builder& Builder::File(std::string name, std::string data, int64_t mode) {
  Entry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.mode = mode;
  return Add(e);
}

Builder& Builder::Dir(std::string name, int64_t mode) {
  Entry e;
  e.type = '5';
  e.name = std::move(name);
  e.mode = mode;
  return Add(e);
}

// Adds no padding; the caller keeps later headers on a 512-byte boundary.
Builder& Builder::Raw(std::string_view bytes) {
  out_ += bytes;
  return *this;
}

Builder& Builder::End() {
  out_.append(1024, '\0');
  return *this;
}

namespace {

// One deflate call over the whole input; windowBits picks gzip framing (16+) or a raw stream.
std::string deflateAll(std::string_view data, int windowBits, int flush, int wantRc) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The output must hold everything, as deflate is called just once; the extra 32 bytes leave room
  // for what a sync flush adds.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, flush);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Checked after deflateEnd, so the stream's memory is released before the throw.
  if (rc != wantRc) throw std::runtime_error("deflate");
  return out;
}

}  // namespace

std::string Gzip(std::string_view data) { return deflateAll(data, 16 + MAX_WBITS, Z_FINISH, Z_STREAM_END); }

// The gzip header is written by hand because the stream is raw. In 0x07 the lowest bit marks the
// final block and the next two give type 3, so a reader can produce all the data before it meets
// the error.
std::string GzipThenBadBlock(std::string_view data) {
  // The sync flush ends on a byte boundary, where the next block starts.
  std::string out = deflateAll(data, -MAX_WBITS, Z_SYNC_FLUSH, Z_OK);
  // Final block of type 3, which does not exist; then bytes enough that the input never ends first.
  return std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10) + out + "\x07" + std::string(16, '\0');
}

}  // namespace testsupport::tarwriter
