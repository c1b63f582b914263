// What the installer accepts as prefix, host, token, port and protocol. A validator returns no
// error for an accepted text and a plain error with its message otherwise; texts are judged
// exactly as given.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace plaudin {

bool isPrintable(std::string_view s);
bool isFilePath(std::string_view s);
bool isToken(std::string_view s);
bool isWebsocketProtocol(std::string_view s);
bool isIPAddress(std::string_view s);
bool isDNSName(std::string_view s);

error::Error validatePrefix(const std::string& s);
error::Error validateToken(const std::string& s);
error::Error validateHost(const std::string& s);
error::Error validatePort(const std::string& s);
error::Error validateProtocol(const std::string& s);

}  // namespace plaudin
