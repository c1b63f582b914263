#include <string>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "plaudin/errors.h"
#include "plaudin/install_stage.h"
#include "plaudin/internal/shortcut/shortcut.h"
#include "plaudin/plaudin.h"
#include "plaudin/settings_windows.h"

namespace plaudin {

namespace {

struct ShortcutFile {
  const char* file;
  std::string command;
  std::string icon;
  const char* logFormat;  // filled with the failure's text
  const char* consoleLine;
};

}  // namespace

error::Error Plaudin::createShortcuts() {
  Println();
  Println("  Extracting icon files from assets ...");
  for (const char* icon : kIcons) {
    auto data = readAsset(kIconAssetFolder + std::string(icon));
    if (!data) return data.error();
    std::string target = filepath::Join(prefix_, icon);
    if (error::Error err = platform::WriteFile(target, *data, 0660)) {
      return error::Wrap(err, "failed to create " + target);
    }
  }

  std::string folder = filepath::Join(platform::Getenv("USERPROFILE"), "AppData", "Roaming", "Microsoft", "Windows",
                                      "Start Menu", "Programs", "Brennick", "zendrel");
  Printf("  Creating shortcut files in %s ...\n", folder.c_str());

  // The double quotes around the script's path travel inside the shortcut's own double quotes,
  // hence the backslashes.
  std::string ps1 = "\\\"" + prefix_ + "\\Prompts\\prompt.ps1\\\"";
  const ShortcutFile shortcuts[] = {
      {"zendrel (PowerShell).lnk",
       "Start-Process -Verb runAs -ArgumentList " +
           shortcut::Quote("-NoExit -ExecutionPolicy RemoteSigned -File " + ps1) + " powershell.exe",
       prefix_ + "\\zendrel.ico", "info: Failed to create shortcut 'zendrel (PowerShell)': %s",
       "  Failed to create shortcut 'zendrel (PowerShell)'. Please create it manually."},
      {"zendrel (Cmd).lnk", "Start-Process -Verb runAs " + shortcut::Quote(prefix_ + "\\Prompts\\prompt.bat"),
       prefix_ + "\\zendrel.ico", "info: Failed to create shortcut 'zendrel (Cmd)': %s",
       "  Failed to create shortcut 'zendrel (Cmd)'. Please create it manually."},
      {"Uninstall zendrel.lnk", "Start-Process -Verb runAs " + shortcut::Quote(prefix_ + "\\uninstaller.bat"),
       prefix_ + "\\uninstaller.ico", "info: Failed to create shortcut 'Uninstall zendrel': %s",
       "  Failed to create shortcut 'Uninstall zendrel'. Please create it manually."},
  };
  for (const ShortcutFile& s : shortcuts) {
    if (error::Error err = shortcut::Create(filepath::Join(folder, s.file), s.command, s.icon)) {
      LOGF(s.logFormat, err.Text().c_str());
      Println(s.consoleLine);
    }
  }

  Println();
  return {};
}

}  // namespace plaudin
