// The table that the installer itself carries.
#include <gtest/gtest.h>

#include "plaudin/assets_windows.h"
#include "plaudin/startup.h"
#include "plaudin/uninstaller_template.h"
#include "plaudin/versions.h"

namespace {

namespace a = plaudin::assets;

TEST(EmbeddedAssets, DirectoriesAndTheirChildren) {
  const a::Table& t = plaudin::embeddedTable();
  const std::pair<const char*, std::vector<std::string>> dirs[] = {
      {"/", {"assets"}},
      {"/assets", {"internal", "windows"}},
      {"/assets/internal",
       {"installer.ico", "uninstaller.bat", "zendrel.ico", "uninstaller.ico", "uninstaller.sh", "installer.exe.manifest"}},
      {"/assets/windows",
       {"zendrel.tar.gz", "initial.tar.gz", "versions.json", "dependency-tree.gv.svg", "dependency-tree.gv",
        "skeleton.tar.gz"}},
  };
  size_t files = 0;
  for (const auto& [path, children] : dirs) {
    const a::Entry* e = t.Find(path);
    ASSERT_NE(e, nullptr) << path;
    EXPECT_TRUE(e->dir);
    EXPECT_EQ(e->children, children) << path;
    for (const std::string& c : children) {
      const a::Entry* k = t.Find(std::string(path == std::string("/") ? "" : path) + "/" + c);
      ASSERT_NE(k, nullptr) << c;
      if (!k->dir) {
        ++files;
        EXPECT_GT(k->size, 0u) << c;
      }
    }
  }
  EXPECT_EQ(files, 12u);
  EXPECT_EQ(t.entries().size(), 16u);
}

TEST(EmbeddedAssets, StartUpSucceedsOnTheInstallersOwnAssets) {
  auto failure = plaudin::startup();
  ASSERT_FALSE(failure.has_value()) << failure->text;
  EXPECT_TRUE(plaudin::uninstallerTemplate.has_value());
  EXPECT_FALSE(plaudin::releaseVersions.Release.empty());
  EXPECT_FALSE(plaudin::releaseVersions.Zendrel.empty());

  // The archives keep their gzip bytes.
  auto f = a::Open("/assets/windows/zendrel.tar.gz");
  ASSERT_TRUE(f.has_value());
  unsigned char magic[2] = {};
  ASSERT_EQ((*f)->Read(reinterpret_cast<char*>(magic), 2).value(), 2u);
  EXPECT_EQ(magic[0], 0x1f);
  EXPECT_EQ(magic[1], 0x8b);
  a::Mount(nullptr);
}

}  // namespace
