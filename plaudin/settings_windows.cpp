#include "plaudin/settings_windows.h"

#include "filepath/filepath.h"
#include "platform/env.h"

namespace plaudin {

Settings settings{
    .BackupFilename = "zendrel_%Y%m%d%H%M%S.zip",
    .Prefix = "",
    .Statics =
        {
            .VersionsPath = "/assets/windows/versions.json",
            .UninstallerPath = "/assets/internal/uninstaller.bat",
        },
    .Archives =
        {
            {.Path = "/assets/windows/skeleton.tar.gz", .Dest = "", .Behavior = archive::kBehaviorOverwrite},
            {.Path = "/assets/windows/initial.tar.gz", .Dest = "", .Behavior = archive::kBehaviorKeep},
            {.Path = "/assets/windows/zendrel.tar.gz", .Dest = "env", .Behavior = archive::kBehaviorKeep},
        },
};

std::string backupName(const std::tm& local) {
  char buf[256];
  size_t n = std::strftime(buf, sizeof buf, settings.BackupFilename.c_str(), &local);
  return std::string(buf, n);
}

std::string defaultPrefix(const std::optional<std::string>& programData) {
  return filepath::Join(programData.value_or(""), "Brennick", "zendrel");
}

void setDefaultPrefix() { settings.Prefix = defaultPrefix(platform::LookupEnv("ProgramData")); }

}  // namespace plaudin
