#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/files.h"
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

std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  LocalPtr<wchar_t> owned(text);
  return Narrow(text);
}

std::string accountName(PSID sid) {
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
std::vector<unsigned char> currentUserSid() {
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

// SYSTEM, Administrators, TrustedInstaller and this process's user, made once: a scan of a
// runtime asks for each entry of each list of thousands of files.
const std::vector<std::vector<unsigned char>>& trustedSids() {
  static const std::vector<std::vector<unsigned char>> sids = [] {
    std::vector<std::vector<unsigned char>> out;
    for (WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
      std::vector<unsigned char> buf(SECURITY_MAX_SID_SIZE);
      DWORD size = static_cast<DWORD>(buf.size());
      if (CreateWellKnownSid(type, nullptr, buf.data(), &size)) out.push_back(buf);
    }
    PSID installer = nullptr;
    if (ConvertStringSidToSidW(kTrustedInstaller, &installer)) {
      LocalPtr<void> owned(installer);
      const auto* p = static_cast<const unsigned char*>(installer);
      out.emplace_back(p, p + GetLengthSid(installer));
    }
    std::vector<unsigned char> user = currentUserSid();
    if (!user.empty()) out.push_back(user);
    return out;
  }();
  return sids;
}

bool isTrustedSid(PSID sid) {
  if (!IsValidSid(sid)) return false;
  for (const auto& t : trustedSids()) {
    if (EqualSid(sid, const_cast<unsigned char*>(t.data()))) return true;
  }
  return false;
}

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
  PSID owner = nullptr;
  if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted)) owner = nullptr;
  std::wstring w = ApiPath(path);
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                              (protect ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  if (owner != nullptr) what |= OWNER_SECURITY_INFORMATION;
  DWORD rc = SetNamedSecurityInfoW(w.data(), SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr);
  if (rc != ERROR_SUCCESS) return CodeError("SetNamedSecurityInfo", path, rc);
  return {};
}

Error impl::CreateFolder(const std::string& path, const std::string& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Widen(sddl).c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    return CodeError("ConvertStringSecurityDescriptorToSecurityDescriptor", sddl, GetLastError());
  }
  LocalPtr<void> owned(sd);
  SECURITY_ATTRIBUTES sa{.nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = sd, .bInheritHandle = FALSE};
  if (!CreateDirectoryW(ApiPath(path).c_str(), &sa)) return CodeError("mkdir", path, GetLastError());
  return {};
}

namespace {

// The rights that change a file, and the further ones that change what a folder holds; for a
// folder above an installation only those that rename it, change its list or owner, or remove
// what lies in it. The named constants of one bit share it with others (FILE_ADD_FILE is
// FILE_WRITE_DATA), so a folder's and a file's names are kept apart.
struct Right {
  DWORD mask;
  const char* name;
};
constexpr Right kFileRights[] = {
    {FILE_WRITE_DATA, "FILE_WRITE_DATA"},
    {FILE_APPEND_DATA, "FILE_APPEND_DATA"},
    {DELETE, "DELETE"},
    {WRITE_DAC, "WRITE_DAC"},
    {WRITE_OWNER, "WRITE_OWNER"},
    {GENERIC_WRITE, "GENERIC_WRITE"},
    {GENERIC_ALL, "GENERIC_ALL"},
};
constexpr Right kFolderRights[] = {
    {FILE_ADD_FILE, "FILE_ADD_FILE"},
    {FILE_ADD_SUBDIRECTORY, "FILE_ADD_SUBDIRECTORY"},
    {FILE_DELETE_CHILD, "FILE_DELETE_CHILD"},
    {DELETE, "DELETE"},
    {WRITE_DAC, "WRITE_DAC"},
    {WRITE_OWNER, "WRITE_OWNER"},
    {GENERIC_WRITE, "GENERIC_WRITE"},
    {GENERIC_ALL, "GENERIC_ALL"},
};
constexpr Right kParentRights[] = {
    {DELETE, "DELETE"},           {WRITE_DAC, "WRITE_DAC"},
    {WRITE_OWNER, "WRITE_OWNER"}, {FILE_DELETE_CHILD, "FILE_DELETE_CHILD"},
    {GENERIC_ALL, "GENERIC_ALL"},
};

std::string sidName(PSID sid) {
  const std::string text = sidText(sid);
  const std::string name = accountName(sid);
  return name.empty() ? text : name + " (" + text + ")";
}

template <size_t N>
const char* firstRight(DWORD mask, const Right (&rights)[N]) {
  for (const Right& r : rights) {
    if (mask & r.mask) return r.name;
  }
  return nullptr;
}

}  // namespace

Distrust JudgeDescriptor(const void* descriptor, bool folder, TrustUse use) {
  PSECURITY_DESCRIPTOR sd = const_cast<void*>(descriptor);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) || owner == nullptr) return {"nobody", "ownership"};
  if (!isTrustedSid(owner)) return {sidName(owner), "ownership"};
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || dacl == nullptr) {
    return {"everyone (no access list)", "GENERIC_ALL"};
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return {"an unreadable entry", "GENERIC_ALL"};
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
    // An inherit-only entry applies to what is created below, not to the path itself; denials
    // only take rights away.
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
      if (header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
          header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
          header->AceType == ACCESS_ALLOWED_COMPOUND_ACE_TYPE) {
        return {"an allow entry of an unexpected kind", "GENERIC_ALL"};
      }
      continue;
    }
    // The callback form starts as the plain one: header, mask, SID.
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (isTrustedSid(sid)) continue;
    const char* right = use == TrustUse::kParent ? firstRight(allowed->Mask, kParentRights)
                        : folder                 ? firstRight(allowed->Mask, kFolderRights)
                                                 : firstRight(allowed->Mask, kFileRights);
    if (right != nullptr) return {sidName(sid), right};
  }
  return {};
}

namespace {

// The owner and list of an open file, with whether it is a folder and a reparse point.
struct Described {
  LocalPtr<void> sd;
  bool folder = false;
  bool reparse = false;
};

error::Result<Described> describe(const std::string& path, bool openPoint) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (openPoint ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h =
      CreateFileW(ApiPath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return error::Fail(SysError("open", path));
  Described d;
  // The attributes alone: the whole file information asks for the volume too, which costs Wine
  // a look at the mount table for each of thousands of files.
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    Error e = SysError("stat", path);
    CloseHandle(h);
    return error::Fail(e);
  }
  d.folder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  d.reparse = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD rc = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                             nullptr, nullptr, nullptr, &sd);
  CloseHandle(h);
  if (rc != ERROR_SUCCESS) return error::Fail(CodeError("GetSecurityInfo", path, rc));
  d.sd.reset(sd);
  return d;
}

}  // namespace

error::Result<Distrust> impl::JudgePath(const std::string& path, TrustUse use) {
  auto point = describe(path, true);
  if (!point) return error::Fail(point.error());
  Distrust d = JudgeDescriptor(point->sd.get(), point->folder, use);
  if (!d.safe() || !point->reparse) return d;
  auto target = describe(path, false);
  if (!target) return error::Fail(target.error());
  return JudgeDescriptor(target->sd.get(), target->folder, use);
}

error::Result<Distrust> JudgeSddl(const std::string& sddl, bool folder, TrustUse use) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Widen(sddl).c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    return error::Fail(CodeError("ConvertStringSecurityDescriptorToSecurityDescriptor", sddl, GetLastError()));
  }
  LocalPtr<void> owned(sd);
  return JudgeDescriptor(sd, folder, use);
}

}  // namespace platform
