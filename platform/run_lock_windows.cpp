#include <windows.h>
// After windows.h, whose types it uses.
#include <sddl.h>

#include <mutex>

#include "platform/files.h"
#include "platform/run_lock.h"
#include "platform/windows/error_text.h"
#include "platform/windows/namespace_calls.h"
#include "platform/windows/wide.h"

namespace platform {

namespace {

// Only SYSTEM and Administrators may open the namespace and the mutex in it.
constexpr const wchar_t* kLockSddl = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

std::mutex g_callsMu;
const NamespaceCalls* g_testCalls = nullptr;

// Looked up at run time: a program that imports a call that the system lacks does not start at
// all (Wine 8 has CreateBoundaryDescriptorW alone).
template <typename F>
F resolve(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

const NamespaceCalls* systemCalls() {
  static const NamespaceCalls* calls = []() -> const NamespaceCalls* {
    HMODULE k = GetModuleHandleW(L"kernel32.dll");
    if (k == nullptr) return nullptr;
    using CreateBoundary = HANDLE(WINAPI*)(LPCWSTR, ULONG);
    using AddSid = BOOL(WINAPI*)(HANDLE*, PSID);
    using DeleteBoundary = VOID(WINAPI*)(HANDLE);
    using CreateNs = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
    using OpenNs = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
    using CloseNs = BOOLEAN(WINAPI*)(HANDLE, ULONG);
    auto createBoundary = resolve<CreateBoundary>(k, "CreateBoundaryDescriptorW");
    auto addSid = resolve<AddSid>(k, "AddSIDToBoundaryDescriptor");
    auto deleteBoundary = resolve<DeleteBoundary>(k, "DeleteBoundaryDescriptor");
    auto createNs = resolve<CreateNs>(k, "CreatePrivateNamespaceW");
    auto openNs = resolve<OpenNs>(k, "OpenPrivateNamespaceW");
    auto closeNs = resolve<CloseNs>(k, "ClosePrivateNamespace");
    if (!createBoundary || !addSid || !deleteBoundary || !createNs || !openNs || !closeNs) return nullptr;
    return new NamespaceCalls{
        .createBoundary = [=](const std::wstring& n) -> void* { return createBoundary(n.c_str(), 0); },
        .addSid = [=](void** b, void* sid) { return addSid(reinterpret_cast<HANDLE*>(b), sid) != 0; },
        .deleteBoundary = [=](void* b) { deleteBoundary(b); },
        .createNamespace = [=](void* sa, void* b, const std::wstring& alias) -> void* {
          return createNs(static_cast<LPSECURITY_ATTRIBUTES>(sa), b, alias.c_str());
        },
        .openNamespace = [=](void* b, const std::wstring& alias) -> void* { return openNs(b, alias.c_str()); },
        .closeNamespace = [=](void* ns) { closeNs(ns, 0); },
        .createMutex = [](void* sa, const std::wstring& n) -> void* {
          return CreateMutexW(static_cast<LPSECURITY_ATTRIBUTES>(sa), FALSE, n.c_str());
        },
    };
  }();
  return calls;
}

const NamespaceCalls* namespaceCalls() {
  std::lock_guard<std::mutex> lock(g_callsMu);
  return g_testCalls ? g_testCalls : systemCalls();
}

error::Error nameTaken(const std::string& full) {
  return error::Error::Kinded(kLockNameTaken, "another program holds the installer's lock " + full +
                                                  " as an object of another kind: end that program or restart the "
                                                  "machine, then retry");
}

// The lock's security descriptor, freed with the object.
struct LockAttributes {
  LockAttributes() {
    sa.nLength = sizeof sa;
    sa.bInheritHandle = FALSE;
    ok = ConvertStringSecurityDescriptorToSecurityDescriptorW(kLockSddl, SDDL_REVISION_1, &sa.lpSecurityDescriptor,
                                                              nullptr) != 0;
  }
  ~LockAttributes() {
    if (ok) LocalFree(sa.lpSecurityDescriptor);
  }
  SECURITY_ATTRIBUTES sa{};
  bool ok = false;
};

// The namespace NAME bounded by the Administrators group, made or, when another run made it,
// opened. A run that ends between our two calls leaves none to open: then it is made again.
error::Result<void*> openNamespace(const NamespaceCalls& c, const std::string& name, LockAttributes& attrs) {
  std::wstring wide = Widen(name);
  void* boundary = c.createBoundary(wide);
  if (boundary == nullptr) return error::Fail(SysError("create boundary descriptor", name));
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) || !c.addSid(&boundary, sid)) {
    error::Error err = SysError("add the Administrators group to the boundary of", name);
    c.deleteBoundary(boundary);
    return error::Fail(err);
  }
  void* ns = nullptr;
  DWORD code = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 5 && ns == nullptr; ++attempt) {
    ns = c.createNamespace(&attrs.sa, boundary, wide);
    if (ns != nullptr) break;
    code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS) break;
    ns = c.openNamespace(boundary, wide);
    if (ns == nullptr) code = GetLastError();
  }
  c.deleteBoundary(boundary);
  if (ns == nullptr) return error::Fail(CodeError("open private namespace", name, code));
  return ns;
}

}  // namespace

void SetNamespaceCallsForTesting(const NamespaceCalls* calls) {
  std::lock_guard<std::mutex> lock(g_callsMu);
  g_testCalls = calls;
}

RunLock::~RunLock() {
  if (handle_ != nullptr) {
    // A mutex is released by the thread that owns it; the system releases it at the process's end.
    if (held_) ReleaseMutex(static_cast<HANDLE>(handle_));
    CloseHandle(static_cast<HANDLE>(handle_));
  }
  if (namespace_ != nullptr) calls_->closeNamespace(namespace_);
}

error::Result<bool> RunLock::TryAcquire(const std::string& name) {
  if (held_) return true;
  const NamespaceCalls* calls = namespaceCalls();
  std::string full;
  HANDLE h = nullptr;
  void* ns = nullptr;
  if (calls != nullptr) {
    LockAttributes attrs;
    if (!attrs.ok) return error::Fail(SysError("make the security descriptor of the lock", name));
    auto opened = openNamespace(*calls, name, attrs);
    if (!opened) return error::Fail(opened.error());
    ns = *opened;
    full = name + "\\lock";
    // Not inheritable: a program that the run starts must not keep the lock after the run.
    h = static_cast<HANDLE>(calls->createMutex(&attrs.sa, Widen(full)));
  } else {
    full = "Global\\" + name;
    std::wstring wide = Widen(full);
    h = CreateMutexW(nullptr, FALSE, wide.c_str());
    if (h == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
      // Either the mutex exists and grants this account less than all access, or this account
      // may not create objects in the Global namespace. Asking for what the lock needs tells which.
      h = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, wide.c_str());
      if (h == nullptr) {
        // It exists, made by a run under an account whose mutex this one may not use.
        if (GetLastError() == ERROR_ACCESS_DENIED) return false;
        if (GetLastError() != ERROR_INVALID_HANDLE) SetLastError(ERROR_ACCESS_DENIED);
      }
    }
  }
  if (h == nullptr) {
    DWORD code = GetLastError();
    if (ns != nullptr) calls->closeNamespace(ns);
    // The name is another object's: an event, a semaphore, a section.
    if (code == ERROR_INVALID_HANDLE) return error::Fail(nameTaken(full));
    return error::Fail(CodeError("create mutex", full, code));
  }
  auto giveUp = [&] {
    CloseHandle(h);
    if (ns != nullptr) calls->closeNamespace(ns);
  };
  switch (WaitForSingleObject(h, 0)) {
    case WAIT_OBJECT_0:
    // The last owner ended without releasing it (killed, or ended at the console): the run it
    // belonged to is over, and the mutex is ours now.
    case WAIT_ABANDONED:
      handle_ = h;
      // Kept open while the lock is held, so that the next run finds this namespace and its mutex.
      namespace_ = ns;
      calls_ = calls;
      held_ = true;
      return true;
    case WAIT_TIMEOUT:
      giveUp();
      return false;
    default: {
      error::Error err = SysError("wait for mutex", full);
      giveUp();
      return error::Fail(err);
    }
  }
}

}  // namespace platform
