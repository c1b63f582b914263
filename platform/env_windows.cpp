#include <windows.h>

#include "platform/env.h"
#include "platform/windows/wide.h"

namespace platform {

std::optional<std::string> LookupEnv(const std::string& name) {
  std::wstring wname = Widen(name);
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  buf.resize(got);
  return Narrow(buf);
}

std::string Getenv(const std::string& name) { return LookupEnv(name).value_or(""); }

}  // namespace platform
