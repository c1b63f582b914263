#include "plaudin/internal/archive/compress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/zip_check.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <csignal>
#endif

namespace zipcheck = testsupport::zipcheck;

namespace plaudin::archive {
namespace {

using filepath::Join;

// Collects the log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    logging::SetSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { logging::SetSink({}); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// The working directory of the test process, put back after each test.
class CompressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto wd = platform::Getwd();
    ASSERT_TRUE(wd);
    wd_ = *wd;
  }
  void TearDown() override { ASSERT_FALSE(platform::Chdir(wd_)); }

  std::string Cwd() {
    auto wd = platform::Getwd();
    return wd ? *wd : "?";
  }

  // An installation: var with an old backup, env with a small tree and a top-level file.
  std::string MakePrefix() {
    std::string p = tmp_.Sub("prefix");
    tmp_.Write("prefix/var/zendrel/zendrel_20200101000000.zip", "old backup");
    tmp_.Write("prefix/var/log/agent.log", "log");
    tmp_.Write("prefix/env/Lib/os.py", std::string(20000, 'o'));
    tmp_.Write("prefix/env/Lib/photo.JPG", "jpeg bytes");
    tmp_.Write("prefix/env/Lib/data.tar.gz", "gzip bytes");
    tmp_.Write("prefix/env/Lib/notes.txt", "notes notes notes notes");
    tmp_.Write("prefix/env/Lib/LICENSE", "no extension");
    tmp_.Write("prefix/env/README", "readme");
    EXPECT_FALSE(platform::MkdirAll(Join(p, "env", "empty")));
    tmp_.Write("prefix/uninstaller.bat", "@echo off\r\n");
    return p;
  }

  testsupport::TempDir tmp_;
  std::string wd_;
};

TEST_F(CompressTest, BacksUpTopLevelEntriesInNameOrder) {
  std::string prefix = MakePrefix();
  std::string dest = Join(prefix, "var", "zendrel", "zendrel_20240102030405.zip");
  LogCapture log;
  error::Error err = Compress(prefix, dest, {.Excludes = {"var"}});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(Cwd(), wd_);

  zipcheck::Archive a = zipcheck::ReadBack(dest);
  EXPECT_EQ(zipcheck::Names(a), (std::vector<std::string>{
                                   "env/", "env/Lib/", "env/Lib/LICENSE",
                                   "env/Lib/data.tar.gz", "env/Lib/notes.txt", "env/Lib/os.py",
                                   "env/Lib/photo.JPG", "env/README", "env/empty/", "uninstaller.bat"}));
  for (const zipcheck::Entry& e : a.entries) {
    SCOPED_TRACE(e.name);
    bool dir = e.name.back() == '/';
    std::string rel = dir ? e.name.substr(0, e.name.size() - 1) : e.name;
    std::string onDisk = Join(prefix, filepath::FromSlash(rel));
    auto fi = platform::Lstat(onDisk);
    ASSERT_TRUE(fi);
    EXPECT_EQ(e.localTime, static_cast<uint32_t>(fi->mtime));
    EXPECT_EQ(e.external >> 16, (dir ? 0040000u : 0100000u) | fi->mode);
    EXPECT_EQ(e.descriptor, !dir);
    bool stored = dir || e.name.ends_with(".JPG") || e.name.ends_with(".gz");
    EXPECT_EQ(e.method, stored ? 0 : 8);
    if (!dir) {
      EXPECT_EQ(e.content, tmp_.Read(Join("prefix", filepath::FromSlash(rel))));
    }
  }
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(": info: Compressing 2 files into " + dest + "\n")) << lines[0];
  // The old backup is untouched.
  EXPECT_EQ(tmp_.Read("prefix/var/zendrel/zendrel_20200101000000.zip"), "old backup");
}

TEST_F(CompressTest, EmptyOrAllExcludedSourceGivesAnArchiveWithoutEntries) {
  const struct {
    const char* name;
    std::vector<std::string> excludes;
    bool withVar;
  } cases[] = {{"empty", {}, false}, {"only-var", {"var"}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string src = tmp_.Sub(c.name);
    ASSERT_FALSE(platform::MkdirAll(src));
    if (c.withVar) tmp_.Write(std::string(c.name) + "/var/x", "x");
    std::string dest = tmp_.Sub(std::string(c.name) + ".zip");
    LogCapture log;
    ASSERT_FALSE(Compress(src, dest, {.Excludes = c.excludes}));
    EXPECT_TRUE(zipcheck::ReadBack(dest).entries.empty());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Lines()[0].ends_with(": info: Compressing 0 files into " + dest + "\n"));
  }
}

#ifdef _WIN32
constexpr bool kCaseBlind = true;
#else
constexpr bool kCaseBlind = false;
#endif

TEST_F(CompressTest, ExcludesCompareAsTheFileSystemDoes) {
  std::string src = tmp_.Sub("src");
  tmp_.Write("src/VAR/x.txt", "x");
  tmp_.Write("src/var.txt", "y");
  tmp_.Write("src/zendrel", "z");
  std::string dest = tmp_.Sub("out.zip");
  ASSERT_FALSE(Compress(src, dest, {.Excludes = {"var", std::string("zendrel") + filepath::kSeparator}}));
  const std::vector<std::string> want =
      kCaseBlind ? std::vector<std::string>{"var.txt"} : std::vector<std::string>{"VAR/", "VAR/x.txt", "var.txt"};
  EXPECT_EQ(zipcheck::Names(zipcheck::ReadBack(dest)), want);
}

// A trailing separator, a relative source and a relative destination all give the same
// archive: both are taken against the working directory of the call.
TEST_F(CompressTest, SourceSpellingsGiveTheSameNames) {
  MakePrefix();
  ASSERT_FALSE(platform::Chdir(tmp_.path()));
  std::string here = Cwd();
  std::string sep(1, filepath::kSeparator);
  const struct {
    std::string source, dest, absDest;
  } cases[] = {
      {tmp_.Sub("prefix") + sep, tmp_.Sub("a.zip"), tmp_.Sub("a.zip")},
      {"prefix", "b.zip", Join(here, "b.zip")},
      {"prefix" + sep, Join("out", "c.zip"), Join(here, "out", "c.zip")},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.dest);
    error::Error err = Compress(c.source, c.dest, {.Excludes = {"var"}});
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(Cwd(), here);
    std::vector<std::string> names = zipcheck::Names(zipcheck::ReadBack(c.absDest));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "env/");
    EXPECT_EQ(names.back(), "uninstaller.bat");
    if (want.empty()) want = names;
    EXPECT_EQ(names, want);
  }
}

#ifndef _WIN32
// A backup that reads its own growing file writes without end: bounded here, it fails instead.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = saved_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};
#endif

// Whatever spelling reaches the destination, the walk passes over it and reads it never.
TEST_F(CompressTest, DestinationIsNeverAddedToItself) {
  std::string prefix = MakePrefix();
  struct Case {
    std::string name, dest, entry;
  };
  std::vector<Case> cases = {{"as walked", Join(prefix, "var", "zendrel", "a.zip"), "var/zendrel/a.zip"}};
#ifdef _WIN32
  cases.push_back({"other case", Join(prefix, "VAR", "ZENDREL", "b.zip"), "var/zendrel/b.zip"});
#else
  ASSERT_FALSE(platform::Symlink(Join(prefix, "var"), tmp_.Sub("alias")));
  cases.push_back({"through a link", Join(tmp_.Sub("alias"), "zendrel", "b.zip"), "var/zendrel/b.zip"});
  FileSizeLimit limit(64 << 20);
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error::Error err = Compress(prefix, c.dest, {});
    ASSERT_FALSE(err) << err.Text();
    std::vector<std::string> names = zipcheck::Names(zipcheck::ReadBack(c.dest));
    EXPECT_NE(std::find(names.begin(), names.end(), "var/zendrel/zendrel_20200101000000.zip"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), c.entry), names.end());
  }
}

// Each failure with its full text; the working directory is the caller's afterwards, and what
// existed before is untouched.
TEST_F(CompressTest, FailuresBeforeTheWalk) {
  std::string prefix = MakePrefix();
  std::string file = Join(prefix, "uninstaller.bat");
  std::string existing = tmp_.Sub("existing.zip");
  tmp_.Write("existing.zip", "precious");
  std::string missing = tmp_.Sub("missing");
  std::string longName = std::string(300, 'n') + ".zip";
  std::string deepDest = Join(tmp_.path(), "made", "for", longName);

  auto reason = [](error::Error e) { return e.Text(); };
  const struct {
    std::string source, dest, want;
  } cases[] = {
      {missing, tmp_.Sub("x.zip"), "failed to change directory " + missing + ": " + reason(platform::Chdir(missing))},
      {file, tmp_.Sub("x.zip"), "failed to change directory " + file + ": " + reason(platform::Chdir(file))},
      {prefix, tmp_.Sub("x.tar.bz"), "format unrecognized by filename: " + tmp_.Sub("x.tar.bz")},
      {prefix, existing, "file already exists: " + existing},
      {prefix, Join(file, "x.zip"),
       "making folder for destination: " + file + ": making directory: " + reason(platform::MkdirAll(file))},
      {prefix, deepDest, "creating " + deepDest + ".partial: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    error::Error err = Compress(c.source, c.dest, {.Excludes = {"var"}});
    std::string want = c.want;
    if (c.dest == deepDest) {
      want += platform::OpenFile(deepDest + ".partial", platform::kWrite | platform::kCreate).error().Text();
    }
    EXPECT_EQ(err.Text(), want);
    EXPECT_EQ(Cwd(), wd_);
  }
  EXPECT_EQ(tmp_.Read("existing.zip"), "precious");
  // The folders made for the destination stay after the failure to create it.
  auto made = platform::Stat(Join(tmp_.path(), "made", "for"));
  EXPECT_TRUE(made && made->IsDir());
}

#ifndef _WIN32
// Links are entries of their own and are not entered; a link whose target is missing cannot be
// opened, which ends the backup and leaves no archive under either name.
TEST_F(CompressTest, LinksAreEntriesAndAFailedOpenLeavesNoArchive) {
  std::string src = tmp_.Sub("src");
  tmp_.Write("src/a/file.txt", "content");
  tmp_.Write("src/b/target/inner.txt", "not to be entered");
  ASSERT_FALSE(platform::Symlink("target", Join(src, "b", "link")));
  std::string dest = Join(src, "out", "backup.zip");

  ASSERT_FALSE(Compress(src, dest, {.Excludes = {"out"}}));
  zipcheck::Archive a = zipcheck::ReadBack(dest);
  EXPECT_EQ(zipcheck::Names(a), (std::vector<std::string>{"a/", "a/file.txt", "b/", "b/link", "b/target/",
                                                         "b/target/inner.txt"}));
  const zipcheck::Entry& link = a.entries[3];
  EXPECT_EQ(link.external >> 16, 0120777u);
  EXPECT_EQ(link.uncompressed, 0u);

  ASSERT_FALSE(platform::Symlink("nowhere", Join(src, "b", "zz-dangling")));
  tmp_.Write("src/c/after.txt", "never reached");
  std::string second = Join(src, "out", "second.zip");
  error::Error err = Compress(src, second, {.Excludes = {"out"}});
  std::string bad = Join(src, "b", "zz-dangling");
  auto open = platform::OpenFile(bad, platform::kRead);
  ASSERT_FALSE(open);
  EXPECT_EQ(err.Text(), "walking " + Join(src, "b") + ": " + bad + ": opening: " + open.error().Text());
  EXPECT_EQ(Cwd(), wd_);
  EXPECT_FALSE(platform::Lstat(second));
  EXPECT_FALSE(platform::Lstat(second + ".partial"));
}

// A top-level link whose target is missing fails when the source's status is read.
TEST_F(CompressTest, DanglingTopLevelLinkFailsAtItsStatus) {
  std::string src = tmp_.Sub("src");
  tmp_.Write("src/a.txt", "a");
  ASSERT_FALSE(platform::Symlink("nowhere", Join(src, "b")));
  std::string dest = tmp_.Sub("backup.zip");
  error::Error err = Compress(src, dest, {});
  std::string b = Join(src, "b");
  EXPECT_EQ(err.Text(), "walking " + b + ": " + b + ": stat: " + platform::Stat(b).error().Text());
  EXPECT_FALSE(platform::Lstat(dest));
  EXPECT_FALSE(platform::Lstat(dest + ".partial"));
}
#endif

#ifdef _WIN32
// A file that another program holds open without read sharing cannot be opened: the failure
// names the top-level source and the file, and no archive is left.
TEST_F(CompressTest, FileLockedByAnotherProgramEndsTheBackup) {
  std::string src = tmp_.Sub("src");
  tmp_.Write("src/a/file.txt", "content");
  tmp_.Write("src/b/locked.dat", "held");
  tmp_.Write("src/c/after.txt", "never reached");
  std::string locked = Join(src, "b", "locked.dat");
  HANDLE h = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto open = platform::OpenFile(locked, platform::kRead);
  std::string dest = tmp_.Sub("backup.zip");
  error::Error err = Compress(src, dest, {});
  CloseHandle(h);
  ASSERT_FALSE(open);
  EXPECT_EQ(err.Text(), "walking " + Join(src, "b") + ": " + locked + ": opening: " + open.error().Text());
  EXPECT_EQ(Cwd(), wd_);
  EXPECT_FALSE(platform::Lstat(dest));
  EXPECT_FALSE(platform::Lstat(dest + ".partial"));
}
#endif

// A file of more than 4 GiB, sparse so that it costs no disk, takes the ZIP64 sizes.
TEST_F(CompressTest, FileOver4GiBUsesZip64) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::space_info space = fs::space(tmp_.path(), ec);
  if (ec || space.available < (6ull << 30)) {
    GTEST_SKIP() << "skipped: needs 6 GiB free below " << tmp_.path() << " in case sparse files are not";
  }
  const uint64_t size = (4ull << 30) + 4097;
  std::string src = tmp_.Sub("src");
  tmp_.Write("src/small.txt", "small");
  {
    std::ofstream f(fs::path(Join(src, "huge.bin")), std::ios::binary);
    f.seekp(static_cast<std::streamoff>(size - 4));
    f.write("tail", 4);
    ASSERT_TRUE(f.good());
  }
  std::string dest = tmp_.Sub("big.zip");
  error::Error err = Compress(src, dest, {});
  ASSERT_FALSE(err) << err.Text();

  std::string why;
  auto a = zipcheck::Read(dest, &why, false);
  ASSERT_TRUE(a) << why;
  ASSERT_EQ(zipcheck::Names(*a), (std::vector<std::string>{"huge.bin", "small.txt"}));
  const zipcheck::Entry& huge = a->entries[0];
  EXPECT_EQ(huge.uncompressed, size);
  EXPECT_TRUE(huge.localZip64 && huge.centralZip64);
  EXPECT_EQ(huge.needed, 45);
  EXPECT_EQ(huge.madeBy, 0x0300 | 45);
  const zipcheck::Entry& small = a->entries[1];
  EXPECT_FALSE(small.localZip64 || small.centralZip64);
  EXPECT_EQ(small.needed, 20);
  EXPECT_FALSE(a->zip64End);
  if (!zipcheck::kOutsideReaders) return;
  EXPECT_NE(zipcheck::ZipinfoVerbose(dest).find("minimum software version required to extract:   4.5"),
            std::string::npos);
  EXPECT_EQ(zipcheck::PythonFields(dest).substr(0, 18), "huge.bin 3 45 45 8");
  // Every outside reader inflates the 4 GiB again, over a minute in all, so only on request.
  if (platform::LookupEnv("ZENDREL_TEST_ZIP64_READERS").value_or("") != "1") {
    std::cout << "ZIP64: the outside readers' full test runs with ZENDREL_TEST_ZIP64_READERS=1\n";
    return;
  }
  EXPECT_EQ(zipcheck::CheckWithOutsideReaders(dest), "");
}

}  // namespace
}  // namespace plaudin::archive
