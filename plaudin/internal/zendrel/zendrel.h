// The handle on an installed product: its control script under the prefix, and the four calls
// the installer makes through it. The handle never prints or logs; its callers decide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "platform/process.h"

namespace plaudin::zendrel {

// The configuration keys of the product's connection.
inline constexpr const char* kKeyToken = "connect.token";
inline constexpr const char* kKeyHost = "connect.host";
inline constexpr const char* kKeyPort = "connect.port";
inline constexpr const char* kKeyProtocol = "connect.protocol";

// A value read back together with the error of the read. On failure `value` is the caller's
// default, and callers may use it either way.
struct ConfigValue {
  std::string value;
  error::Error err;
};

// The token as shown and logged: one asterisk for each character of the UTF-8 text, and one
// for each byte that is part of no character.
std::string Mask(std::string_view text);
// The text without leading and trailing white space by Unicode's definition (UTF-8).
std::string TrimSpace(const std::string& text);

struct Zendrel {
  std::string prefix;  // the installation directory as the installer holds it

  // The prefix joined with Scripts\zendrel.bat (Scripts/zendrel.bat on POSIX), cleaned; the
  // relative path alone for an empty prefix.
  std::string Path() const;
  // True when anything, a folder too, is at Path().
  bool Exists() const;
  // The script with the given arguments, not started; all of its standard streams are null. It
  // runs in the prefix made absolute, which ZENDREL_HOME names too, with
  // NoDefaultCurrentDirectoryInExePath=1; the rest of the environment is the installer's.
  platform::Command Command(std::vector<std::string> args) const;
  // Whether the chain may be run elevated: what it runs and the folders that hold it (Scripts,
  // the script, env, env\Scripts, activate.bat, zendrel.exe), those that exist, each pass
  // platform::JudgePath. The four calls below check it themselves before they start anything.
  // Failure: "PATH is owned by WHO, so nothing is run from PREFIX; ..." or the query's failure.
  error::Error Check() const;
  // Scripts, env and everything below them (whatever the chain may load), which holds Check's paths. Once it has
  // passed on a closed prefix, no user can change what lies there, so the runs check only Check.
  error::Error CheckTree() const;

  // Runs "config KEY" and returns its standard output without surrounding white space.
  // Failure: the default, unchanged, and "failed to get zendrel config KEY: cause".
  ConfigValue GetConfig(const std::string& key, const std::string& def) const;
  // Runs "config KEY VALUE". Failure: "failed to set zendrel config KEY=VALUE: cause", the
  // value masked for the token key.
  error::Error SetConfig(const std::string& key, const std::string& value) const;
  // Runs "service install". Failure: "failed to install zendrel service/daemon: cause".
  error::Error InstallService() const;
  // Runs "service uninstall". Failure: "failed to uninstall zendrel service/daemon: cause".
  error::Error UninstallService() const;
};

// The path, when it exists, and everything below it by the rule of Check, refused in its words
// with the prefix named.
error::Error CheckTreeAt(const std::string& top, const std::string& prefix);

}  // namespace plaudin::zendrel
