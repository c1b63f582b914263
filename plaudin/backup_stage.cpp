// The backup of an existing installation, before the installation stage changes it.
#include "filepath/filepath.h"
#include "log/log.h"
#include "plaudin/errors.h"
#include "plaudin/internal/archive/compress.h"
#include "platform/files.h"
#include "plaudin/plaudin.h"
#include "plaudin/prefix_security.h"
#include "plaudin/settings_windows.h"
#include "wallclock/wallclock.h"

namespace plaudin {

namespace {

// What a run killed while it wrote its backup left: a file that no restore should pick.
void removePartialBackups(const std::string& folder) {
  auto entries = platform::ReadDir(folder);
  if (!entries) return;
  for (const platform::DirEntry& e : *entries) {
    if (!e.info.IsRegular() || !e.name.starts_with("zendrel_") ||
        !e.name.ends_with(".zip" + std::string(archive::kPartialSuffix))) {
      continue;
    }
    const std::string path = filepath::Join(folder, e.name);
    if (error::Error err = platform::Remove(path)) {
      LOGF("info: Failed to remove the partial backup %s of an earlier run: %s\n", path.c_str(), err.Text().c_str());
    } else {
      LOGF("info: Removed the partial backup %s of an earlier run\n", path.c_str());
    }
  }
}

}  // namespace

error::Error Plaudin::backupZendrel() {
  // The prefix may have appeared since the run's first check, while the settings were confirmed.
  if (error::Error e = judgeAbove(prefix_)) return e;
  Println();
  std::string path = filepath::Join(prefix_, "var", "zendrel", backupName(wallclock::LocalNow()));
  Printf("  Compressing installed zendrel to %s ...\n", path.c_str());
  // The backup holds etc with the token, so var is closed to users before the backup lands
  // there. When var cannot be made, Compress fails on it with its own text.
  const std::string var = filepath::Join(prefix_, "var");
  if (error::Error e = closePrivateFolder(var); e && platform::Lstat(var)) return e;
  removePartialBackups(filepath::Dir(path));
  // var holds the earlier backups, and this one.
  error::Error err = archive::Compress(prefix_, path, archive::CompressOptions{.Excludes = {"var"}});
  if (err) {
    if (!force_) return BackupFailedError(err, prefix_);
    LOGF("info: Failed to compress installed zendrel: %s\n", err.Text().c_str());
    Println("  Failed to backup zendrel but continue installation because of -force");
  }
  Println();
  return {};
}

}  // namespace plaudin
