/*
 * Checks how a path's owner and access rights are judged: a verdict either is safe or names one
 * account and the right that disqualifies it. JudgePath works on real files, while JudgeSddl and
 * JudgeDescriptor take a Windows descriptor as text or in memory, so rules can be tested without a
 * file that carries them. The use matters as well: kRun is for what is run and the folders of its
 * chain, kParent for a folder that may let others add entries but not replace existing ones. The
 * last tests cover setting an access list and creating a folder with one.
 */
#include "platform/security.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using platform::TrustUse;

TEST(JudgePath, WhatTheTestMadeItselfIsSafe) {
  testsupport::TempDir t;
  t.Write("f.txt", "x");
  for (TrustUse use : {TrustUse::kRun, TrustUse::kParent}) {
    for (const std::string& path : {t.path(), t.Sub("f.txt")}) {
      auto verdict = platform::JudgePath(path, use);
      ASSERT_TRUE(verdict) << verdict.error().Text();
      EXPECT_TRUE(verdict->safe()) << verdict->Text(path);
    }
  }
}

TEST(JudgePath, OfAMissingPathFailsWithThePath) {
  testsupport::TempDir t;
  const std::string missing = t.Sub("none");
  auto verdict = platform::JudgePath(missing, TrustUse::kRun);
  // A path that cannot be read gives an error, not a verdict of distrust, so callers must check
  // the result before they read safe().
  ASSERT_FALSE(verdict);
#ifdef _WIN32
  EXPECT_EQ(verdict.error().Text().rfind("open " + missing + ": ", 0), 0u) << verdict.error().Text();
#else
  EXPECT_EQ(verdict.error().Text(), "lstat " + missing + ": No such file or directory");
#endif
}

TEST(Distrust, Text) {
  // The right picks the sentence: "ownership" reads as "is owned by", and another right is named
  // as held on the path.
  EXPECT_EQ((platform::Distrust{"mallory", "ownership"}.Text("/x")), "/x is owned by mallory");
  EXPECT_EQ((platform::Distrust{"BUILTIN\\Users (S-1-5-32-545)", "WRITE_DAC"}.Text("C:\\x")),
            "BUILTIN\\Users (S-1-5-32-545) has WRITE_DAC on C:\\x");
}

#ifdef _WIN32
// Who may own what the elevated installer runs.
TEST(JudgeSddl, TrustedOwners) {
  struct Case {
    std::string id;
    bool trusted;
  };
  // The whole SID has to match: the last entry differs from the trusted service SID only in its
  // final digit, 5 instead of 4, and is refused.
  const Case cases[] = {
      {"S-1-5-18", true},      // SYSTEM
      {"S-1-5-32-544", true},  // Administrators
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},  // TrustedInstaller
      {"S-1-5-32-545", false},  // Users
      {"S-1-1-0", false},       // Everyone
      {"S-1-5-11", false},      // Authenticated Users
      {"S-1-5-21-1-2-3-1001", false},
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478465", false},
  };
  for (const Case& c : cases) {
    // The list grants access to SYSTEM alone, so the owner is the only thing that can change the
    // verdict.
    auto verdict = platform::JudgeSddl("O:" + c.id + "D:(A;;FA;;;SY)", false, platform::TrustUse::kRun);
    ASSERT_TRUE(verdict) << c.id << ": " << verdict.error().Text();
    EXPECT_EQ(verdict->safe(), c.trusted) << c.id;
  }
}
#endif

#ifdef _WIN32
constexpr const char* kInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The rule over descriptors as the system would hand them over; Wine keeps no lists, so the
// descriptors are built from their SDDL text.
TEST(JudgeSddl, Table) {
  const std::string ti = kInstaller;
  // C:\ and ProgramData as a fresh Windows 10 has them.
  const std::string root = "O:" + ti + "G:" + ti +
                           "D:PAI(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
                           "(A;OICI;0x1200a9;;;BU)";
  // The last entry gives Users DC, LC, RP and CR, which on a folder are 0x2 add file, 0x4 add
  // subfolder, 0x10 write extended attributes and 0x100 write attributes. That is acceptable in a
  // parent, but as a chain folder it fails on FILE_ADD_FILE.
  const std::string programData =
      "O:SYG:SYD:P(A;OICIIO;FA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;DCLCRPCR;;;BU)";
  // 0x1301bf contains 0x2, which is FILE_WRITE_DATA on a file and FILE_ADD_FILE on a folder, and
  // 0x10000, DELETE. It lacks 0x40, FILE_DELETE_CHILD, so as a parent it is DELETE that gets
  // reported.
  const std::string modify = "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
  // Only the end is compared, because Windows translates the account name before it, while the SID
  // is the same everywhere.
  constexpr const char* kUsers = "(S-1-5-32-545)";
  struct Case {
    const char* name;
    std::string sddl;
    bool folder;
    TrustUse use;
    std::string whoEnd;  // how the account named ends; empty: safe
    // One right is named even when several would fail: Modify on a file also allows append and
    // delete, yet FILE_WRITE_DATA is expected.
    std::string right;
  };
  // For a parent, adding entries is accepted (0x6 is add file plus add subfolder), and so is
  // generic write, which includes neither DELETE nor FILE_DELETE_CHILD. Generic all includes both
  // and fails. Inherit-only entries do not apply to the object itself, so they do not count
  // against it. 0x40 matters on a folder but does nothing on a file.
  const Case cases[] = {
      {"Users:Modify, file", modify, false, TrustUse::kRun, kUsers, "FILE_WRITE_DATA"},
      {"Users:Modify, folder", modify, true, TrustUse::kRun, kUsers, "FILE_ADD_FILE"},
      {"Users:Modify, parent", modify, true, TrustUse::kParent, kUsers, "DELETE"},
      {"ProgramData, parent", programData, true, TrustUse::kParent, "", ""},
      {"ProgramData, chain folder", programData, true, TrustUse::kRun, kUsers, "FILE_ADD_FILE"},
      {"C:\\, parent", root, true, TrustUse::kParent, "", ""},
      {"C:\\, chain folder", root, true, TrustUse::kRun, "(S-1-5-11)", "FILE_ADD_SUBDIRECTORY"},
      {"CREATOR OWNER inherit-only", "O:BAD:(A;OICIIO;FA;;;CO)(A;OICIIO;FA;;;BU)(A;;FA;;;SY)", true, TrustUse::kRun, "",
       ""},
      {"no list at all", "O:BA", false, TrustUse::kRun, "everyone (no access list)", "GENERIC_ALL"},
      {"a deny entry takes rights away only", "O:BAD:(D;;FA;;;BU)(A;;FA;;;SY)(A;;0x1200a9;;;BU)", false, TrustUse::kRun,
       "", ""},
      // Judged by what is allowed alone: a denial before it does not clear it.
      {"a deny entry does not clear an allow", "O:BAD:(D;;WD;;;BU)(A;;WD;;;BU)", false, TrustUse::kRun, kUsers,
       "WRITE_DAC"},
      {"TrustedInstaller", "O:" + ti + "D:(A;;FA;;;" + ti + ")(A;;0x1200a9;;;BU)", false, TrustUse::kRun, "", ""},
      {"owner Users", "O:BUD:(A;;FA;;;SY)", false, TrustUse::kRun, kUsers, "ownership"},
      {"owner Users, parent", "O:BUD:(A;;FA;;;SY)", true, TrustUse::kParent, kUsers, "ownership"},
      {"owner Everyone", "O:WDD:(A;;FA;;;SY)", true, TrustUse::kParent, "(S-1-1-0)", "ownership"},
      {"generic write, parent", "O:BAD:(A;;GW;;;BU)", true, TrustUse::kParent, "", ""},
      {"generic write, file", "O:BAD:(A;;GW;;;BU)", false, TrustUse::kRun, kUsers, "GENERIC_WRITE"},
      {"generic all, parent", "O:BAD:(A;;GA;;;BU)", true, TrustUse::kParent, kUsers, "GENERIC_ALL"},
      {"delete child, parent", "O:BAD:(A;;0x40;;;AU)", true, TrustUse::kParent, "(S-1-5-11)", "FILE_DELETE_CHILD"},
      {"delete child, file", "O:BAD:(A;;0x40;;;AU)", false, TrustUse::kRun, "", ""},
      {"add file, parent", "O:BAD:(A;;0x6;;;BU)", true, TrustUse::kParent, "", ""},
      {"append, file", "O:BAD:(A;;0x4;;;BU)", false, TrustUse::kRun, kUsers, "FILE_APPEND_DATA"},
      {"write owner", "O:SYD:(A;;WO;;;WD)", false, TrustUse::kRun, "(S-1-1-0)", "WRITE_OWNER"},
      {"the installer's own lists", "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", true,
       TrustUse::kRun, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto verdict = platform::JudgeSddl(c.sddl, c.folder, c.use);
    ASSERT_TRUE(verdict) << verdict.error().Text();
    // A safe verdict has no account or right to compare, so the case ends here.
    if (c.whoEnd.empty()) {
      EXPECT_TRUE(verdict->safe()) << verdict->Text("x");
      continue;
    }
    EXPECT_TRUE(verdict->who.ends_with(c.whoEnd)) << verdict->who;
    EXPECT_EQ(verdict->right, c.right);
  }
  // An account that SDDL cannot parse gives an error, never a verdict.
  EXPECT_FALSE(platform::JudgeSddl("O:BAD:(A;;FA;;;nobody)", false, TrustUse::kRun));
}

// Wine's SDDL parser gives an empty list for NO_ACCESS_CONTROL, so the null list is built by hand.
TEST(JudgeDescriptor, ANullListFails) {
  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  // The descriptor stores pointers to the SID and the list, not copies, so both must live as long
  // as it is judged.
  unsigned char admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, admins, FALSE));
  // The list is marked present but is null, which Windows treats as full access for everyone. An
  // empty list, tried further down, grants nothing.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
  for (bool folder : {false, true}) {
    for (TrustUse use : {TrustUse::kRun, TrustUse::kParent}) {
      platform::Distrust d = platform::JudgeDescriptor(&sd, folder, use);
      EXPECT_EQ(d.who, "everyone (no access list)");
      EXPECT_EQ(d.right, "GENERIC_ALL");
    }
  }
  // An empty list lets nobody in: the owner alone decides.
  ACL empty;
  // The bare ACL header is room enough, as the list has no entries.
  ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, &empty, FALSE));
  EXPECT_TRUE(platform::JudgeDescriptor(&sd, true, TrustUse::kRun).safe());
}

TEST(AccessList, RealCallOnAFolderAndOnAMissingPath) {
  testsupport::TempDir t;
  // An Error is true when something failed, so EXPECT_FALSE means the call worked. The second text
  // carries an owner as well as a list.
  EXPECT_FALSE(platform::SetAccessList(t.path(), "D:P(A;OICI;FA;;;SY)", true));
  EXPECT_FALSE(platform::SetAccessList(t.path(), "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true));
  const std::string missing = t.Sub("none");
  error::Error err = platform::SetAccessList(missing, "D:P(A;OICI;FA;;;SY)", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("SetNamedSecurityInfo " + missing + ": ", 0), 0u) << err.Text();
  // The folder exists, so the failure comes from the text, and the message names the conversion
  // instead of the call that sets the list.
  err = platform::SetAccessList(t.path(), "D:P(A;OICI;FA;;;nobody)", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("ConvertStringSecurityDescriptorToSecurityDescriptor D:P(", 0), 0u) << err.Text();
}
#else
// The same rule in POSIX terms, over real owners and modes (the tests run as root).
TEST(JudgePath, OwnersAndModes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  testsupport::TempDir t;
  // The cases expect this user to be named by number alone, "uid 54321".
  constexpr uid_t kOther = 54321;
  struct Case {
    const char* name;
    bool folder;
    mode_t mode;
    uid_t owner;
    gid_t group;
    std::string who;  // empty: safe
    std::string right;
  };
  // Write permission for group or others fails a path even when root owns it: in 0664 the group
  // digit 6 is 4 + 2, and the 2 is write. The sticky bit in 01777 lets others add entries but not
  // remove or rename those of other users, so that folder passes. Its owner is not bound by the
  // bit, so the same mode under another user fails.
  const Case cases[] = {
      {"file 0644", false, 0644, 0, 0, "", ""},
      {"file 0664", false, 0664, 0, 0, "group root (gid 0)", "write (mode 0664)"},
      {"file 0646", false, 0646, 0, 0, "every other user", "write (mode 0646)"},
      {"file of another user", false, 0644, kOther, 0, "uid 54321", "ownership"},
      {"folder 0755", true, 0755, 0, 0, "", ""},
      {"folder 0777", true, 0777, 0, 0, "every other user", "write (mode 0777)"},
      {"folder 01777", true, 01777, 0, 0, "", ""},
      {"folder 01777 of another user", true, 01777, kOther, 0, "uid 54321", "ownership"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name is also the file name; "file 0644" is used again after the loop.
    const std::string path = t.Sub(c.name);
    if (c.folder) {
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    } else {
      ASSERT_FALSE(platform::WriteFile(path, "x"));
    }
    // The mode is set separately because the umask trims what mkdir is given: 0777 under a umask
    // of 022 would become 0755.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    for (TrustUse use : {TrustUse::kRun, TrustUse::kParent}) {
      auto verdict = platform::JudgePath(path, use);
      ASSERT_TRUE(verdict) << verdict.error().Text();
      EXPECT_EQ(verdict->who, c.who);
      EXPECT_EQ(verdict->right, c.right);
    }
    // Through a link of root's: the target decides.
    const std::string link = path + ".link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // On Linux a link's own mode reads as 0777, so judging by it would fail every case.
    auto verdict = platform::JudgePath(link, TrustUse::kRun);
    ASSERT_TRUE(verdict) << verdict.error().Text();
    EXPECT_EQ(verdict->who, c.who);
  }
  // A link of another user's to a safe file.
  const std::string link = t.Sub("their.link");
  ASSERT_EQ(::symlink(t.Sub("file 0644").c_str(), link.c_str()), 0);
  // lchown changes the link itself; chown would follow it and give away the target. Whoever owns
  // the link can point it elsewhere, so it fails although its target passes.
  ASSERT_EQ(::lchown(link.c_str(), kOther, 0), 0);
  auto verdict = platform::JudgePath(link, TrustUse::kRun);
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->right, "ownership");
}
#endif

TEST(CreateFolder, MakesOneFolderAndRefusesOneThatExists) {
  testsupport::TempDir t;
  const std::string path = t.Sub("closed");
  const char* sddl = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  ASSERT_FALSE(platform::CreateFolder(path, sddl));
  auto info = platform::Stat(path);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->IsDir());
  // A folder that is already there may have another owner or list, so it must be an error and not
  // count as created.
  error::Error again = platform::CreateFolder(path, sddl);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Text().rfind("mkdir " + path + ": ", 0), 0u) << again.Text();
  // Only the last level is made: "missing" does not exist, so the call fails instead of creating
  // it too.
  EXPECT_TRUE(platform::CreateFolder(t.Sub("missing/below"), sddl));
}

}  // namespace
