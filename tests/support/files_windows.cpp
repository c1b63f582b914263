#include <windows.h>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "platform/windows/long_path.h"
#include "platform/windows/wide.h"
#include "support/files.h"

namespace testsupport {

using platform::ApiPath;
using platform::SysError;

error::Error Chmod(const std::string& path, uint32_t mode) {
  std::wstring w = ApiPath(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return SysError("chmod", path);
  DWORD b = (mode & 0200) ? (a & ~FILE_ATTRIBUTE_READONLY) : (a | FILE_ATTRIBUTE_READONLY);
  if (b != a && !SetFileAttributesW(w.c_str(), b)) return SysError("chmod", path);
  return {};
}

error::Result<std::string> MakeTempDir(const std::string& pattern) {
  wchar_t tmp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  if (n == 0) return error::Fail(SysError("GetTempPath", ""));
  std::string base = platform::Narrow(std::wstring(tmp, n));
  for (unsigned i = 0; i < 10000; i++) {
    std::string cand = filepath::windows::Join({base, pattern + std::to_string(GetCurrentProcessId()) + "_" +
                                                          std::to_string(GetTickCount64() % 100000) + std::to_string(i)});
    if (CreateDirectoryW(ApiPath(cand).c_str(), nullptr)) return cand;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return error::Fail(SysError("mkdir", cand));
  }
  return error::Fail(error::Error::New("mkdir " + base + ": no free name"));
}

error::Result<uint64_t> OpenInheritable(const std::string& path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(ApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return error::Fail(SysError("open", path));
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
}

void CloseInheritable(uint64_t number) { CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number))); }

}  // namespace testsupport
