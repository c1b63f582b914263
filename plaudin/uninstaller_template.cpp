#include "plaudin/uninstaller_template.h"

#include "plaudin/assets_windows.h"
#include "plaudin/settings_windows.h"
#include "strfmt/strfmt.h"

namespace plaudin {

std::optional<tmpl::Template> uninstallerTemplate;

StartupOutcome loadUninstallerTemplate() {
  const std::string& path = settings.Statics.UninstallerPath;
  auto text = assets::ReadFile(path);
  if (!text) {
    const std::string cause = text.error().cause.Text();
    if (text.error().step == assets::ReadError::kOpen) {
      return StartupFailure{1, strfmt::Sprintf("failed to open %s: %s", path.c_str(), cause.c_str())};
    }
    return StartupFailure{1, strfmt::Sprintf("failed to read %s: %s", path.c_str(), cause.c_str())};
  }
  auto t = tmpl::Template::Parse("uninstaller template", *text);
  if (!t) return StartupFailure{2, t.error().Text(), false};
  uninstallerTemplate = std::move(*t);
  return std::nullopt;
}

}  // namespace plaudin
