// The interactive stages: the installation directory, and the connection settings read from an
// installed product and asked at the console.
#include <string>

#include "log/log.h"
#include "plaudin/errors.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "plaudin/internal/prompt/prompt.h"
#include "plaudin/internal/zendrel/zendrel.h"
#include "plaudin/plaudin.h"
#include "plaudin/validator.h"
#include "strfmt/strfmt.h"

namespace plaudin {

namespace {

// The host name shown as an example in the host question.
constexpr const char* kExampleHost = "example.valdrum.cloud";

}  // namespace

error::Error Plaudin::confirmPrefix() {
  const prompt::Options opts{reader_, errorWriter_};
  // The answer as the run will use it; what it resolves to is judged as well, since a relative
  // answer can name a root or a system folder.
  auto resolve = [](const std::string& answer) { return absolutePrefix(fsutil::Expand(answer)); };
  auto validate = [&resolve](const std::string& answer) {
    if (auto err = validatePrefix(answer)) return err;
    return validatePrefix(resolve(answer));
  };
  std::string path;
  for (;;) {
    error::Ignore(prompt::StandardOutput().Write("\n"));
    auto answer = prompt::Ask("  Prefix (zendrel installation directory): ", prefix_, validate, opts);
    if (!answer) return InterruptError(answer.error());
    path = resolve(*answer);
    if (!fsutil::Exists(path)) break;
    auto overwrite = prompt::Confirm(
        "  | Warning: The given path already exists. Do you want to overwrite? [y/N]: ", false, opts);
    if (!overwrite) return InterruptError(overwrite.error());
    if (*overwrite) break;
  }
  LOGF("debug: Prefix: %s", path.c_str());
  prefix_ = path;
  Println("");
  return {};
}

void Plaudin::updateOptions() {
  Println("");
  const zendrel::Zendrel product{prefix_};
  if (!product.Exists()) {
    Println("  Skip while zendrel executable is not found.");
    // An empty port or protocol would be written into the product installed by this run.
    initOptions();
    return;
  }
  struct Row {
    const char* line;
    std::string* setting;
    const char* key;
    const char* def;
  };
  const Row rows[] = {
      {"  Retrieving 'connect.token' ...... [1/4]", &config_->Token, zendrel::kKeyToken, ""},
      {"  Retrieving 'connect.host' ....... [2/4]", &config_->Host, zendrel::kKeyHost, ""},
      {"  Retrieving 'connect.port' ....... [3/4]", &config_->Port, zendrel::kKeyPort, kDefaultPort},
      {"  Retrieving 'connect.protocol' ... [4/4]", &config_->Protocol, zendrel::kKeyProtocol, kDefaultProtocol},
  };
  for (const Row& r : rows) {
    Println(r.line);
    if (!r.setting->empty()) continue;
    zendrel::ConfigValue read = product.GetConfig(r.key, r.def);
    *r.setting = read.value;
    // Host and token stay empty and are asked; a port or protocol default is only shown.
    if (read.err && *r.def != '\0') unread_.emplace_back(r.key);
  }
  Println("");
}

error::Error Plaudin::confirmOptions() {
  const prompt::Options opts{reader_, errorWriter_};
  Println("");
  auto host = prompt::Ask(std::string("  Host (e.g. ") + kExampleHost + "): ", config_->Host, validateHost, opts);
  if (!host) return InterruptError(host.error());
  config_->Host = *host;
  Println("");
  auto token = prompt::Ask(strfmt::Sprintf("  Token (https://%s/preference/zendrel/zendrels): ", config_->Host.c_str()),
                           config_->Token, validateToken, opts);
  if (!token) return InterruptError(token.error());
  config_->Token = *token;
  LOGF("debug: Host: %s", config_->Host.c_str());
  LOGF("debug: Token: %s", zendrel::Mask(config_->Token).c_str());
  LOGF("debug: Port: %s", config_->Port.c_str());
  LOGF("debug: Protocol: %s", config_->Protocol.c_str());
  Println("");
  return {};
}

}  // namespace plaudin
