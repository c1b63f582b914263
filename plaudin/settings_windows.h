// The compiled-in settings of the build.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "plaudin/internal/archive/extract.h"

namespace plaudin {

struct settingsArchive {
  std::string Path;  // asset path of a gzip-compressed tar archive
  std::string Dest;  // folder below the prefix; empty is the prefix itself
  int64_t Behavior = archive::kBehaviorKeep;  // handed to Extract unchanged
};

struct settingsStatics {
  std::string VersionsPath;
  std::string UninstallerPath;
};

struct Settings {
  // A strftime pattern, expanded with the local time by backupName.
  std::string BackupFilename;
  // The default installation directory; empty until start-up sets it.
  std::string Prefix;
  settingsStatics Statics;
  std::vector<settingsArchive> Archives;
};

extern Settings settings;

// The icons that the shortcuts stage writes into the prefix, each the asset of that name in
// kIconAssetFolder.
inline constexpr const char* kIcons[] = {"zendrel.ico", "uninstaller.ico"};
inline constexpr const char* kIconAssetFolder = "/assets/internal/";

// settings.BackupFilename expanded for a local time: "zendrel_YYYYMMDDhhmmss.zip".
std::string backupName(const std::tm& local);

// The default prefix for a value of ProgramData: the value, "Brennick" and "zendrel" joined and
// cleaned; an unset or empty value gives the relative Brennick\zendrel.
std::string defaultPrefix(const std::optional<std::string>& programData);

// Reads ProgramData once and stores the default prefix in settings.Prefix.
void setDefaultPrefix();

}  // namespace plaudin
