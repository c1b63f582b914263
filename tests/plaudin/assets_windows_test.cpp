#include "plaudin/assets_windows.h"

#include <gtest/gtest.h>

namespace a = plaudin::assets;

namespace {

std::string readAll(a::Asset& f, size_t chunk = 3) {
  std::string out;
  std::string buf(chunk, '\0');
  for (;;) {
    auto n = f.Read(buf.data(), buf.size());
    EXPECT_TRUE(n.has_value());
    if (!n || *n == 0) return out;
    out.append(buf.data(), *n);
  }
}

class AssetsTest : public testing::Test {
 protected:
  void SetUp() override {
    table_ = a::Table::FromFiles({{"/assets/windows/versions.json", "{\"zendrel\":\"1.0.0\"}"},
                                  {"/assets/internal/uninstaller.bat", "@echo off\n"},
                                  {"/assets/windows/empty", ""}},
                                 1234);
    a::Mount(&table_);
  }
  void TearDown() override { a::Mount(nullptr); }
  a::Table table_;
};

TEST_F(AssetsTest, OpenCleansThePathAndReadsTheBytes) {
  for (const char* p : {"/assets/windows/versions.json", "/assets/windows//versions.json",
                        "/assets/windows/./versions.json", "/assets/windows/versions.json/",
                        "//assets/internal/../windows/versions.json"}) {
    auto f = a::Open(p);
    ASSERT_TRUE(f.has_value()) << p;
    EXPECT_EQ(readAll(**f), "{\"zendrel\":\"1.0.0\"}") << p;
    a::AssetStat st = (*f)->Stat();
    EXPECT_EQ(st.name, "versions.json");
    EXPECT_EQ(st.size, 19u);
    EXPECT_EQ(st.mode, 0666u);
    EXPECT_EQ(st.mtime, 1234);
    EXPECT_FALSE(st.dir);
  }
}

TEST_F(AssetsTest, MissingEntriesDoNotExist) {
  for (const char* p : {"assets/windows/versions.json", "/assets/windows/Versions.json", "/assets/windows/none",
                        "", "/assets/windows/versions.json/x"}) {
    auto f = a::Open(p);
    ASSERT_FALSE(f.has_value()) << p;
    EXPECT_EQ(f.error().Text(), "file does not exist") << p;
  }
}

TEST_F(AssetsTest, DirectoriesOpenEmptyWithTheDirectoryFlag) {
  const std::pair<const char*, const char*> cases[] = {{"/", "/"}, {"/assets", "assets"}, {"/assets/windows/", "windows"}};
  for (auto [p, name] : cases) {
    auto f = a::Open(p);
    ASSERT_TRUE(f.has_value()) << p;
    char c;
    auto n = (*f)->Read(&c, 1);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, 0u);
    a::AssetStat st = (*f)->Stat();
    EXPECT_EQ(st.name, name);
    EXPECT_EQ(st.size, 0u);
    EXPECT_TRUE(st.dir);
    EXPECT_EQ(st.mode, a::kDirFlag | 0777);
  }
}

TEST_F(AssetsTest, ChildrenInOrderOfFirstMention) {
  auto children = [&](const char* p) { return table_.Find(p)->children; };
  EXPECT_EQ(children("/"), std::vector<std::string>{"assets"});
  EXPECT_EQ(children("/assets"), (std::vector<std::string>{"windows", "internal"}));
  EXPECT_EQ(children("/assets/windows"), (std::vector<std::string>{"versions.json", "empty"}));
}

TEST_F(AssetsTest, ReopenStartsAtTheFirstByte) {
  for (int i = 0; i < 2; ++i) {
    auto f = a::Open("/assets/internal/uninstaller.bat");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(readAll(**f, 64), "@echo off\n");
    char c;
    EXPECT_EQ((*f)->Read(&c, 1).value(), 0u);  // stays at the end
    (*f)->Close();
  }
  auto e = a::Open("/assets/windows/empty");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(readAll(**e), "");
  EXPECT_EQ((*e)->Stat().size, 0u);
}

TEST_F(AssetsTest, DataIsServedInPlace) {
  const a::Entry* e = table_.Find("/assets/internal/uninstaller.bat");
  ASSERT_NE(e, nullptr);
  // The same bytes back a second table made from the generated form.
  const a::EmbeddedEntry raw[] = {{"/", true, nullptr, nullptr, 5, "x"},
                                  {"/x", false, e->data, e->data + e->size, 7, ""}};
  a::Table t(raw, 2);
  a::Mount(&t);
  auto f = a::Open("/x");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(t.Find("/x")->data, e->data);
  EXPECT_EQ(readAll(**f), "@echo off\n");
  EXPECT_EQ((*f)->Stat().mtime, 7);
  EXPECT_EQ(t.Find("/")->children, std::vector<std::string>{"x"});
}

TEST(Assets, ReadFileGivesTheWholeEntryOrTheStepThatFailed) {
  // Larger than one read, so that the pieces must be joined in order.
  std::string big;
  for (int i = 0; big.size() < 40000; ++i) big += std::to_string(i) + ",";
  const a::Table t = a::Table::FromFiles({{"/assets/big", big}, {"/assets/empty", ""}});
  a::Mount(&t);
  const struct {
    const char* path;
    std::string data;
  } found[] = {{"/assets/big", big}, {"//assets/x/../big", big}, {"/assets/empty", ""}, {"/assets", ""}};
  for (const auto& c : found) {
    auto got = a::ReadFile(c.path);
    ASSERT_TRUE(got.has_value()) << c.path;
    EXPECT_EQ(*got, c.data) << c.path;
  }
  for (const char* p : {"/assets/Big", "/assets/big/x", ""}) {
    auto got = a::ReadFile(p);
    ASSERT_FALSE(got.has_value()) << p;
    EXPECT_EQ(got.error().step, a::ReadError::kOpen) << p;
    EXPECT_EQ(got.error().cause.Text(), "file does not exist") << p;
  }
  a::Mount(nullptr);
}

TEST(Assets, NothingMountedNothingExists) {
  a::Mount(nullptr);
  auto f = a::Open("/assets");
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().Text(), "file does not exist");
}

}  // namespace
