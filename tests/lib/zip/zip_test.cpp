/*
 * Writes ZIP archives with zip::Writer and checks the bytes by reading them back. Entries go from
 * makeSpec through writeArchive, which collects the archive in memory and saves it in a temporary
 * folder, to the project's own checker and, on builds that have them, to outside readers. The
 * remaining tests cover the name flag, the DOS time fields and the writer's behaviour on errors.
 * An error::Error is true when it holds a failure, so EXPECT_FALSE around a call means that it
 * succeeded.
 */
#include "zip/zip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/zip_check.h"

namespace zipcheck = testsupport::zipcheck;

namespace {

using zipcheck::Entry;

// Fails every write once `limit` bytes have gone through.
class LimitedWriter : public stream::Writer {
 public:
  explicit LimitedWriter(size_t limit) : limit_(limit) {}
  error::Error Write(std::string_view data) override {
    // Counted before the limit is tested, so refused writes show in the count as well.
    calls++;
    // A write that would pass the limit is refused whole and leaves out unchanged. A smaller one
    // after it could still fit, so keeping the failure is up to the zip::Writer under test.
    if (out.size() + data.size() > limit_) return error::Error::New("write out.zip: No space left on device");
    out += data;
    return {};
  }
  std::string out;
  int calls = 0;

 private:
  size_t limit_;
};

std::string pseudorandom(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    // The unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on every platform.
    // The top byte is used because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

struct EntrySpec {
  zip::FileHeader h;
  std::string content;
};

EntrySpec makeSpec(std::string name, int64_t mtime, uint32_t mode, zip::Method method, std::string content = "") {
  EntrySpec s;
  s.h.name = std::move(name);
  s.h.mtime = mtime;
  s.h.mode = mode;
  s.h.method = method;
  // Has to be read before the content is moved away below.
  s.h.sizeHint = content.size();
  s.content = std::move(content);
  return s;
}

// Writes the entries into a file below `dir` and returns its path.
std::string writeArchive(const testsupport::TempDir& dir, const std::vector<EntrySpec>& specs) {
  stream::StringWriter sw;
  zip::Writer w(&sw);
  for (const EntrySpec& s : specs) {
    EXPECT_FALSE(w.CreateHeader(s.h)) << s.h.name;
    // Content is refused after a directory header, so entries without any must not reach Write.
    if (!s.content.empty()) {
      EXPECT_FALSE(w.Write(s.content)) << s.h.name;
    }
  }
  // The string is complete only after Close, which adds the end record even when there are no
  // entries.
  EXPECT_FALSE(w.Close());
  std::string path = dir.Sub("a.zip");
  EXPECT_FALSE(platform::WriteFile(path, sw.str()));
  return path;
}

// The flag is not for non-ASCII names alone: the tilde, the backslash and control characters set
// it too, while the closing brace, just below the tilde, does not.
TEST(ZipNames, Utf8FlagRule) {
  const struct {
    const char* name;
    bool flag;
  } cases[] = {
      {"env/Lib/os.py", false}, {"a b/{x}.txt", false}, {"tilde~", true},  {"back\\slash", true},
      {"tab\there", true},      {"caf\xc3\xa9", true},  {"}", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(zip::NeedsUtf8Flag(c.name), c.flag) << c.name;
}

// Seven bits hold the year since 1980, so 2107 is the last one. The last row lies a day beyond its
// end and is clamped to 23:59:58, as seconds are stored halved.
TEST(ZipTime, DosFieldsInUtc) {
  const struct {
    int64_t t;
    int y, mo, d, h, mi, s;
  } cases[] = {
      {1700000000, 2023, 11, 14, 22, 13, 20},  // even seconds kept
      {1700000001, 2023, 11, 14, 22, 13, 20},  // odd seconds round down
      {951782400, 2000, 2, 29, 0, 0, 0},       // leap day
      {0, 1980, 1, 1, 0, 0, 0},                // before 1980: clamped
      {4354819199 + 86400, 2107, 12, 31, 23, 59, 58},
  };
  for (const auto& c : cases) {
    uint16_t date, time;
    zip::DosDateTime(c.t, &date, &time);
    // For 2023-11-14 the date is 43 << 9 | 11 << 5 | 14 = 0x576E, and 22:13:20 gives 22 << 11 | 13
    // << 5 | 10 = 0xB1AA.
    EXPECT_EQ(date >> 9, c.y - 1980) << c.t;
    EXPECT_EQ((date >> 5) & 15, c.mo) << c.t;
    EXPECT_EQ(date & 31, c.d) << c.t;
    EXPECT_EQ(time >> 11, c.h) << c.t;
    EXPECT_EQ((time >> 5) & 63, c.mi) << c.t;
    EXPECT_EQ((time & 31) * 2, c.s) << c.t;
  }
}

TEST(ZipWriter, HeadersHoldTheLayout) {
  testsupport::TempDir dir;
  const int64_t t = 1700000000;
  std::string text(100000, 'x');
  std::string noise = pseudorandom(70000, 7);
  std::vector<EntrySpec> specs;
  specs.push_back(makeSpec("env/", t, zip::kModeDir | 0755, zip::Method::kStore));
  specs.push_back(makeSpec("env/notes.txt", t, zip::kModeRegular | 0644, zip::Method::kDeflate, text));
  // Two seconds later than the others, the smallest step that a DOS time can show. The missing
  // write permission has to come out as the read-only attribute.
  specs.push_back(makeSpec("env/photo.png", t + 2, zip::kModeRegular | 0444, zip::Method::kStore, noise));
  specs.push_back(makeSpec("env/empty", t, zip::kModeRegular | 0600, zip::Method::kDeflate));
  specs.push_back(makeSpec("env/link", t, zip::kModeSymlink | 0777, zip::Method::kStore));
  specs.push_back(makeSpec("env/r\xc3\xa9sum\xc3\xa9.txt", t, zip::kModeRegular | 0644, zip::Method::kDeflate, "abc"));
  std::string path = writeArchive(dir, specs);

  std::string err;
  auto a = zipcheck::Read(path, &err);
  ASSERT_TRUE(a) << err;
  ASSERT_EQ(a->entries.size(), specs.size());
  EXPECT_FALSE(a->zip64End);
  for (size_t i = 0; i < specs.size(); i++) {
    const Entry& e = a->entries[i];
    const zip::FileHeader& h = specs[i].h;
    bool dir = h.name.back() == '/';
    SCOPED_TRACE(h.name);
    EXPECT_EQ(e.name, h.name);
    // The high byte 3 stands for Unix and the low byte 0x14 is 20, for version 2.0.
    EXPECT_EQ(e.madeBy, 0x0314);
    EXPECT_EQ(e.needed, 20);
    // Files and links carry a data descriptor even when empty; directories have none.
    EXPECT_EQ(e.descriptor, !dir);
    EXPECT_EQ((e.flags & 0x800) != 0, zip::NeedsUtf8Flag(h.name));
    // Only bit 3 (descriptor) and bit 11 (UTF-8 name) may be set. With both, the flags are 0x808,
    // the 2056 in the Python listing below.
    EXPECT_EQ(e.flags & ~0x808, 0);
    EXPECT_EQ(e.method, static_cast<uint16_t>(h.method));
    // The upper half holds the Unix mode and the lower one the DOS attributes: env/ has mode
    // 040755, or 0x41ED, and the directory bit 0x10, hence 41ed0010.
    EXPECT_EQ(e.external >> 16, h.mode);
    EXPECT_EQ((e.external & 0x10) != 0, dir);
    EXPECT_EQ((e.external & 0x01) != 0, (h.mode & 0200) == 0);
    EXPECT_EQ(e.localTime, static_cast<uint32_t>(h.mtime));
    EXPECT_EQ(e.centralTime, static_cast<uint32_t>(h.mtime));
    EXPECT_EQ(e.content, specs[i].content);
    EXPECT_FALSE(e.localZip64 || e.centralZip64);
  }
  EXPECT_LT(a->entries[1].compressed, text.size() / 50);  // deflated indeed

  // GTEST_SKIP leaves the test here, so checks that must run on all builds belong above it.
  if (!zipcheck::kOutsideReaders) GTEST_SKIP() << "the outside ZIP readers run natively only";
  EXPECT_EQ(zipcheck::CheckWithOutsideReaders(path), "");
  // zipinfo pads its columns; compare with runs of blanks collapsed.
  auto squeeze = [](const std::string& in) {
    std::string out;
    for (char c : in) {
      if (c == ' ' && !out.empty() && out.back() == ' ') continue;
      out += c;
    }
    return out;
  };
  std::string info = squeeze(zipcheck::ZipinfoVerbose(path));
  // The text covers the whole archive, so a match proves that some entry has the property, not
  // which one. The Python listing ties the values to names.
  for (const char* want : {
           "file system or operating system of origin: Unix",
           "version of encoding software: 2.0",
           "minimum software version required to extract: 2.0",
           "compression method: deflated",
           "compression method: none (stored)",
           "extended local header: yes",
           "extended local header: no",
           "file last modified on (DOS date/time): 2023 Nov 14 22:13:20",
           "file last modified on (UT extra field modtime): 2023 Nov 14 22:13:20 UTC",
           "Unix file attributes (100644 octal):",
           "Unix file attributes (040755 octal):",
           "Unix file attributes (120777 octal):",
           "MS-DOS file attributes (01 hex): read-only",
           "MS-DOS file attributes (10 hex): dir",
           "A subfield with ID 0x5455 (universal time) and 5 data bytes",
           "The local extra field has UTC/GMT modification time",
       }) {
    EXPECT_NE(info.find(want), std::string::npos) << want << "\n" << info;
  }
  EXPECT_EQ(zipcheck::PythonFields(path),
            "env/ 3 20 20 0 0 41ed0010 2023-11-14-22-13-20\n"
            "env/notes.txt 3 20 20 8 8 81a40000 2023-11-14-22-13-20\n"
            "env/photo.png 3 20 20 8 0 81240001 2023-11-14-22-13-22\n"
            "env/empty 3 20 20 8 8 81800000 2023-11-14-22-13-20\n"
            "env/link 3 20 20 8 0 a1ff0000 2023-11-14-22-13-20\n"
            "env/r\xc3\xa9sum\xc3\xa9.txt 3 20 20 2056 8 81a40000 2023-11-14-22-13-20\n");
}

TEST(ZipWriter, EmptyArchiveIsOnlyTheEndRecord) {
  testsupport::TempDir dir;
  std::string path = writeArchive(dir, {});
  auto data = platform::ReadFile(path);
  ASSERT_TRUE(data);
  // The end record is 22 bytes long: the signature and 18 bytes of counts, sizes, offset and
  // comment length, all zero here.
  std::string want(22, '\0');
  want.replace(0, 4, "PK\x05\x06");
  EXPECT_EQ(*data, want);
  if (!zipcheck::kOutsideReaders) GTEST_SKIP() << "the outside ZIP readers run natively only";
  EXPECT_EQ(zipcheck::CheckWithOutsideReaders(path), "");
}

// The count field of the end record holds 65534 entries; one more needs the ZIP64 end records.
TEST(ZipWriter, Zip64EndRecordsOnlyForManyEntries) {
  // The count field has 16 bits, and its top value 65535 is the mark that sends a reader to the
  // ZIP64 records. The two sizes sit on either side of that border.
  for (size_t n : {size_t{65534}, size_t{65535}}) {
    SCOPED_TRACE(n);
    testsupport::TempDir dir;
    std::vector<EntrySpec> specs;
    for (size_t i = 0; i < n; i++) {
      std::string name = "f";
      name += std::to_string(i);
      // Only every thousandth entry has content, 66 in either archive, which mixes empty and
      // filled entries at little cost.
      specs.push_back(makeSpec(name, 1700000000, zip::kModeRegular | 0644, zip::Method::kStore, i % 1000 ? "" : "z"));
    }
    std::string path = writeArchive(dir, specs);
    std::string err;
    auto a = zipcheck::Read(path, &err, false);
    ASSERT_TRUE(a) << err;
    EXPECT_EQ(a->entries.size(), n);
    EXPECT_EQ(a->zip64End, n >= 65535);
    // The last name shows that the reader got through the whole directory and that the order was
    // kept.
    EXPECT_EQ(a->entries.back().name, specs.back().h.name);
    if (zipcheck::kOutsideReaders) {
      EXPECT_EQ(zipcheck::CheckWithOutsideReaders(path), "");
    }
  }
}

TEST(ZipWriter, OutputFailureIsKeptAndNothingMoreIsWritten) {
  LimitedWriter out(3 << 20);
  zip::Writer w(&out);
  ASSERT_FALSE(w.CreateHeader({"big.bin", 0, zip::kModeRegular | 0644, zip::Method::kStore, 8 << 20}));
  std::string chunk = pseudorandom(1 << 20, 3);
  error::Error first;
  // The content is stored, not deflated, and the header takes room too, so three chunks of 1 MiB
  // cannot all fit below the limit. The loop ends at the first failure and tries no more than the
  // 8 MiB announced.
  for (int i = 0; i < 8 && !first; i++) first = w.Write(chunk);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Text(), "write out.zip: No space left on device");
  int calls = out.calls;
  EXPECT_EQ(w.CreateHeader({"next", 0, zip::kModeRegular | 0644, zip::Method::kStore, 0}).Text(), first.Text());
  EXPECT_EQ(w.Close().Text(), first.Text());
  // An unchanged count proves that the later calls returned the kept error without trying the
  // output again.
  EXPECT_EQ(out.calls, calls);
}

// Unlike an output failure, a refused Write does not stick: the next CreateHeader and the final
// Close still succeed.
TEST(ZipWriter, ContentOnlyForFiles) {
  stream::StringWriter sw;
  zip::Writer w(&sw);
  EXPECT_TRUE(w.Write("x"));  // no entry yet
  ASSERT_FALSE(w.CreateHeader({"d/", 0, zip::kModeDir | 0755, zip::Method::kStore, 0}));
  EXPECT_TRUE(w.Write("x"));
  EXPECT_FALSE(w.Close());
}

}  // namespace
