// The connection-settings stages: the settings read from an installed product or defaulted, then
// shown in batch mode or asked at the console.
#include <string>

#include "log/log.h"
#include "plaudin/errors.h"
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

void Plaudin::initOptions() {
  if (config_->Port.empty()) config_->Port = kDefaultPort;
  if (config_->Protocol.empty()) config_->Protocol = kDefaultProtocol;
}

void Plaudin::displayOptions() {
  Println("");
  Printf("Host:     %s\n", config_->Host.c_str());
  Printf("Token:    %s\n", zendrel::Mask(config_->Token).c_str());
  Printf("Port:     %s\n", config_->Port.c_str());
  Printf("Protocol: %s\n", config_->Protocol.c_str());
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
