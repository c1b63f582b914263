/*
 * Checks a zip archive byte by byte and then asks other zip tools for their opinion. Read starts
 * from the end record, follows it to the central directory and, for each entry there, visits the
 * local header, the data and any descriptor. Each entry must begin where the one before ended, so
 * stray bytes are found as well. The first mismatch ends the parse with a text in *err. ReadBack
 * joins this parser with the outside tools and turns their complaints into test failures.
 */
#include "support/zip_check.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace testsupport::zipcheck {

namespace {

// Reads little-endian numbers and byte runs from a string it only refers to, which must outlive
// it. A read past the end returns zero or an empty string, leaves pos alone and clears ok. Nothing
// sets ok again, so callers can read a whole record and test it once.
struct Cursor {
  const std::string& b;
  size_t pos;
  bool ok = true;
  uint64_t Get(int n) {
    if (pos + n > b.size()) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    // The cast to unsigned char stops bytes from 0x80 up from being sign-extended over the higher
    // ones. The bytes 50 4b 05 06 become 0x06054b50.
    for (int i = 0; i < n; i++) v |= static_cast<uint64_t>(static_cast<unsigned char>(b[pos + i])) << (8 * i);
    pos += n;
    return v;
  }
  uint16_t U16() { return static_cast<uint16_t>(Get(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Get(4)); }
  uint64_t U64() { return Get(8); }
  std::string Bytes(size_t n) {
    if (pos + n > b.size()) {
      ok = false;
      return {};
    }
    std::string s = b.substr(pos, n);
    pos += n;
    return s;
  }
};

struct Extras {
  std::optional<uint32_t> time;
  std::string zip64;
  bool hasZip64 = false;
  bool ok = true;
};

// Walks the tag, length and body triples. Unknown tags are stepped over, an empty field is valid,
// and a body cut short or one to three leftover bytes make the result not ok.
Extras parseExtras(const std::string& x) {
  Extras e;
  Cursor c{x, 0};
  while (c.pos < x.size()) {
    uint16_t tag = c.U16();
    uint16_t len = c.U16();
    std::string body = c.Bytes(len);
    if (!c.ok) {
      e.ok = false;
      return e;
    }
    if (tag == 0x5455) {
      // Accepts just the form with a single time: a flag byte of 1, then four bytes of
      // modification time.
      if (body.size() != 5 || body[0] != 1) e.ok = false;
      Cursor t{body, 1};
      e.time = t.U32();
    } else if (tag == 0x0001) {
      e.hasZip64 = true;
      e.zip64 = body;
    }
  }
  return e;
}

// Always returns false, so a check can set its text and leave in one statement.
bool fail(std::string* err, std::string text) {
  *err = std::move(text);
  return false;
}

// Inflates or copies the data at `pos` and checks its lengths and CRC; sets *end past the data.
bool checkData(const std::string& b, Entry& e, size_t pos, size_t* end, bool keep, std::string* err) {
  if (pos + e.compressed > b.size()) return fail(err, e.name + ": data runs past the end");
  uint32_t crc = 0;
  uint64_t total = 0;
  if (e.method == 0) {
    if (e.compressed != e.uncompressed) return fail(err, e.name + ": stored sizes differ");
    crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(b.data() + pos), e.compressed));
    total = e.compressed;
    if (keep) e.content = b.substr(pos, e.compressed);
  } else if (e.method == 8) {
    z_stream zs{};
    // Negative window bits mean raw deflate, as zip entries carry no zlib header or trailer.
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + pos));
    zs.avail_in = static_cast<uInt>(e.compressed);
    std::vector<unsigned char> out(1 << 20);
    int rc;
    // Inflates in pieces of 1 MiB, so the output size need not be trusted beforehand. The loop
    // ends on Z_STREAM_END or on an error; input that stops too early ends it with Z_BUF_ERROR.
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&zs, Z_NO_FLUSH);
      size_t got = out.size() - zs.avail_out;
      crc = static_cast<uint32_t>(crc32_z(crc, out.data(), got));
      total += got;
      if (keep) e.content.append(reinterpret_cast<char*>(out.data()), got);
    } while (rc == Z_OK);
    // Input left over after the end of the stream means the recorded compressed size is too large.
    bool all = zs.avail_in == 0;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || !all) return fail(err, e.name + ": deflate data broken");
  } else {
    return fail(err, e.name + ": unknown method");
  }
  if (total != e.uncompressed) return fail(err, e.name + ": uncompressed size differs");
  if (crc != e.crc) return fail(err, e.name + ": CRC differs");
  *end = pos + e.compressed;
  return true;
}

#ifndef _WIN32
// Collects the command's output and error text together. Returns its exit status, or -1 when it
// could not be started or did not exit normally.
int run(const std::string& cmd, std::string* out) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Within single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}
#endif

}  // namespace

std::optional<Archive> Read(const std::string& path, std::string* err, bool keep) {
  auto data = platform::ReadFile(path);
  if (!data) {
    *err = data.error().Text();
    return std::nullopt;
  }
  const std::string& b = *data;
  // 22 bytes is the length of an end record without a comment.
  if (b.size() < 22) {
    *err = "too short";
    return std::nullopt;
  }
  // The end record sits at the very end: we write no comment.
  size_t endPos = b.size() - 22;
  Cursor c{b, endPos};
  if (c.U32() != 0x06054b50) {
    *err = "no end record at the end";
    return std::nullopt;
  }
  // The two disk numbers are passed over unchecked.
  c.U16();
  c.U16();
  uint64_t count = c.U16();
  uint64_t count2 = c.U16();
  uint64_t cdSize = c.U32();
  uint64_t cdStart = c.U32();
  Archive a;
  size_t cdEnd = endPos;
  // The entries on this disk and in total; they are equal in an archive of one part.
  if (count != count2) {
    *err = "entry counts differ";
    return std::nullopt;
  }
  // The ZIP64 locator takes the 20 bytes before the end record. Any other signature there means a
  // plain archive, and the test on endPos keeps the subtraction from wrapping.
  if (endPos >= 20) {
    Cursor l{b, endPos - 20};
    if (l.U32() == 0x07064b50) {
      l.U32();
      uint64_t rec = l.U64();
      Cursor r{b, rec};
      // The record's size leaves out its first 12 bytes, so 44 stands for a record of 56 with no
      // extension data.
      if (r.U32() != 0x06064b50 || r.U64() != 44) {
        *err = "broken ZIP64 end record";
        return std::nullopt;
      }
      r.U16();
      r.U16();
      r.U32();
      r.U32();
      uint64_t c64 = r.U64();
      r.U64();
      uint64_t s64 = r.U64();
      uint64_t o64 = r.U64();
      // The record has to end exactly where the locator starts.
      if (!r.ok || rec + 56 != endPos - 20) {
        *err = "ZIP64 end record misplaced";
        return std::nullopt;
      }
      // Each short field holds either its all-ones marker or the same value as the ZIP64 record: a
      // count of 3 needs c64 to be 3, while 0xffff accepts whatever c64 says.
      if ((count != 0xffff && count != c64) || (cdSize != 0xffffffff && cdSize != s64) ||
          (cdStart != 0xffffffff && cdStart != o64)) {
        *err = "ZIP64 end record disagrees";
        return std::nullopt;
      }
      count = c64;
      cdSize = s64;
      cdStart = o64;
      cdEnd = rec;
      a.zip64End = true;
    }
  }
  // The directory must run right up to the record after it, which is the ZIP64 end record if there
  // is one and the end record otherwise.
  if (cdStart + cdSize != cdEnd) {
    *err = "central directory size or offset wrong";
    return std::nullopt;
  }
  Cursor cd{b, cdStart};
  // Starting at zero means that nothing may come before the first local header.
  size_t expectLocal = 0;
  for (uint64_t i = 0; i < count; i++) {
    Entry e;
    if (cd.U32() != 0x02014b50) {
      *err = "central header signature";
      return std::nullopt;
    }
    e.madeBy = cd.U16();
    e.needed = cd.U16();
    e.flags = cd.U16();
    e.method = cd.U16();
    e.dosTime = cd.U16();
    e.dosDate = cd.U16();
    e.crc = cd.U32();
    e.compressed = cd.U32();
    e.uncompressed = cd.U32();
    // Declarators are evaluated from left to right, so these reads follow the order of the fields.
    uint16_t nlen = cd.U16(), xlen = cd.U16(), clen = cd.U16();
    cd.U16();
    cd.U16();
    e.external = cd.U32();
    e.offset = cd.U32();
    e.name = cd.Bytes(nlen);
    Extras cx = parseExtras(cd.Bytes(xlen));
    cd.Bytes(clen);
    if (!cd.ok || !cx.ok) {
      *err = "central header truncated or bad extra";
      return std::nullopt;
    }
    e.centralTime = cx.time;
    e.centralZip64 = cx.hasZip64;
    // The extra holds 8-byte values only for the fields set to all ones, in this fixed order. With
    // just the offset marked it must be 8 bytes long; a missing or surplus value fails the test
    // below.
    Cursor z{cx.zip64, 0};
    if (e.uncompressed == 0xffffffff) e.uncompressed = z.U64();
    if (e.compressed == 0xffffffff) e.compressed = z.U64();
    if (e.offset == 0xffffffff) e.offset = z.U64();
    if (!z.ok || z.pos != cx.zip64.size()) {
      *err = e.name + ": ZIP64 extra does not match the header";
      return std::nullopt;
    }
    // The directory must list entries in the order they lie in the file, without gaps or overlaps.
    if (e.offset != expectLocal) {
      *err = e.name + ": entry not where the one before ended";
      return std::nullopt;
    }
    // The local header.
    Cursor lh{b, e.offset};
    if (lh.U32() != 0x04034b50) {
      *err = e.name + ": local header signature";
      return std::nullopt;
    }
    uint16_t lneeded = lh.U16();
    uint16_t lflags = lh.U16();
    uint16_t lmethod = lh.U16();
    uint16_t ltime = lh.U16();
    uint16_t ldate = lh.U16();
    uint32_t lcrc = lh.U32();
    uint32_t lcsize = lh.U32();
    uint32_t lusize = lh.U32();
    uint16_t lnlen = lh.U16(), lxlen = lh.U16();
    std::string lname = lh.Bytes(lnlen);
    Extras lx = parseExtras(lh.Bytes(lxlen));
    if (!lh.ok || !lx.ok) {
      *err = e.name + ": local header truncated";
      return std::nullopt;
    }
    if (lname != e.name || lflags != e.flags || lmethod != e.method || ltime != e.dosTime ||
        ldate != e.dosDate || lneeded != e.needed) {
      *err = e.name + ": local and central headers differ";
      return std::nullopt;
    }
    e.localTime = lx.time;
    e.localZip64 = lx.hasZip64;
    e.descriptor = (e.flags & 8) != 0;
    if (e.descriptor) {
      // With a descriptor the CRC is not yet known and stays zero. The sizes are zero too, or all
      // ones when a ZIP64 extra is present.
      if (lcrc != 0 || (lx.hasZip64 ? (lcsize != 0xffffffff || lusize != 0xffffffff) : (lcsize | lusize) != 0)) {
        *err = e.name + ": local sizes should be left for the descriptor";
        return std::nullopt;
      }
    } else if (lcrc != e.crc || lcsize != e.compressed || lusize != e.uncompressed) {
      *err = e.name + ": local sizes differ";
      return std::nullopt;
    }
    size_t end;
    // lh has read past the name and the extras, so its position is the start of the data.
    if (!checkData(b, e, lh.pos, &end, keep, err)) return std::nullopt;
    if (e.descriptor) {
      Cursor d{b, end};
      bool wide = lx.hasZip64;
      // The reads depend on || going from left to right. A ZIP64 extra in the local header widens
      // both sizes to 8 bytes, making the descriptor 24 bytes instead of 16.
      if (d.U32() != 0x08074b50 || d.U32() != e.crc || (wide ? d.U64() : d.U32()) != e.compressed ||
          (wide ? d.U64() : d.U32()) != e.uncompressed || !d.ok) {
        *err = e.name + ": data descriptor wrong";
        return std::nullopt;
      }
      end = d.pos;
    }
    expectLocal = end;
    a.entries.push_back(std::move(e));
  }
  // The last entry must touch the directory, and the headers read must fill its stated size. With
  // no entries, the directory has to start at offset zero.
  if (expectLocal != cdStart || cd.pos != cdStart + cdSize) {
    *err = "bytes between the entries and the directory";
    return std::nullopt;
  }
  return a;
}

std::vector<std::string> Names(const Archive& a) {
  std::vector<std::string> n;
  for (const Entry& e : a.entries) n.push_back(e.name);
  return n;
}

std::string CheckWithOutsideReaders(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return "no outside readers on Windows";
#else
  std::string q = quote(path);
  const std::vector<std::string> cmds = {
      "unzip -tqq " + q,
      "zipinfo -v " + q,
      "7z t " + q,
      "bsdtar -tf " + q,
      "python3 -c 'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nbad = z.testzip()\n"
      "sys.exit(\"bad member %s\" % bad if bad else 0)' " + q,
  };
  // Stops at the first tool that refuses. A tool that is not installed ends up here too, as the
  // shell then returns a nonzero status.
  for (const std::string& cmd : cmds) {
    std::string out;
    int rc = run(cmd, &out);
    // Info-ZIP answers 1, a warning, for an archive without entries.
    bool emptyWarning = rc == 1 && (out.find("zipfile is empty") != std::string::npos ||
                                    out.find("Empty zipfile.") != std::string::npos);
    if (rc != 0 && !emptyWarning) return cmd + " (status " + std::to_string(rc) + "):\n" + out;
  }
  return "";
#endif
}

std::string ZipinfoVerbose(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return "";
#else
  std::string out;
  // The status is ignored, so after a failure the caller gets the tool's error text.
  run("zipinfo -v " + quote(path), &out);
  return out;
#endif
}

std::string PythonFields(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return "";
#else
  std::string out;
  // The for loop needs its own line in Python, hence the line breaks inside the shell's quotes.
  // The script itself must not contain a single quote.
  run("python3 -c 'import sys, zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  print(i.filename, i.create_system, i.create_version, i.extract_version, i.flag_bits,"
      " i.compress_type, \"%x\" % i.external_attr, \"-\".join(map(str, i.date_time)))' " +
          quote(path),
      &out);
  return out;
#endif
}

Archive ReadBack(const std::string& path) {
  std::string err;
  auto a = Read(path, &err);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
  // outside readers therefore run even when the parser has refused the file.
  EXPECT_TRUE(a) << path << ": " << err;
  if (kOutsideReaders) {
    EXPECT_EQ(CheckWithOutsideReaders(path), "");
  }
  return a ? *a : Archive{};
}

}  // namespace testsupport::zipcheck
