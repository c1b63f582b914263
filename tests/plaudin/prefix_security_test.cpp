#include "plaudin/prefix_security.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it builds on.
#include <sddl.h>
#endif

#include "filepath/filepath.h"
#include "platform/files.h"
#include "platform/security.h"
#include "support/owners.h"
#include "support/temp_dir.h"

namespace {

using testsupport::kAdmins;
using testsupport::kStranger;

#ifdef _WIN32
struct Entry {
  int type;
  int flags;
  unsigned mask;
  std::string sid;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> parse(const char* sddl, bool* isProtected) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring w(sddl, sddl + strlen(sddl));
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(w.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    ADD_FAILURE() << "does not parse: " << sddl;
    return {};
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  *isProtected = (control & SE_DACL_PROTECTED) != 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  std::vector<Entry> out;
  if (GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) && present && dacl) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) break;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      wchar_t* sid = nullptr;
      ConvertSidToStringSidW(&allowed->SidStart, &sid);
      std::wstring ws = sid ? sid : L"";
      LocalFree(sid);
      out.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask, std::string(ws.begin(), ws.end())});
    }
  }
  LocalFree(sd);
  return out;
}

TEST(AccessLists, ProtectedAndInheritedByEverythingBelow) {
  constexpr int kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  const Entry system{ACCESS_ALLOWED_ACE_TYPE, kInherit, FILE_ALL_ACCESS, "S-1-5-18"};
  const Entry admins{ACCESS_ALLOWED_ACE_TYPE, kInherit, FILE_ALL_ACCESS, "S-1-5-32-544"};
  const Entry usersRead{ACCESS_ALLOWED_ACE_TYPE, kInherit, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, "S-1-5-32-545"};
  struct Case {
    const char* sddl;
    std::vector<Entry> entries;
  };
  const Case cases[] = {
      {plaudin::kPrefixAccessList, {system, admins, usersRead}},
      {plaudin::kPrivateAccessList, {system, admins}},
  };
  for (const Case& c : cases) {
    bool isProtected = false;
    EXPECT_EQ(parse(c.sddl, &isProtected), c.entries) << c.sddl;
    EXPECT_TRUE(isProtected) << c.sddl;
  }
}
#endif

// A prefix holding Scripts/zendrel.bat, and an owner query that answers the stranger for one
// path, fails for another and trusts the rest.
struct Planted {
  testsupport::TempDir t;
  std::string prefix = t.Sub("zendrel");
  std::string scripts = filepath::Join(prefix, "Scripts");
  std::string script = filepath::Join(scripts, "zendrel.bat");
  std::vector<std::string> asked;

  explicit Planted(bool withScript) {
    EXPECT_FALSE(platform::MkdirAll(scripts));
    if (withScript) {
      EXPECT_FALSE(platform::WriteFile(script, "@exit 0\r\n"));
    }
  }
  ~Planted() { platform::SetOwnerQueryForTesting({}); }
  void Answer(const std::string& strangers, const std::string& unreadable) {
    platform::SetOwnerQueryForTesting([=, this](const std::string& path) -> error::Result<platform::FileOwner> {
      asked.push_back(path);
      if (path == unreadable) return error::Fail(error::Error::New("GetNamedSecurityInfo " + path + ": denied"));
      return path == strangers ? kStranger : kAdmins;
    });
  }
};

TEST(CheckOwners, PrefixScriptsAndScriptEachMustHaveATrustedOwner) {
  enum Which { kNone, kPrefix, kScripts, kScript };
  struct Case {
    Which stranger;
    Which unreadable;
  };
  const Case cases[] = {
      {kNone, kNone}, {kPrefix, kNone}, {kScripts, kNone}, {kScript, kNone}, {kNone, kPrefix}, {kNone, kScript},
  };
  for (const Case& c : cases) {
    Planted p(true);
    auto pick = [&](Which w) {
      return w == kPrefix ? p.prefix : w == kScripts ? p.scripts : w == kScript ? p.script : std::string();
    };
    p.Answer(pick(c.stranger), pick(c.unreadable));
    error::Error err = plaudin::checkOwners(p.prefix);
    SCOPED_TRACE(testing::Message() << "stranger " << c.stranger << ", unreadable " << c.unreadable);
    const std::string advice = ", so nothing is run from " + p.prefix +
                               "; remove that folder or take ownership of it, then retry";
    if (c.stranger != kNone) {
      EXPECT_EQ(err.Text(), pick(c.stranger) + " is owned by " + kStranger.name + ", not by " +
                                platform::kTrustedOwners + advice);
    } else if (c.unreadable != kNone) {
      EXPECT_EQ(err.Text(), "the owner of " + pick(c.unreadable) + " cannot be read (GetNamedSecurityInfo " +
                                pick(c.unreadable) + ": denied)" + advice);
    } else {
      EXPECT_FALSE(err) << err.Text();
      EXPECT_EQ(p.asked, (std::vector<std::string>{p.prefix, p.scripts, p.script}));
    }
  }
}

TEST(CheckOwners, WithoutAScriptNothingRunsSoNothingIsAsked) {
  Planted p(false);
  p.Answer(p.prefix, "");
  EXPECT_FALSE(plaudin::checkOwners(p.prefix));
  EXPECT_TRUE(p.asked.empty());
}

}  // namespace
