#include "plaudin/plaudin.h"

#include <cstdarg>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/env.h"
#include "plaudin/errors.h"
#include "plaudin/header.h"
#include "plaudin/install_stage.h"
#include "plaudin/prefix_security.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "plaudin/settings_windows.h"
#include "plaudin/validator.h"
#include "plaudin/versions.h"

namespace plaudin {

std::unique_ptr<Plaudin> Plaudin::New(const Options& opts) {
  std::unique_ptr<Plaudin> p(new Plaudin());
  p->config_ = opts.Config;
  std::string prefix = opts.Prefix.empty() ? fsutil::Expand(settings.Prefix) : opts.Prefix;
  // Every stage, the uninstaller and the shortcuts need the folder itself, whatever the working
  // folder is when they run. An interactive run expands a leading tilde in the answer, so the
  // pre-filled value keeps it.
  p->prefix_ = !opts.Batch && prefix.starts_with('~') ? prefix : absolutePrefix(prefix);
  p->batch_ = opts.Batch;
  p->force_ = opts.Force;
  p->noBackup_ = opts.NoBackup;
  p->skipConfig_ = opts.SkipConfig;
  p->skipService_ = opts.SkipService;
  p->reader_ = opts.Reader;
  p->writer_ = opts.Writer;
  p->errorWriter_ = opts.ErrorWriter;
  return p;
}

void Plaudin::Print(std::string_view text) {
  if (writer_) error::Ignore(writer_->Write(text));
}

void Plaudin::Println(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  Print(line);
}

void Plaudin::Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = strfmt::Vsprintf(fmt, ap);
  va_end(ap);
  Print(s);
}

namespace {

// Where an installed Npcap keeps its WinPcap-compatible library; relative to the current
// directory when SystemRoot is unset.
std::string npcapPath() {
  std::string root = platform::Getenv("SystemRoot");
  if (root.empty()) return filepath::Join("System32", "wpcap.dll");
  return filepath::Join(root, "System32", "wpcap.dll");
}

}  // namespace

// The stages in their fixed order; the first failure that ends the run is returned unchanged.
error::Error Plaudin::Install() {
  Printf("%s\n", sprintHeader(releaseVersions.Release).c_str());

  std::string listing = releaseVersions.String();
  for (size_t start = 0;;) {
    size_t nl = listing.find('\n', start);
    LOGF("info: %s", listing.substr(start, nl == std::string::npos ? std::string::npos : nl - start).c_str());
    if (nl == std::string::npos) break;
    start = nl + 1;
  }

  if (auto err = validateOptions()) return ValidationError(err);

  std::string npcap = npcapPath();
  if (!fsutil::Exists(npcap)) return NpcapNotFoundError(npcap);
  if (auto err = checkArchives()) return err;
  if (auto err = checkAssets()) return err;

  if (batch_) {
    Printf("zendrel will be installed into the following zendrel installation directory (Prefix):\n");
    displayPrefix();
  } else {
    Printf("Please confirm or refill the zendrel installation directory (Prefix):\n");
    if (auto err = confirmPrefix()) return err;
  }
  // Before the settings are read through the installed product and before anything is written.
  if (auto err = securePrefix(prefix_)) return err;

  if (!skipConfig_) {
    if (fsutil::Exists(prefix_)) {
      Printf("Collecting config values from installed zendrel ...\n");
      updateOptions();
    } else {
      initOptions();
    }
    if (batch_) {
      Printf("zendrel will connect to your space in the Valdrum cloud with the following informations:\n");
      displayOptions();
    } else {
      Printf("Please confirm informations below for connecting to your space in the Valdrum cloud:\n");
      if (auto err = confirmOptions()) return err;
    }
  }

  if (!noBackup_ && fsutil::Exists(prefix_)) {
    Printf("Backing up the installed zendrel ...\n");
    if (auto err = backupZendrel()) return err;
  }

  Printf("Installing zendrel into %s ...\n", prefix_.c_str());
  if (auto err = installZendrel()) return err;

  if (!skipConfig_) {
    Printf("Applying zendrel config ...\n");
    applyConfig();
  }

  if (!skipService_) {
    Printf("Installing zendrel service/daemon ...\n");
    installService();
  }

  Printf("Creating uninstaller ...\n");
  if (auto err = createUninstaller()) return err;

  Printf("Creating shortcuts ...\n");
  if (auto err = createShortcuts()) return err;

  Printf("Thanks for installing zendrel, Brennick. Inc.\n");
  return {};
}

}  // namespace plaudin
