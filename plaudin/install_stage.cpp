// The installation stage: the installed service uninstalled, the old core (env) removed, and
// the embedded archives extracted into the prefix with a progress bar each; also the checks that
// read every archive and asset whole before the run changes anything.
#include <mutex>
#include <string>
#include <vector>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/console.h"
#include "platform/files.h"
#include "plaudin/assets_windows.h"
#include "plaudin/errors.h"
#include "plaudin/install_stage.h"
#include "plaudin/internal/archive/extract.h"
#include "plaudin/internal/zendrel/zendrel.h"
#include "plaudin/plaudin.h"
#include "plaudin/prefix_security.h"
#include "plaudin/settings_windows.h"
#include "progress/progress.h"
#include "strfmt/strfmt.h"

namespace plaudin {

using error::Error;
using strfmt::Sprintf;

namespace {

std::mutex g_outMu;
stream::Writer* g_testOut = nullptr;
int g_testWidth = 0;

// The bars go to standard output directly, never into the log; a line is one cell shorter than
// the console so that the cursor never wraps.
stream::Writer& barOutput(int* width) {
  std::lock_guard<std::mutex> lock(g_outMu);
  if (g_testOut) {
    *width = g_testWidth;
    return *g_testOut;
  }
  int cols = platform::console::OutputBufferWidth();
  *width = cols > 0 ? cols - 1 : 0;
  return platform::console::Output();
}

Error extractArchive(const std::string& prefix, const settingsArchive& a) {
  const std::string dest = a.Dest.empty() ? prefix : filepath::Join(prefix, a.Dest);
  auto asset = assets::Open(a.Path);
  if (!asset) return CriticalError(error::Wrap(asset.error(), Sprintf("failed to open %s", a.Path.c_str())));
  const assets::AssetStat st = (*asset)->Stat();

  int width = 0;
  stream::Writer& out = barOutput(&width);
  progress::Bar bar(static_cast<int64_t>(st.size), out, width);
  bar.SetPrefix(Sprintf("  %s", filepath::posix::Base(a.Path).c_str()));
  bar.Start();
  progress::CountingReader counted(**asset, bar);
  archive::ExtractOptions opts;
  opts.Behavior = a.Behavior;
  Error err = archive::Extract(counted, dest, opts);
  bar.Finish();
  (*asset)->Close();
  return err;
}

}  // namespace

Error checkArchives() {
  for (const settingsArchive& a : settings.Archives) {
    auto asset = assets::Open(a.Path);
    if (!asset) return CriticalError(error::Wrap(asset.error(), Sprintf("failed to open %s", a.Path.c_str())));
    Error err = archive::Check(**asset);
    (*asset)->Close();
    if (err) return CriticalError(error::Wrap(err, Sprintf("damaged archive %s", a.Path.c_str())));
  }
  return {};
}

Error checkAssets() {
  std::vector<std::string> paths = {settings.Statics.VersionsPath, settings.Statics.UninstallerPath};
  for (const char* icon : kIcons) paths.push_back(kIconAssetFolder + std::string(icon));
  for (const std::string& path : paths) {
    if (auto data = readAsset(path); !data) return data.error();
  }
  return {};
}

error::Result<std::string> readAsset(const std::string& path) {
  auto data = assets::ReadFile(path);
  if (!data) {
    const char* what = data.error().step == assets::ReadError::kOpen ? "failed to open " : "failed to read ";
    return error::Fail(CriticalError(error::Wrap(data.error().cause, what + path)));
  }
  return *std::move(data);
}

void SetProgressOutputForTesting(stream::Writer* out, int width) {
  std::lock_guard<std::mutex> lock(g_outMu);
  g_testOut = out;
  g_testWidth = width;
}

Error Plaudin::installZendrel() {
  // The prefix may have appeared since the run's first check: nothing is run or removed below
  // one that a user made.
  if (Error e = judgeAbove(prefix_)) return e;
  Println();
  Println("  Uninstalling zendrel service ...");
  if (Error e = zendrel::Zendrel{prefix_}.UninstallService()) {
    LOGF("debug: Failed to uninstall zendrel service: %s\n", e.Text().c_str());
  }

  Println("  Removing a core of the installed zendrel ...");
  if (Error e = platform::RemoveAll(filepath::Join(prefix_, "env"))) return e;

  Println("  Extracting archives ...");
  if (Error e = createPrefix(prefix_)) return e;
  // Before the archives bring etc and the settings stage writes the token into it.
  if (Error e = closePrivateFolders(prefix_)) return e;
  for (const settingsArchive& a : settings.Archives) {
    if (Error e = extractArchive(prefix_, a)) return e;
  }
  Println();
  return {};
}

}  // namespace plaudin
