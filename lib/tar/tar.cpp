/*
 * Walks a tar stream forward in 512-byte blocks and hands out one entry at a time. Next drops what
 * is left of the previous entry's data and its padding, then reads headers until it meets one that
 * is an entry of its own, gathering long names and pax records on the way. Read serves that
 * entry's data and counts down remaining_, which tells the following Next how much to drop. A
 * failure in either method is stored in err_, and both return it from then on. The header pointer
 * from Next refers to hdr_, so its contents change when the following entry is read.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "tar/tar.h"

namespace tar {

using error::Error;
using error::Result;

namespace {

constexpr size_t kBlock = 512;
// GNU long names and pax records are held whole; the bound keeps a damaged archive from asking
// for unbounded memory.
constexpr int64_t kMaxSpecial = 1 << 20;

Error tarError(const std::string& what) { return Error::New("tar: " + what); }

std::string cString(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

// Reads a numeric header field in either of its two forms and sets *out only on success. The text
// form is octal between optional spaces and NULs, so "0000644" followed by a NUL gives 420, and a
// field of blanks alone gives 0.
bool parseNumber(const char* p, size_t n, int64_t* out) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  if (n > 0 && (b[0] & 0x80)) {
    // Base-256, two's complement, big-endian; the top bit only marks the form.
    const bool neg = (b[0] & 0x40) != 0;
    // Inverting the bytes of a negative number lets both signs share one overflow check; inverting
    // the result undoes it. A field of all 0xff bytes gives v = 0 and so -1.
    const unsigned char inv = neg ? 0xff : 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) {
      unsigned char c = b[i] ^ inv;
      if (i == 0) c &= 0x7f;
      // The field may be wider than 64 bits, so leading zero bytes must pass and the loop fails
      // only when the shift would push out set bits.
      if (v > (std::numeric_limits<uint64_t>::max() >> 8)) return false;
      v = (v << 8) | c;
    }
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    *out = neg ? ~static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
  }
  size_t i = 0, j = n;
  while (i < j && (b[i] == ' ' || b[i] == 0)) i++;
  while (j > i && (b[j - 1] == ' ' || b[j - 1] == 0)) j--;
  int64_t v = 0;
  for (; i < j; i++) {
    if (b[i] < '0' || b[i] > '7') return false;
    if (v > (std::numeric_limits<int64_t>::max() >> 3)) return false;
    v = (v << 3) | (b[i] - '0');
  }
  *out = v;
  return true;
}

// The checksum is taken with its own eight bytes counted as spaces. Two sums are kept because some
// old tar programs added the bytes as signed chars; they differ only if the block holds a byte of
// 0x80 or more.
bool checksumOK(const char* block) {
  int64_t want;
  if (!parseNumber(block + 148, 8, &want)) return false;
  int64_t u = 0, s = 0;
  for (size_t i = 0; i < kBlock; i++) {
    const bool field = i >= 148 && i < 156;
    u += field ? ' ' : static_cast<unsigned char>(block[i]);
    s += field ? ' ' : static_cast<signed char>(block[i]);
  }
  return want == u || want == s;
}

bool zeroBlock(const char* block) {
  for (size_t i = 0; i < kBlock; i++) {
    if (block[i] != 0) return false;
  }
  return true;
}

// Records of the form "LEN key=value\n", LEN counting the whole record.
Error parsePax(std::string_view data, Header* hdr, bool* haveSize) {
  while (!data.empty()) {
    size_t sp = data.find(' ');
    if (sp == 0 || sp == std::string_view::npos || sp > 20) return tarError("invalid pax record");
    uint64_t len = 0;
    for (size_t i = 0; i < sp; i++) {
      if (data[i] < '0' || data[i] > '9') return tarError("invalid pax record");
      len = len * 10 + (data[i] - '0');
    }
    if (len <= sp + 1 || len > data.size() || data[len - 1] != '\n') return tarError("invalid pax record");
    // The check above makes len at least sp + 2, so this length cannot wrap below zero. For "12
    // path=abc\n", sp is 2 and the record is the 8 bytes "path=abc".
    std::string_view rec = data.substr(sp + 1, len - sp - 2);
    data.remove_prefix(len);
    // Splitting at the first '=' lets the value contain more of them. Keys other than the three
    // below are passed over, and a repeated key overrides its earlier value.
    size_t eq = rec.find('=');
    if (eq == std::string_view::npos || eq == 0) return tarError("invalid pax record");
    std::string_view key = rec.substr(0, eq), value = rec.substr(eq + 1);
    if (key == "path") {
      hdr->name = std::string(value);
    } else if (key == "linkpath") {
      hdr->linkname = std::string(value);
    } else if (key == "size") {
      int64_t v = 0;
      if (value.empty()) return tarError("invalid pax size");
      for (char c : value) {
        if (c < '0' || c > '9' || v > (std::numeric_limits<int64_t>::max() - 9) / 10) {
          return tarError("invalid pax size");
        }
        v = v * 10 + (c - '0');
      }
      hdr->size = v;
      *haveSize = true;
    }
  }
  return {};
}

}  // namespace

Reader::Reader(stream::Reader& src) : src_(src) {}

// Loops because a read may deliver less than asked. *eof becomes true only if the source ends
// exactly on a block boundary; a partial block is an error.
Error Reader::readBlock(char* block, bool* eof) {
  size_t got = 0;
  while (got < kBlock) {
    auto n = src_.Read(block + got, kBlock - got);
    if (!n) return n.error();
    if (*n == 0) break;
    got += *n;
  }
  *eof = got == 0;
  if (got != 0 && got != kBlock) return tarError("unexpected end of archive");
  return {};
}

// The source cannot seek, so bytes are read and dropped. An early end is an error, which is how a
// cut-off entry is noticed even if its data was never read.
Error Reader::skip(int64_t n) {
  char buf[16 * 1024];
  while (n > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(n, sizeof buf));
    auto got = src_.Read(buf, want);
    if (!got) return got.error();
    if (*got == 0) return tarError("unexpected end of archive");
    n -= static_cast<int64_t>(*got);
  }
  return {};
}

// Holds the data of a special header in memory and also consumes its padding, so that the next
// readBlock starts on a header. The size must not be negative, which Next checks beforehand.
Result<std::string> Reader::readSpecial(int64_t size) {
  if (size > kMaxSpecial) return error::Fail(tarError("extended header too large"));
  std::string data(static_cast<size_t>(size), '\0');
  size_t got = 0;
  while (got < data.size()) {
    auto n = src_.Read(data.data() + got, data.size() - got);
    if (!n) return error::Fail(n.error());
    if (*n == 0) return error::Fail(tarError("unexpected end of archive"));
    got += *n;
  }
  // The outer remainder turns a full block of padding into none: 700 bytes need 324 more, 1024
  // bytes need 0.
  if (Error e = skip((kBlock - size % kBlock) % kBlock)) return error::Fail(e);
  return data;
}

Result<const Header*> Reader::Next() {
  if (err_) return error::Fail(err_);
  if (done_) return nullptr;
  auto fail = [this](Error e) -> Result<const Header*> {
    err_ = e;
    return error::Fail(e);
  };
  if (Error e = skip(remaining_ + padding_)) return fail(e);
  remaining_ = padding_ = 0;

  // Declared outside the loop so that special headers survive until the entry they describe, and
  // local to the call so that they don't leak into a later one.
  bool haveLongName = false, haveLongLink = false, havePax = false;
  std::string longName, longLink, pax;
  char block[kBlock];
  for (;;) {
    bool eof = false;
    if (Error e = readBlock(block, &eof)) return fail(e);
    if (eof) {
      done_ = true;
      return nullptr;
    }
    if (zeroBlock(block)) {
      // The archive ends with two zero blocks, but one followed by the end of the input is
      // accepted too, as is an input that ends with none.
      if (Error e = readBlock(block, &eof)) return fail(e);
      if (!eof && !zeroBlock(block)) return fail(tarError("invalid header after a zero block"));
      done_ = true;
      return nullptr;
    }
    if (!checksumOK(block)) return fail(tarError("invalid header checksum"));

    Header h;
    h.typeflag = static_cast<unsigned char>(block[156]);
    h.name = cString(block, 100);
    h.linkname = cString(block + 157, 100);
    if (!parseNumber(block + 100, 8, &h.mode)) return fail(tarError("invalid mode field"));
    if (!parseNumber(block + 124, 12, &h.size) || h.size < 0) return fail(tarError("invalid size field"));
    // The comparison includes the NUL because GNU headers have a space there and use the prefix
    // bytes for other things.
    if (std::memcmp(block + 257, "ustar\0", 6) == 0) {
      std::string prefix = cString(block + 345, 155);
      if (!prefix.empty()) h.name = prefix + "/" + h.name;
    }

    // The continue statements inside the switch go on with the outer loop, to the next header
    // block.
    switch (h.typeflag) {
      case 'L':
      case 'K': {
        auto data = readSpecial(h.size);
        if (!data) return fail(data.error());
        std::string s = cString(data->data(), data->size());
        if (h.typeflag == 'L') {
          longName = std::move(s);
          haveLongName = true;
        } else {
          longLink = std::move(s);
          haveLongLink = true;
        }
        continue;
      }
      case 'x': {
        auto data = readSpecial(h.size);
        if (!data) return fail(data.error());
        pax += *data;
        havePax = true;
        continue;
      }
      default:
        break;
    }

    // The order matters: pax values override GNU long names, the old type byte is judged by the
    // final name, and the size is cleared for types without data only after pax may have set it.
    if (haveLongName) h.name = longName;
    if (haveLongLink) h.linkname = longLink;
    bool paxSize = false;
    if (havePax) {
      if (Error e = parsePax(pax, &h, &paxSize)) return fail(e);
    }
    if (h.typeflag == 0) h.typeflag = (!h.name.empty() && h.name.back() == '/') ? '5' : '0';
    // Links, devices, folders and pipes carry no data, whatever their size field says.
    if (h.typeflag >= '1' && h.typeflag <= '6') h.size = 0;
    hdr_ = std::move(h);
    remaining_ = hdr_.size;
    padding_ = (kBlock - hdr_.size % kBlock) % kBlock;
    return &hdr_;
  }
}

// Gives at most what is left of the entry, so a caller cannot run into the padding or the next
// header. Before the first Next it returns 0.
Result<size_t> Reader::Read(char* buf, size_t n) {
  if (err_) return error::Fail(err_);
  if (remaining_ == 0 || n == 0) return size_t{0};
  size_t want = static_cast<size_t>(std::min<int64_t>(remaining_, static_cast<int64_t>(n)));
  auto got = src_.Read(buf, want);
  if (!got) {
    err_ = got.error();
    return got;
  }
  // The source ended while the entry still owes data; passing the 0 on would look like a normal
  // end of the entry.
  if (*got == 0) {
    err_ = tarError("unexpected end of archive");
    return error::Fail(err_);
  }
  remaining_ -= static_cast<int64_t>(*got);
  return *got;
}

}  // namespace tar
