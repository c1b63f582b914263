#include "plaudin/prefix_security.h"

#include <gtest/gtest.h>

#include <algorithm>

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

using platform::TrustUse;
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

// What securePrefix and createPrefix ask and set, in order, through the seams; the trust query
// answers kStranger for one path, fails for another, and safe for the rest.
struct Recorded {
  testsupport::TempDir t;
  std::string parent = t.Sub("Brennick");
  std::string prefix = filepath::Join(parent, "zendrel");
  std::vector<std::string> calls;

  Recorded() {
    platform::SetAccessListCallForTesting([this](const std::string& path, const std::string& sddl, bool prot) {
      calls.push_back("list " + path + " " + sddl + (prot ? " protected" : ""));
      return error::Error();
    });
    platform::SetCreateFolderCallForTesting([this](const std::string& path, const std::string& sddl) {
      calls.push_back("mkdir " + path + " " + sddl);
      return platform::MkdirAll(path);
    });
    Answer("", "");
  }
  ~Recorded() {
    platform::SetAccessListCallForTesting({});
    platform::SetCreateFolderCallForTesting({});
    platform::SetTrustQueryForTesting({});
  }
  void Answer(const std::string& stranger, const std::string& unreadable) {
    platform::SetTrustQueryForTesting(
        [=, this](const std::string& path, TrustUse use) -> error::Result<platform::Distrust> {
          calls.push_back((use == TrustUse::kParent ? "parent " : "run ") + path);
          if (path == unreadable) return error::Fail(error::Error::New("open " + path + ": denied"));
          if (path == stranger) return kStranger;
          return platform::Distrust{};
        });
  }
  // An installation: the chain and a library beside the agent.
  void Install(bool withScript) {
    EXPECT_FALSE(platform::MkdirAll(P("Scripts")));
    if (withScript) {
      EXPECT_FALSE(platform::WriteFile(P("Scripts/zendrel.bat"), "@exit 0\r\n"));
    }
    EXPECT_FALSE(platform::MkdirAll(P("env/Scripts")));
    EXPECT_FALSE(platform::WriteFile(P("env/Scripts/activate.bat"), "@exit 0\r\n"));
    EXPECT_FALSE(platform::WriteFile(P("env/Scripts/zendrel.exe"), "MZ"));
    EXPECT_FALSE(platform::MkdirAll(P("env/lib")));
    EXPECT_FALSE(platform::WriteFile(P("env/lib/x.dll"), "MZ"));
    EXPECT_FALSE(platform::MkdirAll(P("etc/zendrel")));
    EXPECT_FALSE(platform::MkdirAll(P("var/zendrel")));
    EXPECT_FALSE(platform::MkdirAll(P("Prompts")));
  }
  std::string P(const std::string& rel) const { return filepath::Join(prefix, filepath::FromSlash(rel)); }
  // What the query is asked above the prefix: every existing folder from the root down.
  std::vector<std::string> Parents(const std::string& below) const {
    std::vector<std::string> out;
    for (std::string p = filepath::Dir(below);; p = filepath::Dir(p)) {
      if (platform::Lstat(p)) out.insert(out.begin(), "parent " + p);
      if (filepath::Dir(p) == p) break;
    }
    return out;
  }
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SecurePrefix, ParentsThenThePrefixThenItsListThenWhatTheChainRuns) {
  Recorded r;
  r.Install(true);
  ASSERT_FALSE(plaudin::securePrefix(r.prefix));
  EXPECT_EQ(r.calls, (r.Parents(r.prefix) + std::vector<std::string>{
                                                "parent " + r.prefix,
                                                "list " + r.prefix + " " + plaudin::kPrefixAccessList + " protected",
                                                "run " + r.P("Scripts"),
                                                "run " + r.P("Scripts/zendrel.bat"),
                                                "run " + r.P("env"),
                                                "run " + r.P("env/Scripts"),
                                                "run " + r.P("env/Scripts/activate.bat"),
                                                "run " + r.P("env/Scripts/zendrel.exe"),
                                                "run " + r.P("env/lib"),
                                                "run " + r.P("env/lib/x.dll"),
                                                "run " + r.P("Prompts"),
                                                "run " + r.P("etc"),
                                                "run " + r.P("etc/zendrel"),
                                                "run " + r.P("var"),
                                                "run " + r.P("var/zendrel"),
                                            }));
}

TEST(SecurePrefix, AMissingPrefixHasOnlyItsParentsJudged) {
  Recorded r;
  ASSERT_FALSE(plaudin::securePrefix(r.prefix));
  EXPECT_EQ(r.calls, r.Parents(r.prefix));
}

TEST(SecurePrefix, ARefusalNamesThePathWhoAndTheRightAndSetsNothingAfterIt) {
  const std::string parentAdvice =
      ", so nothing is installed below it: choose a folder whose parents only administrators can change (the "
      "default one does), or remove that right";
  struct Case {
    const char* name;
    std::string rel;  // relative to the prefix; ".." is its parent
    bool withScript;
    bool unreadable;
    bool listSet;  // the prefix's list was set before the refusal
  };
  const Case cases[] = {
      {"a parent", "..", true, false, false},
      {"a parent that cannot be read", "..", true, true, false},
      {"the prefix", "", true, false, false},
      {"the prefix without a script", "", false, false, false},
      {"the control script", "Scripts/zendrel.bat", true, false, true},
      {"env", "env", true, false, true},
      {"the agent", "env/Scripts/zendrel.exe", true, false, true},
      {"a library planted beside it", "env/lib/x.dll", true, false, true},
      {"a runtime file when there is no script", "env/lib/x.dll", false, false, true},
      // The backup and the token are written below these.
      {"the backups' folder", "var/zendrel", true, false, true},
      {"the settings' folder", "etc/zendrel", false, false, true},
      {"a folder the archives are extracted to", "Prompts", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded r;
    r.Install(c.withScript);
    const std::string path = c.rel == ".." ? r.parent : c.rel.empty() ? r.prefix : r.P(c.rel);
    r.Answer(c.unreadable ? "" : path, c.unreadable ? path : "");
    error::Error err = plaudin::securePrefix(r.prefix);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.kind(), error::kPlain);
    std::string want;
    if (c.unreadable) {
      want = "the access list of " + path + " cannot be read (open " + path +
             ": denied), so nothing is installed below it";
    } else if (c.rel == "..") {
      want = path + " is owned by " + kStranger.who + parentAdvice;
    } else if (c.rel.empty()) {
      want = path + " is owned by " + kStranger.who + ", so nothing is run from " + r.prefix +
             " or installed into it: remove that folder, or take ownership of it and remove that right, then retry";
    } else {
      want = path + " is owned by " + kStranger.who + ", so nothing is run from " + r.prefix +
             "; remove that folder, or take ownership of it with everything in it and remove that right, then retry";
    }
    EXPECT_EQ(err.Text(), want);
    EXPECT_EQ(r.calls.back(), (c.rel == ".." || c.rel.empty() ? "parent " : "run ") + path);
    const bool set = std::find_if(r.calls.begin(), r.calls.end(),
                                  [](const std::string& s) { return s.starts_with("list "); }) != r.calls.end();
    EXPECT_EQ(set, c.listSet);
  }
}

TEST(CreatePrefix, EachMissingFolderIsMadeWithItsListAndNotProtectedAfterwards) {
  Recorded r;
  ASSERT_FALSE(plaudin::createPrefix(r.prefix));
  ASSERT_FALSE(platform::MkdirAll(r.P("var")));
  ASSERT_FALSE(plaudin::closePrivateFolders(r.prefix));
  const std::string prefixList = plaudin::kPrefixAccessList;
  const std::string privateList = plaudin::kPrivateAccessList;
  EXPECT_EQ(r.calls, (r.Parents(r.parent) + std::vector<std::string>{
                                                "mkdir " + r.parent + " " + prefixList,
                                                "mkdir " + r.prefix + " " + prefixList,
                                                "mkdir " + r.P("etc") + " " + privateList,
                                                "list " + r.P("var") + " " + privateList + " protected",
                                            }));
  // Existing folders are left as they are: the run has closed the prefix already.
  r.calls.clear();
  ASSERT_FALSE(plaudin::createPrefix(r.prefix));
  EXPECT_EQ(r.calls, (r.Parents(r.prefix) + std::vector<std::string>{"parent " + r.prefix}));
}

// Missing at the run's first check, then made by someone else before the installation (while the
// settings were confirmed): nothing is made below it.
TEST(CreatePrefix, AFolderOfAnotherUserThatAppearedSinceTheCheckIsRefused) {
  for (bool prefixToo : {false, true}) {
    SCOPED_TRACE(prefixToo ? "the prefix" : "its parent");
    Recorded r;
    ASSERT_FALSE(plaudin::securePrefix(r.prefix));
    ASSERT_FALSE(platform::MkdirAll(prefixToo ? r.prefix : r.parent));
    const std::string taken = prefixToo ? r.prefix : r.parent;
    r.Answer(taken, "");
    r.calls.clear();
    error::Error err = plaudin::createPrefix(r.prefix);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text().rfind(taken + " is owned by " + kStranger.who + ", so nothing is ", 0), 0u) << err.Text();
    EXPECT_EQ(r.calls.back(), "parent " + taken);
    EXPECT_TRUE(
        std::none_of(r.calls.begin(), r.calls.end(), [](const std::string& s) { return s.starts_with("mkdir "); }));
  }
}

TEST(CreatePrefix, AFolderThatAppearsMeanwhileIsNotTaken) {
  Recorded r;
  platform::SetCreateFolderCallForTesting([](const std::string& path, const std::string&) {
    error::Ignore(platform::MkdirAll(path));
    return error::Error::New("mkdir " + path + ": Cannot create a file when that file already exists.");
  });
  error::Error err = plaudin::createPrefix(r.prefix);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "failed to create " + r.prefix + ": mkdir " + r.parent +
                            ": Cannot create a file when that file already exists.");
}

}  // namespace
