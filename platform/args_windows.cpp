#include <windows.h>
#include <shellapi.h>

#include "platform/args.h"
#include "platform/windows/wide.h"

namespace platform {

std::vector<std::string> Args(int argc, char** argv) {
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!w) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(Narrow(w[i]));
  LocalFree(w);
  return out;
}

}  // namespace platform
