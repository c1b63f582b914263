#include "plaudin/internal/zendrel/zendrel.h"
#include "plaudin/plaudin.h"
#include "plaudin/validator.h"

namespace plaudin {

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

}  // namespace plaudin
