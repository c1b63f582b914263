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

// A volume or share root in any spelling, judged after cleaning by the Windows rules: C:\, C:/,
// C:, C:\., \, \\server\share, \\?\C:\, \\?\UNC\server\share.
bool isRootPath(std::string_view s);
// A \\?\ drive path in its plain form; any other text unchanged.
std::string plainPath(std::string_view s);
// The prefix a run works with: in its plain form, made absolute against the current folder and
// cleaned. A root spelling stays as given, so that its refusal names what the user wrote.
std::string absolutePrefix(const std::string& s);

error::Error validatePrefix(const std::string& s);
error::Error validateToken(const std::string& s);
error::Error validateHost(const std::string& s);
error::Error validatePort(const std::string& s);
error::Error validateProtocol(const std::string& s);

}  // namespace plaudin
