#include "plaudin/uninstaller_template.h"

#include "plaudin/assets_windows.h"
#include "plaudin/settings_windows.h"
#include "strfmt/strfmt.h"

namespace plaudin {

std::optional<tmpl::Template> uninstallerTemplate;

std::optional<StartupFailure> loadUninstallerTemplate() {
  const std::string& path = settings.Statics.UninstallerPath;
  auto asset = assets::Open(path);
  if (!asset) {
    return StartupFailure{1, strfmt::Sprintf("failed to open %s: %s", path.c_str(), asset.error().Text().c_str())};
  }
  std::string text;
  char buf[4096];
  for (;;) {
    auto n = (*asset)->Read(buf, sizeof buf);
    if (!n) {
      (*asset)->Close();
      return StartupFailure{1, strfmt::Sprintf("failed to read %s: %s", path.c_str(), n.error().Text().c_str())};
    }
    if (*n == 0) break;
    text.append(buf, *n);
  }
  (*asset)->Close();
  auto t = tmpl::Template::Parse("uninstaller template", text);
  if (!t) return StartupFailure{2, t.error().Text(), false};
  uninstallerTemplate = std::move(*t);
  return std::nullopt;
}

}  // namespace plaudin
