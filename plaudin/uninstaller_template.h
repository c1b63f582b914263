// The uninstaller template, read from its asset and parsed at start-up.
#pragma once

#include <optional>
#include <string>

#include "plaudin/startup.h"
#include "tmpl/tmpl.h"

namespace plaudin {

// What the template is executed with.
struct templateExecuteOptions {
  std::string Prefix;  // the installation folder; the script itself finds its own folder
  tmpl::Fields fields() const { return {{"Prefix", Prefix}}; }
};

// Set by loadUninstallerTemplate; read by the uninstaller stage.
extern std::optional<tmpl::Template> uninstallerTemplate;

// Loads the template at settings.Statics.UninstallerPath. An asset that cannot be opened or
// read fails with a dated line and status 1, a template that does not parse with the parser's
// text and status 2.
StartupOutcome loadUninstallerTemplate();

}  // namespace plaudin
