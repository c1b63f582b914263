#include "platform/security.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/temp_dir.h"

namespace {

TEST(Owner, OfAFolderOfOurOwnIsTrusted) {
  testsupport::TempDir t;
  t.Write("f.txt", "x");
  for (const std::string& path : {t.path(), t.Sub("f.txt")}) {
    auto owner = platform::Owner(path);
    ASSERT_TRUE(owner) << owner.error().Text();
    EXPECT_FALSE(owner->name.empty());
    EXPECT_TRUE(platform::IsTrustedOwner(*owner)) << path << " " << owner->id << " " << owner->name;
  }
}

TEST(Owner, OfAMissingPathFailsWithThePath) {
  testsupport::TempDir t;
  const std::string missing = t.Sub("none");
  auto owner = platform::Owner(missing);
  ASSERT_FALSE(owner);
#ifdef _WIN32
  EXPECT_EQ(owner.error().Text().rfind("GetNamedSecurityInfo " + missing + ": ", 0), 0u) << owner.error().Text();
#else
  EXPECT_EQ(owner.error().Text(), "stat " + missing + ": No such file or directory");
#endif
}

TEST(Owner, TrustedOwners) {
  struct Case {
    std::string id;
    bool trusted;
  };
  const Case cases[] = {
#ifdef _WIN32
      {"S-1-5-18", true},      // SYSTEM
      {"S-1-5-32-544", true},  // Administrators
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},  // TrustedInstaller
      {"S-1-5-32-545", false},  // Users
      {"S-1-1-0", false},       // Everyone
      {"S-1-5-11", false},      // Authenticated Users
      {"S-1-5-21-1-2-3-1001", false},
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478465", false},
#else
      {"0", true},
      {std::to_string(geteuid()), true},
      {std::to_string(geteuid() + 1), false},
      {"-1", false},
      {"0x0", false},
#endif
      {"", false},
      {"root", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsTrustedOwner({.id = c.id, .name = "n"}), c.trusted) << c.id;
  }
}

#ifdef _WIN32
TEST(AccessList, RealCallOnAFolderAndOnAMissingPath) {
  testsupport::TempDir t;
  EXPECT_FALSE(platform::SetAccessList(t.path(), "D:P(A;OICI;FA;;;SY)", true));
  const std::string missing = t.Sub("none");
  error::Error err = platform::SetAccessList(missing, "D:P(A;OICI;FA;;;SY)", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("SetNamedSecurityInfo " + missing + ": ", 0), 0u) << err.Text();
  err = platform::SetAccessList(t.path(), "D:P(A;OICI;FA;;;nobody)", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("ConvertStringSecurityDescriptorToSecurityDescriptor D:P(", 0), 0u) << err.Text();
}
#endif

}  // namespace
