/*
 * Writes a ZIP archive front to back, without going back over its output, and keeps one Record per
 * entry. CreateHeader finishes the previous entry and emits a local header, Write compresses or
 * copies content while adding up the CRC and sizes, EndEntry emits those in a descriptor, and
 * Close turns the records into the central directory. All output passes through Emit, whose
 * running offset supplies the positions stored in the directory. A file's content must follow its
 * CreateHeader, and Close must come last, as the destructor does not do its work.
 */
#include "zip/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "crc/crc.h"

namespace zip {

using error::Error;

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kDescriptorSig = 0x08074b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kLocator64Sig = 0x07064b50;
constexpr uint16_t kVersion20 = 20;
constexpr uint16_t kVersion45 = 45;
constexpr uint16_t kCreatorUnix = 3;
constexpr uint16_t kFlagDescriptor = 1 << 3;
constexpr uint16_t kFlagUtf8 = 1 << 11;
constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraTime = 0x5455;
constexpr uint32_t kMax32 = 0xffffffffu;
constexpr uint16_t kMax16 = 0xffff;
constexpr size_t kFlushAt = 1 << 20;

// ZIP fields are little-endian; writing byte by byte makes the result independent of the host.
// 0x1234 becomes 34 12.
void put16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v & 0xff));
  b.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string& b, uint64_t v) {
  for (int i = 0; i < 8; i++) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int* y, unsigned* m, unsigned* d) {
  // Moves day 0 to 0000-03-01, so that a leap day falls at the end of a counted year; 146097 is
  // the number of days in 400 years. Day 0 of Unix time becomes 719468, which is era 4, year 369
  // of it and day 306, hence 1970-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so January and February are 10 and 11 and belong to the next
  // calendar year.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// A large file's deflate output can outgrow its input a little; this keeps the estimate safe.
bool sizeNeedsZip64(uint64_t size) { return size >= kMax32 - (kMax32 >> 8); }

// What the central directory needs to know of an entry. The CRC and sizes grow while content is
// written and are final only after EndEntry.
struct Record {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  uint64_t offset = 0;
  uint32_t external = 0;
  uint32_t mtime = 0;
  // Decided in CreateHeader, since the local header is gone by the time the real size is known.
  // Once set, the descriptor uses 8-byte sizes even if the content turns out small.
  bool zip64Local = false;
};

}  // namespace

bool NeedsUtf8Flag(std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7d || c == '\\') return true;
  }
  return false;
}

void DosDateTime(int64_t t, uint16_t* date, uint16_t* time) {
  constexpr int64_t k1980 = 315532800;        // 1980-01-01 00:00:00 UTC
  constexpr int64_t kEnd2107 = 4354819199;    // 2107-12-31 23:59:59 UTC
  // The year field is 7 bits counted from 1980, so other years would not fit. The clamp also keeps
  // t positive for the division and remainder below.
  t = std::clamp(t, k1980, kEnd2107);
  int64_t days = t / 86400;
  int64_t secs = t % 86400;
  int y;
  unsigned m, d;
  // 2000-01-01 packs to 20 << 9 | 1 << 5 | 1 = 10273. Time is kept in steps of two seconds, so an
  // odd second is rounded down.
  civilFromDays(days, &y, &m, &d);
  *date = static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
  *time = static_cast<uint16_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
}

struct Writer::Impl {
  stream::Writer* out;
  int level;
  std::string buf;
  uint64_t offset = 0;  // bytes handed to buf so far
  Error broken;         // the first failed output write
  bool closed = false;
  std::vector<Record> records;
  bool open = false;    // a file entry is taking content
  bool deflating = false;
  z_stream zs{};
  bool zsReady = false;
  std::vector<unsigned char> zout = std::vector<unsigned char>(1 << 16);

  // The offset advances when bytes are buffered, not when they reach the output, so it is the
  // archive position of the next byte at any moment.
  Error Emit(std::string_view data) {
    if (broken) return broken;
    buf.append(data);
    offset += data.size();
    if (buf.size() >= kFlushAt) return Flush();
    return {};
  }

  Error Flush() {
    if (broken) return broken;
    if (buf.empty()) return {};
    Error e = out->Write(buf);
    // The buffer is dropped even if the write failed; broken then stops all later output, because
    // part of the data may be lost.
    buf.clear();
    if (e) broken = e;
    return e;
  }

  Error Deflate(const unsigned char* data, size_t n, int flush) {
    Record& r = records.back();
    zs.next_in = const_cast<unsigned char*>(data);
    zs.avail_in = static_cast<uInt>(n);
    for (;;) {
      zs.next_out = zout.data();
      zs.avail_out = static_cast<uInt>(zout.size());
      int rc = deflate(&zs, flush);
      // Only this code counts as a failure. Z_BUF_ERROR can come up harmlessly when the previous
      // round filled the output buffer exactly and nothing is left to do.
      if (rc == Z_STREAM_ERROR) return Error::New("deflate: stream error");
      size_t got = zout.size() - zs.avail_out;
      r.compressed += got;
      if (got > 0) {
        if (Error e = Emit(std::string_view(reinterpret_cast<char*>(zout.data()), got))) return e;
      }
      // Without Z_FINISH, free space in the output buffer means that deflate has taken all the
      // input. With it, the call must be repeated until the stream reports its end.
      if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_out != 0) return {};
    }
  }

  // Does nothing when no file entry is open, as after a folder. The flags are cleared before the
  // work, so a failed ending is not tried again.
  Error EndEntry() {
    if (!open) return {};
    open = false;
    Record& r = records.back();
    if (deflating) {
      deflating = false;
      // Must come before the descriptor is built, since the last compressed bytes still add to
      // r.compressed.
      if (Error e = Deflate(nullptr, 0, Z_FINISH)) return e;
    }
    std::string d;
    put32(d, kDescriptorSig);
    put32(d, r.crc);
    if (r.zip64Local || r.compressed >= kMax32 || r.uncompressed >= kMax32) {
      put64(d, r.compressed);
      put64(d, r.uncompressed);
    } else {
      put32(d, static_cast<uint32_t>(r.compressed));
      put32(d, static_cast<uint32_t>(r.uncompressed));
    }
    return Emit(d);
  }

  static bool SizesNeedZip64(const Record& r) {
    return r.zip64Local || r.compressed >= kMax32 || r.uncompressed >= kMax32;
  }

  Error WriteCentral() {
    uint64_t start = offset;
    for (const Record& r : records) {
      std::string extra;
      std::string z64;
      // The ZIP64 field holds only those values whose 32-bit slot below carries the marker
      // 0xffffffff, in this fixed order. An entry with only a large offset gets 8 bytes here.
      if (r.uncompressed >= kMax32) put64(z64, r.uncompressed);
      if (r.compressed >= kMax32) put64(z64, r.compressed);
      if (r.offset >= kMax32) put64(z64, r.offset);
      if (!z64.empty()) {
        put16(extra, kExtraZip64);
        put16(extra, static_cast<uint16_t>(z64.size()));
        extra += z64;
      }
      put16(extra, kExtraTime);
      // Five bytes follow: a flag byte saying that a modification time is present, and the time in
      // seconds.
      put16(extra, 5);
      extra.push_back(1);
      put32(extra, r.mtime);
      uint16_t version = SizesNeedZip64(r) ? kVersion45 : kVersion20;
      std::string h;
      put32(h, kCentralSig);
      put16(h, static_cast<uint16_t>(kCreatorUnix << 8 | version));
      put16(h, version);
      put16(h, r.flags);
      put16(h, r.method);
      put16(h, r.dosTime);
      put16(h, r.dosDate);
      put32(h, r.crc);
      put32(h, r.compressed >= kMax32 ? kMax32 : static_cast<uint32_t>(r.compressed));
      put32(h, r.uncompressed >= kMax32 ? kMax32 : static_cast<uint32_t>(r.uncompressed));
      put16(h, static_cast<uint16_t>(r.name.size()));
      put16(h, static_cast<uint16_t>(extra.size()));
      put16(h, 0);  // comment
      put16(h, 0);  // disk
      put16(h, 0);  // internal attributes
      put32(h, r.external);
      put32(h, r.offset >= kMax32 ? kMax32 : static_cast<uint32_t>(r.offset));
      h += r.name;
      h += extra;
      if (Error e = Emit(h)) return e;
    }
    uint64_t size = offset - start;
    uint64_t count = records.size();
    std::string e;
    // The largest value of each field is itself the marker for ZIP64, so exactly 65535 entries
    // already need these records.
    if (count >= kMax16 || size >= kMax32 || start >= kMax32) {
      // Taken before e is emitted, so it is the position of the ZIP64 end record, which the
      // locator after it must point to.
      uint64_t end64 = offset;
      put32(e, kEnd64Sig);
      // The length of the record without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
      put64(e, 44);
      put16(e, static_cast<uint16_t>(kCreatorUnix << 8 | kVersion45));
      put16(e, kVersion45);
      put32(e, 0);
      put32(e, 0);
      put64(e, count);
      put64(e, count);
      put64(e, size);
      put64(e, start);
      put32(e, kLocator64Sig);
      put32(e, 0);
      put64(e, end64);
      put32(e, 1);
    }
    put32(e, kEndSig);
    put16(e, 0);
    put16(e, 0);
    put16(e, count >= kMax16 ? kMax16 : static_cast<uint16_t>(count));
    put16(e, count >= kMax16 ? kMax16 : static_cast<uint16_t>(count));
    put32(e, size >= kMax32 ? kMax32 : static_cast<uint32_t>(size));
    put32(e, start >= kMax32 ? kMax32 : static_cast<uint32_t>(start));
    put16(e, 0);
    if (Error err = Emit(e)) return err;
    // Emit may have kept the tail in the buffer; without this flush a small archive would never
    // reach the output.
    return Flush();
  }
};

Writer::Writer(stream::Writer* out, int level) : impl_(std::make_unique<Impl>()) {
  impl_->out = out;
  impl_->level = level;
}

// Frees zlib's state only. Without Close, bytes still in the buffer are dropped and no central
// directory is written.
Writer::~Writer() {
  if (impl_->zsReady) deflateEnd(&impl_->zs);
}

Error Writer::CreateHeader(const FileHeader& fh) {
  Impl& w = *impl_;
  if (w.closed) return Error::New("zip: archive closed");
  if (Error e = w.EndEntry()) return e;
  // The length field has 16 bits. The previous entry has already been ended at this point, even if
  // the new name is refused.
  if (fh.name.size() > kMax16) return Error::New("zip: name too long: " + fh.name);
  bool dir = !fh.name.empty() && fh.name.back() == '/';

  Record r;
  r.name = fh.name;
  // Must be read before the header is emitted, as the directory points to the header's first byte.
  r.offset = w.offset;
  r.method = dir ? 0 : static_cast<uint16_t>(fh.method);
  r.flags = dir ? 0 : kFlagDescriptor;
  if (NeedsUtf8Flag(fh.name)) r.flags |= kFlagUtf8;
  DosDateTime(fh.mtime, &r.dosDate, &r.dosTime);
  r.mtime = static_cast<uint32_t>(fh.mtime);
  r.zip64Local = !dir && sizeNeedsZip64(fh.sizeHint);
  // The high half carries the Unix mode and the low byte the MS-DOS attributes: 0x10 for a folder,
  // 0x01 for read-only when the owner may not write. Mode 0100644 gives 0x81A40000.
  r.external = fh.mode << 16;
  if ((fh.mode & kModeTypeMask) == kModeDir || dir) r.external |= 0x10;
  if (!(fh.mode & 0200)) r.external |= 0x01;

  std::string extra;
  // Zeros hold the place of both sizes, and the 32-bit fields carry the marker; the real values
  // come in the descriptor.
  if (r.zip64Local) {
    put16(extra, kExtraZip64);
    put16(extra, 16);
    put64(extra, 0);
    put64(extra, 0);
  }
  put16(extra, kExtraTime);
  put16(extra, 5);
  extra.push_back(1);
  put32(extra, r.mtime);

  std::string h;
  put32(h, kLocalSig);
  put16(h, r.zip64Local ? kVersion45 : kVersion20);
  put16(h, r.flags);
  put16(h, r.method);
  put16(h, r.dosTime);
  put16(h, r.dosDate);
  put32(h, 0);  // CRC-32 and sizes follow in the data descriptor; a folder has none
  put32(h, r.zip64Local ? kMax32 : 0);
  put32(h, r.zip64Local ? kMax32 : 0);
  put16(h, static_cast<uint16_t>(r.name.size()));
  put16(h, static_cast<uint16_t>(extra.size()));
  h += r.name;
  h += extra;
  // The record is moved away here, so later code must reach it through records.back().
  w.records.push_back(std::move(r));
  if (Error e = w.Emit(h)) return e;
  if (dir) return {};

  w.open = true;
  if (fh.method == Method::kDeflate) {
    if (!w.zsReady) {
      // Negative window bits ask for raw deflate, without the zlib header and trailer that ZIP
      // does not use.
      if (deflateInit2(&w.zs, w.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return Error::New("deflate: cannot initialise");
      }
      w.zsReady = true;
    } else {
      // Reuses the allocated state for the next entry with the same level.
      deflateReset(&w.zs);
    }
    w.deflating = true;
  }
  return {};
}

Error Writer::Write(std::string_view data) {
  Impl& w = *impl_;
  if (w.broken) return w.broken;
  // Also the answer after a folder or before the first entry, even for empty data.
  if (!w.open) return Error::New("zip: no file entry to write to");
  Record& r = w.records.back();
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t left = data.size();
  // crc32 and deflate take 32-bit lengths.
  while (left > 0) {
    size_t n = std::min<size_t>(left, 1u << 30);
    r.crc = crc::Update(r.crc, p, n);
    r.uncompressed += n;
    // Stored content counts as compressed bytes here; for deflated content Deflate counts what it
    // produces.
    if (w.deflating) {
      if (Error e = w.Deflate(p, n, Z_NO_FLUSH)) return e;
    } else {
      r.compressed += n;
      if (Error e = w.Emit(std::string_view(reinterpret_cast<const char*>(p), n))) return e;
    }
    p += n;
    left -= n;
  }
  return {};
}

Error Writer::Close() {
  Impl& w = *impl_;
  // A second Close writes nothing and returns the stored output failure, if there was one.
  if (w.closed) return w.broken;
  w.closed = true;
  if (Error e = w.EndEntry()) return e;
  return w.WriteCentral();
}

}  // namespace zip
