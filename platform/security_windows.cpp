#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/security_impl.h"
#include "platform/windows/error_text.h"
#include "platform/windows/long_path.h"
#include "platform/windows/wide.h"

namespace platform {

using error::Error;

namespace {

struct LocalDeleter {
  void operator()(void* p) const { LocalFree(p); }
};
template <typename T>
using LocalPtr = std::unique_ptr<T, LocalDeleter>;

std::string SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  LocalPtr<wchar_t> owned(text);
  return Narrow(text);
}

std::string AccountName(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameLen = 256;
  DWORD domainLen = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &nameLen, domain, &domainLen, &use)) return {};
  std::string n = Narrow(name);
  return domainLen > 0 ? Narrow(domain) + "\\" + n : n;
}

// The user of this process's token; empty when it cannot be read.
std::vector<unsigned char> CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::vector<unsigned char> buf(256);
  DWORD need = 0;
  BOOL ok = GetTokenInformation(token, TokenUser, buf.data(), static_cast<DWORD>(buf.size()), &need);
  if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buf.resize(need);
    ok = GetTokenInformation(token, TokenUser, buf.data(), static_cast<DWORD>(buf.size()), &need);
  }
  CloseHandle(token);
  if (!ok) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  std::vector<unsigned char> out(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(out.size()), out.data(), sid);
  return out;
}

// NT SERVICE\TrustedInstaller, which owns the system's own files.
constexpr const wchar_t* kTrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

}  // namespace

Error impl::SetAccessList(const std::string& path, const std::string& sddl, bool protect) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Widen(sddl).c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    return CodeError("ConvertStringSecurityDescriptorToSecurityDescriptor", sddl, GetLastError());
  }
  LocalPtr<void> owned(sd);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || dacl == nullptr) {
    return Error::New("no access list in " + sddl);
  }
  std::wstring w = ApiPath(path);
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                              (protect ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  DWORD rc = SetNamedSecurityInfoW(w.data(), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  if (rc != ERROR_SUCCESS) return CodeError("SetNamedSecurityInfo", path, rc);
  return {};
}

error::Result<FileOwner> impl::Owner(const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring w = ApiPath(path);
  DWORD rc = GetNamedSecurityInfoW(w.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                   nullptr, &sd);
  if (rc != ERROR_SUCCESS) return error::Fail(CodeError("GetNamedSecurityInfo", path, rc));
  LocalPtr<void> owned(sd);
  if (owner == nullptr) return error::Fail(Error::New("GetNamedSecurityInfo " + path + ": no owner"));
  FileOwner o;
  o.id = SidText(owner);
  if (o.id.empty()) return error::Fail(CodeError("ConvertSidToStringSid", path, GetLastError()));
  o.name = AccountName(owner);
  if (o.name.empty()) o.name = o.id;
  return o;
}

const char* const kTrustedOwners = "Administrators, SYSTEM, TrustedInstaller or the user running the installer";

bool IsTrustedOwner(const FileOwner& owner) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(Widen(owner.id).c_str(), &sid)) return false;
  LocalPtr<void> owned(sid);
  for (WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
    unsigned char buf[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buf;
    if (CreateWellKnownSid(type, nullptr, buf, &size) && EqualSid(sid, buf)) return true;
  }
  PSID installer = nullptr;
  if (ConvertStringSidToSidW(kTrustedInstaller, &installer)) {
    LocalPtr<void> ownedInstaller(installer);
    if (EqualSid(sid, installer)) return true;
  }
  std::vector<unsigned char> user = CurrentUserSid();
  return !user.empty() && EqualSid(sid, user.data());
}

}  // namespace platform
