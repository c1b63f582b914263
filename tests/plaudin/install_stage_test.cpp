#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/files.h"
#include "plaudin/assets_windows.h"
#include "plaudin/errors.h"
#include "plaudin/install_stage.h"
#include "plaudin/plaudin.h"
#include "plaudin/settings_windows.h"
#include "progress/progress.h"
#include "support/recorder/fixture.h"
#include "support/tar_writer.h"
#include "support/temp_dir.h"

namespace tarwriter = testsupport::tarwriter;

using tarwriter::Builder;
using tarwriter::Gzip;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

const std::string kSkeleton = "/assets/windows/skeleton.tar.gz";
const std::string kInitial = "/assets/windows/initial.tar.gz";
const std::string kRuntime = "/assets/windows/zendrel.tar.gz";

std::string skeletonArchive() {
  return Gzip(Builder()
                  .Dir("./", 0777)
                  .Dir("./Scripts/", 0777)
                  .File("./Scripts/zendrel.bat", "new script", 0777)
                  .Dir("./etc/", 0777)
                  .File("./etc/skeleton.conf", "skeleton v2", 0666)
                  .End()
                  .str());
}
std::string initialArchive() {
  return Gzip(Builder().Dir("./", 0777).Dir("./etc/", 0777).File("./etc/zendrel.conf", "initial", 0666).End().str());
}
std::string runtimeArchive() {
  return Gzip(Builder().File("bin/zendrel.exe", std::string(5000, 'z'), 0777).File("lib/core.dll", "core", 0666).End().str());
}

// One drawn bar: its draws (each without the carriage return that begins it).
std::vector<std::vector<std::string>> barsOf(const std::string& out) {
  std::vector<std::vector<std::string>> bars;
  size_t start = 0;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    EXPECT_NE(nl, std::string::npos) << "a bar without its line break";
    if (nl == std::string::npos) break;
    std::string seg = out.substr(start, nl - start);
    std::vector<std::string> draws;
    EXPECT_EQ(seg.rfind("\r", 0), 0u) << seg;
    size_t p = 0;
    while (p < seg.size()) {
      size_t q = seg.find('\r', p + 1);
      draws.push_back(seg.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1));
      p = q == std::string::npos ? seg.size() : q;
    }
    bars.push_back(draws);
    start = nl + 1;
  }
  return bars;
}

class InstallStage : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = plaudin::settings.Archives;
    plaudin::settings.Archives = {
        {.Path = kSkeleton, .Dest = "", .Behavior = plaudin::archive::kBehaviorOverwrite},
        {.Path = kInitial, .Dest = "", .Behavior = plaudin::archive::kBehaviorKeep},
        {.Path = kRuntime, .Dest = "env", .Behavior = plaudin::archive::kBehaviorKeep},
    };
    Mount({{kSkeleton, skeletonArchive()}, {kInitial, initialArchive()}, {kRuntime, runtimeArchive()}});
    plaudin::SetProgressOutputForTesting(&bars_, 0);
    logging::SetSink([this](std::string_view line) { log_ += line; });
  }
  void TearDown() override {
    logging::SetSink({});
    plaudin::SetProgressOutputForTesting(nullptr, 0);
    plaudin::assets::Mount(nullptr);
    plaudin::settings.Archives = saved_;
  }

  void Mount(const std::vector<std::pair<std::string, std::string>>& files) {
    table_ = plaudin::assets::Table::FromFiles(files);
    plaudin::assets::Mount(&table_);
  }

  // A fresh installer object on the prefix; output, bars and log start empty.
  error::Error Run() {
    out_.clear();
    bars_.clear();
    log_.clear();
    plaudin::Options o;
    o.Config = &config_;
    o.Prefix = prefix_;
    o.Batch = true;
    o.Writer = &out_;
    auto p = plaudin::Plaudin::New(o);
    return p->installZendrel();
  }

  std::string P(const std::string& rel) const { return filepath::Join(prefix_, rel); }
  std::string Read(const std::string& rel) const {
    auto r = platform::ReadFile(P(rel));
    return r ? *r : "<missing>";
  }
  size_t Size(const std::string& path) const { return table_.Find(path)->size; }

  TempDir t_;
  std::string prefix_ = t_.Sub("pre fix");
  plaudin::Config config_;
  stream::StringWriter out_, bars_;
  std::string log_;
  plaudin::assets::Table table_;
  std::vector<plaudin::settingsArchive> saved_;
};

const char* kSteps =
    "\n"
    "  Uninstalling zendrel service ...\n"
    "  Removing a core of the installed zendrel ...\n"
    "  Extracting archives ...\n";

TEST_F(InstallStage, FreshPrefix) {
  ASSERT_FALSE(Run());
  EXPECT_EQ(out_.str(), std::string(kSteps) + "\n");
  EXPECT_EQ(Read("Scripts/zendrel.bat"), "new script");
  EXPECT_EQ(Read("etc/skeleton.conf"), "skeleton v2");
  EXPECT_EQ(Read("etc/zendrel.conf"), "initial");
  EXPECT_EQ(Read("env/bin/zendrel.exe"), std::string(5000, 'z'));
  EXPECT_EQ(Read("env/lib/core.dll"), "core");

  // The failed unregistering leaves one debug line; every entry leaves one line.
  EXPECT_NE(log_.find(": debug: Failed to uninstall zendrel service: failed to uninstall zendrel service/daemon: "),
            std::string::npos)
      << log_;
  for (const std::string& line : {"info: Overwrite - mkdir " + prefix_, "info: OK - extract " + P("Scripts/zendrel.bat"),
                                  "info: Skip - " + P("etc"), "info: OK - extract " + P("etc/zendrel.conf"),
                                  "info: OK - extract " + P("env/bin/zendrel.exe")}) {
    EXPECT_NE(log_.find(": " + line + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(log_.find('\r'), std::string::npos);
  EXPECT_EQ(log_.find(".tar.gz"), std::string::npos);

  // Standard output is no console here: no bar part and no padding.
  auto bars = barsOf(bars_.str());
  ASSERT_EQ(bars.size(), 3u);
  const std::vector<std::string> names = {kSkeleton, kInitial, kRuntime};
  for (size_t i = 0; i < 3; i++) {
    const std::string name = "  " + filepath::posix::Base(names[i]);
    const std::string total = progress::Bytes(static_cast<int64_t>(Size(names[i])));
    EXPECT_EQ(bars[i].front(), name + " 0 B / " + total + "    0.00%");
    EXPECT_EQ(bars[i].back().rfind(name + " " + total + " / " + total + "  100.00% ", 0), 0u) << bars[i].back();
    EXPECT_EQ(bars[i].back().back(), 's');
  }
}

TEST_F(InstallStage, Reinstallation) {
  ASSERT_FALSE(Run());
  ASSERT_FALSE(platform::WriteFile(P("etc/zendrel.conf"), "edited by the user"));
  ASSERT_FALSE(platform::WriteFile(P("etc/skeleton.conf"), "old skeleton"));
  ASSERT_FALSE(platform::WriteFile(P("env/stale.dll"), "stale"));
  ASSERT_TRUE(testsupport::WriteForwarder(P("Scripts/zendrel.bat")));
  const std::string record = t_.Sub("calls");
  ScopedEnv env("RECORDER_OUT", record.c_str());

  ASSERT_FALSE(Run());
  // The old control script was called; the new one that replaced it records nothing.
  EXPECT_EQ(testsupport::ReadRecord(record), (std::vector<std::vector<std::string>>{{"service", "uninstall"}}));
  EXPECT_EQ(log_.find("Failed to uninstall"), std::string::npos) << log_;
  EXPECT_EQ(Read("Scripts/zendrel.bat"), "new script");
  EXPECT_EQ(Read("etc/skeleton.conf"), "skeleton v2");
  EXPECT_EQ(Read("etc/zendrel.conf"), "edited by the user");
  EXPECT_FALSE(platform::Lstat(P("env/stale.dll")));
  EXPECT_EQ(Read("env/bin/zendrel.exe"), std::string(5000, 'z'));
  EXPECT_NE(log_.find(": info: Overwrite - extract " + P("etc/skeleton.conf") + "\n"), std::string::npos);
  EXPECT_NE(log_.find(": info: Skip - " + P("etc/zendrel.conf") + "\n"), std::string::npos);
  EXPECT_NE(log_.find(": info: OK - extract " + P("env/lib/core.dll") + "\n"), std::string::npos);
}

TEST_F(InstallStage, PrefixTakenByAFile) {
  t_.Write("pre fix", "a file");
  error::Error e = Run();
  ASSERT_TRUE(e);
  EXPECT_EQ(e.kind(), error::kPlain);
  // Either the removal of env below it or the creation of the prefix fails, as the system has it.
  const std::string steps = kSteps;
  const std::string beforeExtracting = steps.substr(0, steps.find("  Extracting"));
  if (out_.str() == steps) {
    EXPECT_EQ(e.Text().rfind("failed to create " + prefix_ + ": mkdir " + prefix_ + ": ", 0), 0u) << e.Text();
  } else {
    EXPECT_EQ(out_.str(), beforeExtracting);
  }
  EXPECT_EQ(bars_.str(), "");
  EXPECT_EQ(Read(""), "a file");
}

TEST_F(InstallStage, SecondArchiveFails) {
  // Whole gzip data around a tar header that is not one: only the extraction can tell.
  const std::string damaged = Gzip(std::string(512, 'x'));
  Mount({{kSkeleton, skeletonArchive()}, {kInitial, damaged}, {kRuntime, runtimeArchive()}});
  error::Error e = Run();
  ASSERT_TRUE(e);
  EXPECT_EQ(e.kind(), error::kPlain);
  EXPECT_EQ(error::Innermost(e).Text(), "tar: invalid header checksum");
  EXPECT_EQ(out_.str(), kSteps);  // no closing empty line
  EXPECT_EQ(Read("Scripts/zendrel.bat"), "new script");
  EXPECT_FALSE(platform::Lstat(P("env")));
  auto bars = barsOf(bars_.str());
  ASSERT_EQ(bars.size(), 2u);
  const std::string total = progress::Bytes(static_cast<int64_t>(damaged.size()));
  EXPECT_EQ(bars[1].back().rfind("  initial.tar.gz " + total + " / " + total + "  100.00% ", 0), 0u)
      << bars[1].back();
}

// A missing or damaged archive is found by reading it whole, before anything is extracted.
TEST_F(InstallStage, MissingOrDamagedArchiveIsCritical) {
  const std::string good = runtimeArchive();
  auto flipped = [&good](size_t at) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ 0x55);
    return s;
  };
  const struct {
    const char* name;
    std::optional<std::string> runtime;  // nullopt: the asset is missing
    std::string text;
  } cases[] = {
      {"missing", std::nullopt, "failed to open " + kRuntime + ": file does not exist"},
      {"cut short", good.substr(0, good.size() / 2), "damaged archive " + kRuntime + ": gzip: unexpected end of stream"},
      {"no trailer", good.substr(0, good.size() - 8), "damaged archive " + kRuntime + ": gzip: unexpected end of stream"},
      {"checksum", flipped(good.size() - 8), "damaged archive " + kRuntime + ": gzip: checksum error"},
      {"length", flipped(good.size() - 1), "damaged archive " + kRuntime + ": gzip: checksum error"},
      {"header", flipped(0), "damaged archive " + kRuntime + ": gzip: invalid header"},
      {"data", flipped(good.size() / 2), ""},
      {"garbage behind", good + "junk behind it", "damaged archive " + kRuntime + ": gzip: invalid header"},
  };
  ASSERT_FALSE(plaudin::checkArchives());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> files = {{kSkeleton, skeletonArchive()}, {kInitial, initialArchive()}};
    if (c.runtime) files.push_back({kRuntime, *c.runtime});
    Mount(files);
    error::Error e = plaudin::checkArchives();
    ASSERT_TRUE(e);
    EXPECT_EQ(e.kind(), plaudin::kCriticalError);
    if (c.text.empty()) {
      EXPECT_EQ(e.Text().rfind("damaged archive " + kRuntime + ": gzip: ", 0), 0u) << e.Text();
    } else {
      EXPECT_EQ(e.Text(), c.text);
    }
    EXPECT_EQ(bars_.str(), "");
    EXPECT_EQ(log_, "");
    EXPECT_FALSE(platform::Lstat(prefix_));
  }
}

TEST_F(InstallStage, ConsoleWidths) {
  const std::string total = progress::Bytes(static_cast<int64_t>(Size(kSkeleton)));
  const std::string around = "  skeleton.tar.gz 0 B / " + total + "    0.00%";
  struct Case {
    int width;
    std::string first;
  };
  const std::vector<Case> cases = {
      // Too narrow for one cell: no brackets; blanks only up to the width.
      {20, around},
      {static_cast<int>(around.size()) + 2, around + "  "},
      // Room for the bar: brackets and cells fill the line.
      {static_cast<int>(around.size()) + 3, "  skeleton.tar.gz 0 B / " + total + " [-]   0.00%"},
      {static_cast<int>(around.size()) + 12, "  skeleton.tar.gz 0 B / " + total + " [" + std::string(10, '-') + "]   0.00%"},
  };
  for (const Case& c : cases) {
    plaudin::SetProgressOutputForTesting(&bars_, c.width);
    ASSERT_FALSE(platform::RemoveAll(prefix_));
    ASSERT_FALSE(Run());
    auto bars = barsOf(bars_.str());
    ASSERT_EQ(bars.size(), 3u) << c.width;
    EXPECT_EQ(bars[0].front(), c.first) << c.width;
  }
}

}  // namespace
