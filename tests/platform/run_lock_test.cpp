/*
 * Exercises the lock that lets one run at a time proceed, from a free lock to one that is held,
 * released or abandoned. Each test takes a fresh Scratch name, sets up a rival through LockHolder
 * or a planted object, then calls TryAcquire and reads two layers of result: an error, or a bool
 * saying whether the lock was won. On Windows, RecordedCalls replaces the namespace functions for
 * as long as it lives and logs them, so it has to outlive each lock that uses them.
 */
#include "platform/run_lock.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <sddl.h>

#include <mutex>
#include <vector>

#include "platform/windows/namespace_calls.h"
#endif

#include "filepath/filepath.h"
#include "platform/files.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

using testsupport::LockHolder;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// A name of this test's own, so that nothing else on the machine contends for it; natively the
// lock file lies in the test's folder.
struct Scratch {
  // Must stay the first member: members are initialised in declaration order, and both others read
  // its path.
  TempDir dir;
  ScopedEnv tmp{"TMPDIR", dir.path().c_str()};
  std::string name = "zendrel-test-" + filepath::Base(dir.path());
};

}  // namespace

TEST(RunLock, OneHolderAtATime) {
  enum class Other { kNone, kHolds, kReleased, kAbandoned };
  struct Case {
    const char* what;
    Other other;
    bool taken;
  } cases[] = {
      {"nobody holds it", Other::kNone, true},
      {"another holder has it", Other::kHolds, false},
      {"the other holder gave it back", Other::kReleased, true},
#ifdef _WIN32
      // A mutex whose owner ended without releasing it: the run it belonged to is over.
      {"the other holder ended without giving it back", Other::kAbandoned, true},
#endif
  };
  for (const Case& c : cases) {
    Scratch s;
    std::unique_ptr<LockHolder> other;
    if (c.other != Other::kNone) {
      // Declared outside this block so that a rival that still holds the lock keeps it through
      // TryAcquire below.
      other = std::make_unique<LockHolder>(s.name);
      ASSERT_TRUE(other->Taken()) << c.what;
      if (c.other == Other::kReleased) other->Release();
      if (c.other == Other::kAbandoned) other->Abandon();
    }
    platform::RunLock lock;
    auto got = lock.TryAcquire(s.name);
    // An error and a lost race are different results: got is false only on an error, while *got is
    // false when somebody else holds the lock.
    ASSERT_TRUE(got) << c.what << ": " << got.error().Text();
    EXPECT_EQ(*got, c.taken) << c.what;
    if (c.taken) {
      // And now it keeps the next one out.
      LockHolder next(s.name);
      EXPECT_FALSE(next.Taken()) << c.what;
    }
  }
}

#ifndef _WIN32
TEST(RunLock, FileInTheChosenTemporaryFolderNeverThroughALink) {
  Scratch s;
  platform::RunLock lock;
  // value_or(false) makes an error and a lock held elsewhere fail alike.
  ASSERT_TRUE(lock.TryAcquire(s.name).value_or(false));
  EXPECT_TRUE(platform::Stat(s.dir.Sub(s.name + ".lock")));

  // The second Scratch points TMPDIR at its own folder, so the lock is now looked for where the
  // link is planted. The link's target does not exist: an open that followed the link and created
  // the file would leave "elsewhere" behind, which the last check rules out.
  Scratch planted;
  std::string target = planted.dir.Sub("elsewhere");
  ASSERT_FALSE(platform::Symlink(target, planted.dir.Sub(planted.name + ".lock")));
  platform::RunLock refused;
  auto got = refused.TryAcquire(planted.name);
  ASSERT_FALSE(got);
  // rfind with position 0 tests for a prefix; the system's own wording after it is left open.
  EXPECT_EQ(got.error().Text().rfind("open " + planted.dir.Sub(planted.name + ".lock") + ": ", 0), 0u)
      << got.error().Text();
  EXPECT_FALSE(platform::Lstat(target));
}
#endif

#ifdef _WIN32
namespace {

// Cuts each wide character down to one char, so it only keeps text whose characters fit, such as
// SIDs and SDDL.
std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Namespace calls that record what they are asked and keep the lock real: the mutex is made
// under the name with its backslash turned into a dash, in the session's own namespace.
struct RecordedCalls {
  std::mutex mu;
  std::vector<std::string> calls;
  bool made = false;
  int boundaries = 0;
  platform::NamespaceCalls table;

  void add(std::string c) {
    std::lock_guard<std::mutex> l(mu);
    calls.push_back(std::move(c));
  }
  RecordedCalls() {
    table.createBoundary = [this](const std::wstring& n) -> void* {
      add("boundary " + narrow(n));
      // A made-up handle that carries its number: the second boundary is 0x1002 and is logged as
      // 2. It must never reach a real system call.
      return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + ++boundaries));
    };
    table.addSid = [this](void** b, void* sid) {
      LPWSTR text = nullptr;
      ConvertSidToStringSidW(sid, &text);
      add("sid " + std::to_string(reinterpret_cast<uintptr_t>(*b) - 0x1000) + " " + narrow(text));
      LocalFree(text);
      return true;
    };
    table.deleteBoundary = [this](void* b) {
      add("delete " + std::to_string(reinterpret_cast<uintptr_t>(b) - 0x1000));
    };
    table.createNamespace = [this](void* sa, void* b, const std::wstring& alias) -> void* {
      LPWSTR sddl = nullptr;
      // Only the access list is asked for, so the logged text starts at "D:" and holds no owner.
      ConvertSecurityDescriptorToStringSecurityDescriptorW(static_cast<SECURITY_ATTRIBUTES*>(sa)->lpSecurityDescriptor,
                                                           SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr);
      add("create " + narrow(alias) + " in " + std::to_string(reinterpret_cast<uintptr_t>(b) - 0x1000) + " " +
          narrow(sddl));
      LocalFree(sddl);
      // Locked only now because add takes the same mutex, which is not recursive.
      std::lock_guard<std::mutex> l(mu);
      if (made) {
        // Set after the conversion and LocalFree, either of which could overwrite the last error.
        // The caller is expected to answer this code by opening the namespace.
        SetLastError(ERROR_ALREADY_EXISTS);
        return nullptr;
      }
      // Closing does not reset this, so every later create on this recorder fails as already
      // existing.
      made = true;
      return reinterpret_cast<void*>(0x2000);
    };
    table.openNamespace = [this](void* b, const std::wstring& alias) -> void* {
      add("open " + narrow(alias) + " in " + std::to_string(reinterpret_cast<uintptr_t>(b) - 0x1000));
      return reinterpret_cast<void*>(0x2000);
    };
    table.closeNamespace = [this](void*) { add("close"); };
    table.createMutex = [this](void* sa, const std::wstring& n) -> void* {
      add("mutex " + narrow(n));
      // A backslash in an object name refers to a namespace, and none was really made. "x\lock"
      // therefore becomes "x-lock", and two callers with the same name still meet at one real
      // mutex.
      std::wstring flat = n;
      for (wchar_t& c : flat) {
        if (c == L'\\') c = L'-';
      }
      return CreateMutexW(static_cast<SECURITY_ATTRIBUTES*>(sa), FALSE, flat.c_str());
    };
    // The lambdas hold this; the mutex member keeps the object from being copied or moved, so the
    // pointer stays valid.
    platform::SetNamespaceCallsForTesting(&table);
  }
  ~RecordedCalls() { platform::SetNamespaceCallsForTesting(nullptr); }
};

}  // namespace

TEST(RunLock, MutexInANamespaceThatOnlyAdministratorsCanEnter) {
  Scratch s;
  RecordedCalls rec;
  {
    // The inner block ends the lock before the calls are compared, so its closing is in the list.
    platform::RunLock lock;
    auto got = lock.TryAcquire(s.name);
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_TRUE(*got);
    // Another run finds the namespace made, opens it and meets the mutex held.
    LockHolder next(s.name);
    EXPECT_FALSE(next.Taken());
  }
  const std::string n = s.name;
  const std::string list = "D:P(A;;GA;;;SY)(A;;GA;;;BA)";
  // Order matters too: each boundary is deleted only once its namespace is made or opened, and
  // before the mutex is asked for.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"boundary " + n, "sid 1 S-1-5-32-544", "create " + n + " in 1 " + list,
                                                 "delete 1", "mutex " + n + "\\lock", "boundary " + n,
                                                 "sid 2 S-1-5-32-544", "create " + n + " in 2 " + list,
                                                 "open " + n + " in 2", "delete 2", "mutex " + n + "\\lock", "close",
                                                 // The first run's namespace, closed with its lock.
                                                 "close"}));
}

// Someone made an object of another kind under the lock's name first: an event, say.
TEST(RunLock, NameHeldByAnotherKindOfObjectIsSaidPlainly) {
  struct Case {
    const char* what;
    bool namespaced;
  } cases[] = {{"in the namespace", true}, {"under the Global name", false}};
  for (const Case& c : cases) {
    Scratch s;
    std::unique_ptr<RecordedCalls> rec;
    std::wstring eventName;
    std::string full;
    if (c.namespaced) {
      rec = std::make_unique<RecordedCalls>();
      full = s.name + "\\lock";
      // Matches the flattened name that RecordedCalls gives the real mutex.
      eventName = std::wstring(s.name.begin(), s.name.end()) + L"-lock";
    } else {
      HMODULE k = GetModuleHandleW(L"kernel32.dll");
      if (GetProcAddress(k, "CreatePrivateNamespaceW") != nullptr) {
        // This system has the namespace: the Global name is never used.
        continue;
      }
      full = "Global\\" + s.name;
      eventName = std::wstring(full.begin(), full.end());
    }
    // Events and mutexes share one set of names, so creating a mutex under this name fails. The
    // handle has to stay open until TryAcquire returns, as the name goes away with its last
    // handle.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(event, nullptr) << c.what;
    platform::RunLock lock;
    auto got = lock.TryAcquire(s.name);
    CloseHandle(event);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().kind(), platform::kLockNameTaken) << c.what;
    EXPECT_EQ(got.error().Text(), "another program holds the installer's lock " + full +
                                      " as an object of another kind: end that program or restart the machine, "
                                      "then retry")
        << c.what;
  }
}
#endif
