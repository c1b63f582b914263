#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "crc/crc.h"
#include "tar/tar.h"

namespace tar {

using error::Error;
using error::Result;

namespace {
constexpr size_t kInSize = 64 * 1024;
// Small reads (headers, padding, the tail of each entry) are served from here, so that inflate
// mostly runs with a large output window, where its fast loop applies.
constexpr size_t kOutSize = 256 * 1024;
// Reads this large are decompressed in place: the slow tail of one window costs less there than
// copying the bytes out of the buffer.
constexpr size_t kDirect = 64 * 1024;
Error gzError(const char* what) { return Error::New(std::string("gzip: ") + what); }
}  // namespace

struct GzipReader::State {
  explicit State(stream::Reader& r) : src(r), in(new unsigned char[kInSize]), out(new char[kOutSize]) {}
  ~State() {
    if (zinit) inflateEnd(&z);
  }

  stream::Reader& src;
  std::unique_ptr<unsigned char[]> in;
  size_t pos = 0, len = 0;
  std::unique_ptr<char[]> out;
  size_t outPos = 0, outLen = 0;
  bool srcEOF = false;
  z_stream z{};
  bool zinit = false;
  uLong crc = 0;
  uLong size = 0;
  bool memberEnded = false;
  bool eof = false;
  Error err;
  // A failure met while decompressing ahead: it is the caller's only once the bytes before it
  // are read.
  Error pending;

  // Makes at least one unread input byte available; false at the end of the source.
  Result<bool> fill() {
    if (pos < len) return true;
    if (srcEOF) return false;
    auto n = src.Read(reinterpret_cast<char*>(in.get()), kInSize);
    if (!n) return error::Fail(n.error());
    pos = 0;
    len = *n;
    if (len == 0) {
      srcEOF = true;
      return false;
    }
    return true;
  }

  Error byte(unsigned char* b, uLong* hcrc) {
    auto ok = fill();
    if (!ok) return ok.error();
    if (!*ok) return gzError("unexpected end of stream");
    *b = in[pos++];
    if (hcrc) *hcrc = crc32(*hcrc, b, 1);
    return {};
  }

  // RFC 1952 member header.
  Error header() {
    uLong hcrc = crc32(0, nullptr, 0);
    unsigned char h[10];
    for (unsigned char& b : h) {
      if (Error e = byte(&b, &hcrc)) return e;
    }
    if (h[0] != 0x1f || h[1] != 0x8b || h[2] != 8 || (h[3] & 0xe0) != 0) return gzError("invalid header");
    const unsigned flags = h[3];
    unsigned char b;
    if (flags & 4) {  // FEXTRA
      unsigned char x[2];
      for (unsigned char& c : x) {
        if (Error e = byte(&c, &hcrc)) return e;
      }
      for (unsigned k = x[0] | (x[1] << 8); k > 0; k--) {
        if (Error e = byte(&b, &hcrc)) return e;
      }
    }
    for (unsigned f : {8u, 16u}) {  // FNAME, FCOMMENT
      if (!(flags & f)) continue;
      do {
        if (Error e = byte(&b, &hcrc)) return e;
      } while (b != 0);
    }
    if (flags & 2) {  // FHCRC
      unsigned char c[2];
      for (unsigned char& x : c) {
        if (Error e = byte(&x, nullptr)) return e;
      }
      if (static_cast<uLong>(c[0] | (c[1] << 8)) != (hcrc & 0xffff)) return gzError("invalid header");
    }
    crc = crc32(0, nullptr, 0);
    size = 0;
    return {};
  }

  Error trailer() {
    unsigned char t[8];
    for (unsigned char& b : t) {
      if (Error e = byte(&b, nullptr)) return e;
    }
    uLong c = t[0] | (t[1] << 8) | (t[2] << 16) | (uLong(t[3]) << 24);
    uLong s = t[4] | (t[5] << 8) | (t[6] << 16) | (uLong(t[7]) << 24);
    if (c != crc || s != (size & 0xffffffffUL)) return gzError("checksum error");
    return {};
  }
};

GzipReader::GzipReader(std::unique_ptr<State> s) : s_(std::move(s)) {}
GzipReader::~GzipReader() = default;

Result<std::unique_ptr<GzipReader>> GzipReader::New(stream::Reader& src) {
  auto s = std::make_unique<State>(src);
  if (Error e = s->header()) return error::Fail(e);
  if (inflateInit2(&s->z, -MAX_WBITS) != Z_OK) return error::Fail(gzError("cannot start the decompressor"));
  s->zinit = true;
  return std::unique_ptr<GzipReader>(new GzipReader(std::move(s)));
}

Result<size_t> GzipReader::Read(char* buf, size_t n) {
  State& s = *s_;
  if (s.err) return error::Fail(s.err);
  if (n == 0) return size_t{0};
  if (s.outPos == s.outLen) {
    if (n >= kDirect) return produce(buf, n);
    auto got = produce(s.out.get(), kOutSize);
    if (!got || *got == 0) return got;
    s.outPos = 0;
    s.outLen = *got;
  }
  const size_t k = std::min(n, s.outLen - s.outPos);
  std::memcpy(buf, s.out.get() + s.outPos, k);
  s.outPos += k;
  return k;
}

Result<size_t> GzipReader::produce(char* buf, size_t n) {
  State& s = *s_;
  if (s.eof) return size_t{0};
  auto fail = [&s](Error e) -> Result<size_t> {
    s.err = e;
    return error::Fail(e);
  };
  if (s.pending) return fail(s.pending);
  for (;;) {
    if (s.memberEnded) {
      if (Error e = s.trailer()) return fail(e);
      auto more = s.fill();
      if (!more) return fail(more.error());
      if (!*more) {
        s.eof = true;
        return size_t{0};
      }
      if (Error e = s.header()) return fail(e);
      inflateReset(&s.z);
      s.memberEnded = false;
    }
    auto ok = s.fill();
    if (!ok) return fail(ok.error());
    if (!*ok) return fail(gzError("unexpected end of stream"));
    s.z.next_in = s.in.get() + s.pos;
    s.z.avail_in = static_cast<uInt>(s.len - s.pos);
    s.z.next_out = reinterpret_cast<Bytef*>(buf);
    s.z.avail_out = static_cast<uInt>(n > (1u << 30) ? (1u << 30) : n);
    const uInt before = s.z.avail_out;
    int rc = inflate(&s.z, Z_NO_FLUSH);
    s.pos = s.len - s.z.avail_in;
    const size_t got = before - s.z.avail_out;
    if (got > 0) {
      s.crc = crc::Update(static_cast<uint32_t>(s.crc), buf, got);
      s.size += got;
    }
    Error e;
    switch (rc) {
      case Z_STREAM_END:
        s.memberEnded = true;
        break;
      case Z_OK:
      case Z_BUF_ERROR:
        break;
      case Z_MEM_ERROR:
        e = gzError("out of memory");
        break;
      default:
        e = Error::New(std::string("gzip: ") + (s.z.msg ? s.z.msg : "invalid compressed data"));
        break;
    }
    if (e) {
      if (got == 0) return fail(e);
      s.pending = e;
    }
    if (got > 0) return got;
  }
}

}  // namespace tar
