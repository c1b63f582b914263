#include "plaudin/internal/archive/extract.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/files.h"
#include "support/tar_writer.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "platform/windows/symlink_call.h"
#else
#include "support/close_fault.h"
#endif

namespace tarwriter = testsupport::tarwriter;

namespace {

using plaudin::archive::Extract;
using plaudin::archive::ExtractOptions;
using tarwriter::Builder;
using tarwriter::Entry;
using tarwriter::Gzip;
using testsupport::TempDir;

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logging::SetSink([this](std::string_view line) {
      // "date time extract.cpp:N: message\n" -> "message"
      size_t at = line.find("extract.cpp:");
      ASSERT_NE(at, std::string_view::npos) << line;
      size_t colon = line.find(": ", at);
      std::string msg(line.substr(colon + 2));
      if (!msg.empty() && msg.back() == '\n') msg.pop_back();
      log_.push_back(msg);
    });
    dest_ = t_.Sub("dest");
  }
  void TearDown() override { logging::SetSink(nullptr); }

  error::Error Run(const std::string& gz, int64_t behavior = 0) {
    stream::StringReader src(gz, 1000);
    ExtractOptions opts;
    opts.Behavior = behavior;
    return Extract(src, dest_, opts);
  }
  std::string D(const std::string& rel) const { return filepath::Join(dest_, rel); }
  bool Has(const std::string& rel) const { return platform::Lstat(D(rel)).has_value(); }
  std::string Read(const std::string& rel) const {
    auto r = platform::ReadFile(D(rel));
    return r ? *r : "<missing>";
  }

  TempDir t_;
  std::string dest_;
  std::vector<std::string> log_;
};

TEST_F(ExtractTest, BehaviorDecidesForExistingTargets) {
  const std::string gz =
      Gzip(Builder().Dir("./", 0777).Dir("./etc/", 0777).File("./etc/a", "new", 0666).File("./etc/b", "b").End().str());
  struct Case {
    int64_t behavior;
    const char* label;  // for the existing targets
    const char* a;
  };
  for (const Case& c : std::vector<Case>{{0, "Skip", "old"}, {1, "Overwrite", "new"}, {7, "OK", "new"}}) {
    ASSERT_FALSE(platform::RemoveAll(dest_));
    t_.Write("dest/etc/a", "old");
    log_.clear();
    ASSERT_FALSE(Run(gz, c.behavior)) << c.behavior;
    std::vector<std::string> want;
    if (c.behavior == 0) {
      want = {"info: Skip - " + dest_, "info: Skip - " + D("etc"), "info: Skip - " + D("etc/a")};
    } else {
      want = {std::string("info: ") + c.label + " - mkdir " + dest_, std::string("info: ") + c.label + " - mkdir " + D("etc"),
              std::string("info: ") + c.label + " - extract " + D("etc/a")};
    }
    want.push_back("info: OK - extract " + D("etc/b"));
    EXPECT_EQ(log_, want) << c.behavior;
    EXPECT_EQ(Read("etc/a"), c.a) << c.behavior;
    EXPECT_EQ(Read("etc/b"), "b") << c.behavior;
  }
}

TEST_F(ExtractTest, DuplicateNames) {
  const std::string gz = Gzip(Builder().File("dup", "first").File("dup", "second").End().str());
  ASSERT_FALSE(Run(gz, 0));
  EXPECT_EQ(Read("dup"), "first");
  EXPECT_EQ(log_.back(), "info: Skip - " + D("dup"));
  ASSERT_FALSE(platform::RemoveAll(dest_));
  ASSERT_FALSE(Run(gz, 1));
  EXPECT_EQ(Read("dup"), "second");
  EXPECT_EQ(log_.back(), "info: Overwrite - extract " + D("dup"));
}

TEST_F(ExtractTest, EntryTypes) {
  Entry global{.type = 'g', .name = "pax_global_header", .data = tarwriter::PaxRecord("comment", "skipped data")};
  Entry contiguous{.type = '7', .name = "contiguous", .data = std::string(700, 'c')};
  Entry chr{.type = '3', .name = "dev/chr"}, blk{.type = '4', .name = "dev/blk"}, fifo{.type = '6', .name = "fifo"};
  Builder b;
  b.Add(global).Add(contiguous).Add(chr).Add(blk).Add(fifo).File("a/b/c/d/e/deep.txt", "deep", 0755).File("last", "L");
  ASSERT_FALSE(Run(Gzip(b.End().str())));
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "debug: unknown header.Typeflag 103 for " + D("pax_global_header"),
                      "debug: unknown header.Typeflag 55 for " + D("contiguous"),
                      "info: OK - extract " + D("dev/chr"),
                      "info: OK - extract " + D("dev/blk"),
                      "info: OK - extract " + D("fifo"),
                      "info: OK - extract " + D("a/b/c/d/e/deep.txt"),
                      "info: OK - extract " + D("last"),
                  }));
  EXPECT_FALSE(Has("pax_global_header"));
  EXPECT_FALSE(Has("contiguous"));
  for (const char* dev : {"dev/chr", "dev/blk", "fifo"}) {
    auto st = platform::Lstat(D(dev));
    ASSERT_TRUE(st) << dev;
    EXPECT_TRUE(st->IsRegular()) << dev;
    EXPECT_EQ(st->size, 0u) << dev;
  }
  EXPECT_EQ(Read("a/b/c/d/e/deep.txt"), "deep");
  EXPECT_EQ(Read("last"), "L");
#ifndef _WIN32
  EXPECT_EQ(platform::Stat(D("a/b/c"))->mode, 0755u);
  EXPECT_EQ(platform::Stat(D("a/b/c/d/e/deep.txt"))->mode & 0111, 0111u);
  EXPECT_EQ(platform::Stat(D("last"))->mode & 0111, 0u);
#endif

  // Under Behavior 0 an existing target is skipped whatever its type.
  log_.clear();
  t_.Write("dest/pax_global_header", "");
  ASSERT_FALSE(Run(Gzip(Builder().Add(global).End().str())));
  EXPECT_EQ(log_, std::vector<std::string>{"info: Skip - " + D("pax_global_header")});
}

TEST_F(ExtractTest, TargetsLongerThanTheOldPathLimit) {
  std::string name;
  for (int i = 0; i < 6; i++) name += std::string(50, static_cast<char>('a' + i)) + "/";
  name += "file.txt";
  ASSERT_GT(D(name).size(), 300u);
  ASSERT_FALSE(Run(Gzip(Builder().File(name, "far down").End().str())));
  EXPECT_EQ(Read(name), "far down");
  EXPECT_EQ(log_.back(), "info: OK - extract " + D(name));
}

TEST_F(ExtractTest, EntryModes) {
  using plaudin::archive::entryMode;
  EXPECT_EQ(entryMode('5', 0777), 020000000777u);
  EXPECT_EQ(entryMode('0', 0666), 0666u);
  EXPECT_EQ(entryMode('2', 0777), 01000000777u);
  EXPECT_EQ(entryMode(0, 0040755), 020000000755u);
  EXPECT_EQ(entryMode('3', 0620), (1u << 26) | (1u << 21) | 0620);
  EXPECT_EQ(entryMode('0', 0020620), (1u << 26) | (1u << 21) | 0620);
  EXPECT_EQ(entryMode('4', 0660), (1u << 26) | 0660);
  EXPECT_EQ(entryMode('6', 0644), (1u << 25) | 0644);
  EXPECT_EQ(entryMode('0', 0140755), (1u << 24) | 0755);
  EXPECT_EQ(entryMode('0', 07755), (1u << 20) | (1u << 22) | (1u << 23) | 0755);
}

TEST_F(ExtractTest, StreamEnds) {
  const std::string files = Builder().File("a", "a").File("b", std::string(3000, 'b')).str();
  std::string endBadTrailer = Gzip(Builder().Raw(files).End().str());
  endBadTrailer[endBadTrailer.size() - 6] ^= 1;
  std::string noEndBadTrailer = Gzip(files);
  noEndBadTrailer[noEndBadTrailer.size() - 6] ^= 1;
  struct Case {
    const char* what;
    std::string gz;
    std::string err;  // "" for success
  };
  const std::vector<Case> cases = {
      {"end marker", Gzip(Builder().Raw(files).End().str()), ""},
      {"no end marker", Gzip(files), ""},
      {"bytes after the marker inside the gzip data", Gzip(Builder().Raw(files).End().Raw("junk\x01\x02").str()), ""},
      {"bytes after the gzip data", Gzip(Builder().Raw(files).End().str()) + "trailing junk bytes", ""},
      {"damaged trailer after the marker", endBadTrailer, ""},
      {"damaged data after the marker", tarwriter::GzipThenBadBlock(Builder().Raw(files).End().Raw(std::string(2048, 'j')).str()), ""},
      {"damaged data without a marker", tarwriter::GzipThenBadBlock(files), "failed to read next: gzip: invalid block type"},
      {"damaged trailer without a marker", noEndBadTrailer, "failed to read next: gzip: checksum error"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(platform::RemoveAll(dest_));
    error::Error e = Run(c.gz);
    EXPECT_EQ(e ? e.Text() : "", c.err) << c.what;
    EXPECT_EQ(Read("a"), "a") << c.what;
    EXPECT_EQ(Read("b"), std::string(3000, 'b')) << c.what;
  }
}

TEST_F(ExtractTest, OnlyAnEndMarker) {
  ASSERT_FALSE(Run(Gzip(Builder().End().str())));
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(Has(""));
}

TEST_F(ExtractTest, DamagedStreams) {
  const std::string good = Builder().File("first", "1").str();
  std::string badSum = tarwriter::HeaderBlock(Entry{.name = "second"});
  badSum[0] ^= 1;
  struct Case {
    const char* what;
    std::string gz;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"empty stream", "", "failed to create gzip reader: gzip: unexpected end of stream"},
      {"not gzip", "plain text, long enough", "failed to create gzip reader: gzip: invalid header"},
      {"bad checksum", Gzip(good + badSum + Builder().File("third", "3").End().str()),
       "failed to read next: tar: invalid header checksum"},
      {"zero block then a header", Gzip(good + std::string(512, '\0') + Builder().File("third", "3").End().str()),
       "failed to read next: tar: invalid header after a zero block"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(platform::RemoveAll(dest_));
    error::Error e = Run(c.gz);
    EXPECT_EQ(e.Text(), c.err) << c.what;
    EXPECT_FALSE(Has("third")) << c.what;
  }
}

TEST_F(ExtractTest, TruncatedDataLeavesWhatArrived) {
  const std::string tar = Builder().File("first", "1").File("big", std::string(5000, 'x')).End().str();
  const std::string cut = tar.substr(0, 1024 + 512 + 3000);
  error::Error e = Run(Gzip(cut));
  EXPECT_EQ(e.Text(), strfmt::Sprintf("failed to write file %s [0644]: failed to content to file %s: tar: unexpected end of archive",
                                      D("big").c_str(), D("big").c_str()));
  EXPECT_EQ(error::Innermost(e).Text(), "tar: unexpected end of archive");
  EXPECT_EQ(Read("first"), "1");
  EXPECT_EQ(Read("big"), std::string(3000, 'x'));
  // A gzip stream cut inside its compressed data fails with the decompressor's text.
  std::string gz = Gzip(Builder().File("first", "1").File("rnd", [] {
                          std::string s;
                          uint32_t x = 1;
                          for (int i = 0; i < 20000; i++) s += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
                          return s;
                        }()).End().str());
  ASSERT_FALSE(platform::RemoveAll(dest_));
  e = Run(gz.substr(0, gz.size() / 2));
  EXPECT_EQ(error::Innermost(e).Text(), "gzip: unexpected end of stream");
  EXPECT_EQ(Read("first"), "1");
}

TEST_F(ExtractTest, FileSystemFailures) {
  t_.Write("dest/plain", "p");
  ASSERT_FALSE(platform::MkdirAll(D("folder")));
  struct Case {
    const char* what;
    std::string gz;
    std::string prefix;  // of the text; the system's reason follows
  };
  const std::vector<Case> cases = {
      {"file over a folder", Gzip(Builder().File("folder", "x").File("after", "a").End().str()),
       "failed to write file " + D("folder") + " [0644]: failed to open file " + D("folder") + ": open " + D("folder") + ": "},
      {"file below a file", Gzip(Builder().File("plain/x", "x").File("after", "a").End().str()),
       "failed to write file " + D("plain/x") + " [0644]: failed to create directory " + D("plain") +
           " [0755]: mkdir " + D("plain") + ": "},
      {"folder over a file", Gzip(Builder().Dir("plain/", 0755).File("after", "a").End().str()),
       "failed to create directory " + D("plain") + " [020000000755]: mkdir " + D("plain") + ": "},
      {"hard link to nothing", Gzip(Builder().Add(Entry{.type = '1', .name = "hl", .linkname = "missing"}).File("after", "a").End().str()),
       "writeHardlink " + D("hl") + " (0644) failed: failed to create hardlink " + D("hl") + " -> " + D("missing") +
           ": link " + D("missing") + " " + D("hl") + ": "},
      {"hard link over a file", Gzip(Builder().Add(Entry{.type = '1', .name = "plain", .linkname = "folder"}).File("after", "a").End().str()),
       "writeHardlink " + D("plain") + " (0644) failed: failed to create hardlink " + D("plain") + " -> " + D("folder") +
           ": link " + D("folder") + " " + D("plain") + ": "},
  };
  for (const Case& c : cases) {
    error::Error e = Run(c.gz, 1);
    ASSERT_TRUE(e) << c.what;
    EXPECT_EQ(e.Text().substr(0, c.prefix.size()), c.prefix) << c.what << "\n" << e.Text();
    EXPECT_GT(e.Text().size(), c.prefix.size()) << c.what;
    EXPECT_FALSE(Has("after")) << c.what;
  }
}

#ifndef _WIN32
// A close that reports a late write failure fails the entry, on the way of a new file and on the
// way of one that is overwritten.
TEST_F(ExtractTest, FailedCloseFailsTheEntry) {
  const std::string gz = Gzip(Builder().File("a", "data").File("after", "x").End().str());
  for (bool existing : {false, true}) {
    ASSERT_FALSE(platform::RemoveAll(dest_));
    if (existing) t_.Write("dest/a", "old");
    log_.clear();
    testsupport::CloseFailure failing(D("a"));
    error::Error e = Run(gz, 1);
    ASSERT_TRUE(e) << existing;
    EXPECT_EQ(e.Text(), "failed to write file " + D("a") + " [0644]: failed to content to file " + D("a") + ": close " +
                            D("a") + ": " + std::strerror(EIO))
        << existing;
    EXPECT_FALSE(Has("after")) << existing;
    EXPECT_TRUE(log_.empty()) << existing << "\n" << log_.front();
  }
}
#endif

TEST_F(ExtractTest, HardLinks) {
  const std::string gz = Gzip(
      Builder().File("a", "shared").Add(Entry{.type = '1', .name = "sub/b", .linkname = "a"}).End().str());
  ASSERT_FALSE(Run(gz));
  EXPECT_EQ(Read("sub/b"), "shared");
  EXPECT_EQ(log_.back(), "info: OK - hardlink " + D("sub/b"));
}

#ifndef _WIN32
TEST_F(ExtractTest, SymbolicLinks) {
  const std::string gz = Gzip(Builder()
                                  .File("a/file", "target data")
                                  .Add(Entry{.type = '2', .name = "b/link", .linkname = "../a/file", .mode = 0777})
                                  .End()
                                  .str());
  ASSERT_FALSE(Run(gz));
  EXPECT_EQ(log_.back(), "info: OK - symlink " + D("b/link"));
  auto st = platform::Lstat(D("b/link"));
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->IsSymlink());
  EXPECT_EQ(Read("b/link"), "target data");
  // A link is never replaced.
  error::Error e = Run(gz, 1);
  EXPECT_EQ(e.Text(), "writeSymlink " + D("b/link") + " (01000000777) failed: failed to create symlink " + D("b/link") +
                          " -> ../a/file: symlink ../a/file " + D("b/link") + ": File exists");
}

// Under Behavior 0 an entry at or below a link made by this extraction is skipped when its target
// exists, like any other; one that would be written through the link is refused.
TEST_F(ExtractTest, EntriesAtSymbolicLinksUnderBehavior0) {
  const std::string outside = t_.Sub("outside");
  t_.Write("outside/victim", "safe");
  Entry toVictim{.type = '2', .name = "l", .linkname = outside + "/victim", .mode = 0777};
  Entry dangling{.type = '2', .name = "l", .linkname = outside + "/none", .mode = 0777};
  struct Case {
    const char* what;
    Builder archive;
    std::string err;  // "" for success
    std::vector<std::string> log;
  };
  std::vector<Case> cases = {
      {"the same link twice", Builder().Add(toVictim).Add(toVictim).File("after", "a").End(), "",
       {"info: OK - symlink " + D("l"), "info: Skip - " + D("l"), "info: OK - extract " + D("after")}},
      {"a file onto a link to an existing file", Builder().Add(toVictim).File("l", "x").File("after", "a").End(), "",
       {"info: OK - symlink " + D("l"), "info: Skip - " + D("l"), "info: OK - extract " + D("after")}},
      {"a file onto a dangling link", Builder().Add(dangling).File("l", "x").File("after", "a").End(),
       "refusing to extract l: it lies at or below the symbolic link " + D("l"), {"info: OK - symlink " + D("l")}},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(platform::RemoveAll(dest_));
    log_.clear();
    error::Error e = Run(Gzip(c.archive.str()), 0);
    EXPECT_EQ(e ? e.Text() : "", c.err) << c.what;
    EXPECT_EQ(log_, c.log) << c.what;
    EXPECT_EQ(Has("after"), c.err.empty()) << c.what;
    EXPECT_EQ(t_.Read("outside/victim"), "safe") << c.what;
    EXPECT_EQ(platform::ReadDir(outside)->size(), 1u) << c.what;
  }
}
#else
TEST_F(ExtractTest, SymbolicLinksOnWindows) {
  std::vector<std::pair<std::wstring, std::wstring>> calls;
  platform::SetSymlinkCallForTesting([&](const std::wstring& link, const std::wstring& target, unsigned long) {
    calls.push_back({link, target});
    return 0ul;
  });
  const std::string gz = Gzip(Builder().Add(Entry{.type = '2', .name = "b/link", .linkname = "../a/file"}).End().str());
  error::Error e = Run(gz);
  platform::SetSymlinkCallForTesting(nullptr);
  ASSERT_FALSE(e) << e.Text();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, L"..\\a\\file");
  EXPECT_NE(calls[0].first.find(L"\\dest\\b\\link"), std::wstring::npos);
  EXPECT_TRUE(platform::Stat(D("b"))->IsDir());
  EXPECT_EQ(log_.back(), "info: OK - symlink " + D("b\\link"));
}
#endif

TEST_F(ExtractTest, NamesOutsideTheDestinationAreRefused) {
  const std::string outside = t_.Sub("outside");
  ASSERT_FALSE(platform::MkdirAll(outside));
  struct Case {
    const char* what;
    Builder archive;
    std::string err;
  };
  Builder climb, deep, link, drive, viaSymlink, ontoSymlink;
  climb.File("../outside/x", "x").File("after", "a").End();
  deep.File("in/../../outside/x", "x").End();
  link.File("a", "a").Add(Entry{.type = '1', .name = "hl", .linkname = "../outside/victim"}).End();
  drive.File("C:/outside/x", "x").End();
  viaSymlink.Add(Entry{.type = '2', .name = "l", .linkname = outside}).File("l/x", "x").End();
  ontoSymlink.Add(Entry{.type = '2', .name = "l", .linkname = outside + "/victim"}).File("l", "x").End();
  std::vector<Case> cases = {
      {"climbing", climb, "refusing to extract ../outside/x: it lies outside " + dest_},
      {"climbing from inside", deep, "refusing to extract in/../../outside/x: it lies outside " + dest_},
      {"hard link name", link, "refusing to extract hl: its link ../outside/victim lies outside " + dest_},
      {"through a symbolic link", viaSymlink, "refusing to extract l/x: it lies at or below the symbolic link " + D("l")},
      {"onto a symbolic link", ontoSymlink, "refusing to extract l: it lies at or below the symbolic link " + D("l")},
  };
#ifdef _WIN32
  cases.push_back({"drive-qualified", drive, "refusing to extract C:/outside/x: it lies outside " + dest_});
  platform::SetSymlinkCallForTesting([](const std::wstring&, const std::wstring&, unsigned long) { return 0ul; });
#endif
  t_.Write("outside/victim", "safe");
  for (const Case& c : cases) {
    ASSERT_FALSE(platform::RemoveAll(dest_));
    error::Error e = Run(Gzip(c.archive.str()), 1);
    EXPECT_EQ(e.Text(), c.err) << c.what;
    EXPECT_FALSE(Has("after")) << c.what;
    auto entries = platform::ReadDir(outside);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 1u) << c.what;
    EXPECT_EQ(t_.Read("outside/victim"), "safe") << c.what;
  }
#ifdef _WIN32
  platform::SetSymlinkCallForTesting(nullptr);
#endif
  // A leading separator roots the name in the destination.
  ASSERT_FALSE(platform::RemoveAll(dest_));
  ASSERT_FALSE(Run(Gzip(Builder().File("/rooted/x", "r").End().str())));
  EXPECT_EQ(Read("rooted/x"), "r");
}

}  // namespace
