#include <string>
#include <string_view>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "plaudin/errors.h"
#include "plaudin/plaudin.h"
#include "plaudin/settings_windows.h"
#include "plaudin/uninstaller_template.h"

namespace plaudin {

namespace {

class FileWriter : public stream::Writer {
 public:
  explicit FileWriter(platform::File& f) : f_(f) {}
  error::Error Write(std::string_view data) override { return f_.Write(data); }

 private:
  platform::File& f_;
};

}  // namespace

error::Error Plaudin::createUninstaller() {
  Println();
  const std::string& asset = settings.Statics.UninstallerPath;
  std::string target = filepath::Join(prefix_, asset.substr(asset.rfind('/') + 1));

  auto file = platform::OpenFile(target, platform::kWrite | platform::kCreate | platform::kTruncate, 0666);
  if (!file) return error::Wrap(file.error(), "failed to create " + target);
  Printf("  Creating uninstaller as %s ...\n", target.c_str());

  error::Error err;
  if (!uninstallerTemplate) {
    err = error::Error::New("uninstaller template is not loaded");
  } else {
    FileWriter w(*file);
    err = uninstallerTemplate->Execute(w, templateExecuteOptions{prefix_}.fields());
  }
  error::Error closed = file->Close();
  if (err) return CriticalError(error::Wrap(err, "failed to execute template"));
  // The file system, not the template: a plain failure, as when the file cannot be created.
  if (closed) return error::Wrap(closed, "failed to close " + target);

  Println();
  return {};
}

}  // namespace plaudin
