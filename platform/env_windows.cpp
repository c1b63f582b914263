#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/env.h"
#include "platform/windows/env_block.h"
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

namespace {

// The name of an entry; the hidden ones of the drives' current folders ("=C:=C:\x") start with
// the separator itself.
std::wstring_view entryName(std::wstring_view entry) {
  size_t eq = entry.find(L'=', 1);
  return eq == std::wstring_view::npos ? entry : entry.substr(0, eq);
}

int compareNames(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

}  // namespace

std::wstring EnvironmentBlock(const EnvChanges& changes) {
  std::vector<std::wstring> names;
  for (const auto& change : changes) names.push_back(Widen(change.first));
  // The entries are kept as UTF-16: a value that is no valid UTF-16 passes on unchanged.
  std::vector<std::wstring> entries;
  wchar_t* env = GetEnvironmentStringsW();
  for (const wchar_t* p = env; p && *p; p += wcslen(p) + 1) {
    std::wstring_view entry(p);
    bool changed = false;
    for (const std::wstring& n : names) changed = changed || compareNames(entryName(entry), n) == CSTR_EQUAL;
    if (!changed) entries.emplace_back(entry);
  }
  if (env) FreeEnvironmentStringsW(env);
  for (size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].second) entries.push_back(names[i] + L"=" + Widen(*changes[i].second));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return compareNames(entryName(a), entryName(b)) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& e : entries) {
    block += e;
    block.push_back(L'\0');
  }
  // An empty block still needs its two NULs.
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace platform
