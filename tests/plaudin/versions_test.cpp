#include "plaudin/versions.h"

#include <gtest/gtest.h>

#include <regex>

#include "plaudin/assets_windows.h"
#include "plaudin/settings_windows.h"
#include "plaudin/version.h"

namespace {

using plaudin::versions;

struct Case {
  const char* json;
  versions want;
};

TEST(DecodeVersions, KeysAndValues) {
  const Case cases[] = {
      {R"({"@release":"20261231.1","zendrel":"1.4.2","wendrix-networks":"0.9.7","gorvane":"0.7.3.dev1+gabc"})",
       {"20261231.1", "1.4.2", "0.9.7", "0.7.3.dev1+gabc"}},
      {R"({"Zendrel":"2.0.0","@RELEASE":"r","Wendrix-Networks":"w","GORVANE":"g"})", {"r", "2.0.0", "w", "g"}},
      // An exact key wins over a case-blind one wherever it stands; the last of several wins.
      {R"({"zendrel":"exact","ZENDREL":"blind"})", {"", "blind", "", ""}},
      {R"({"zendrel":"a","zendrel":"b"})", {"", "b", "", ""}},
      {R"({"zendrel":null})", {"", "", "", ""}},
      {R"({"zendrel":"x","zendrel":null})", {"", "x", "", ""}},
      {R"({"numpy":1,"pkg":{"zendrel":5},"list":[1,{"a":null}],"zendrel":"1","flag":true})", {"", "1", "", ""}},
      {" \n\t{ } \r\n", {"", "", "", ""}},
      {"null", {"", "", "", ""}},
      {R"({"gorvane":"0.7.3"})", {"", "", "", "0.7.3"}},
  };
  for (const Case& c : cases) {
    versions v;
    auto err = plaudin::decodeVersions(c.json, v);
    EXPECT_FALSE(err) << c.json << ": " << err.Text();
    EXPECT_EQ(v.Release, c.want.Release) << c.json;
    EXPECT_EQ(v.Zendrel, c.want.Zendrel) << c.json;
    EXPECT_EQ(v.WendrixNetworks, c.want.WendrixNetworks) << c.json;
    EXPECT_EQ(v.Gorvane, c.want.Gorvane) << c.json;
  }
}

TEST(DecodeVersions, Failures) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"zendrel":1})", "json: cannot unmarshal number into field zendrel of type string"},
      {R"({"Gorvane":true})", "json: cannot unmarshal bool into field gorvane of type string"},
      {R"({"@release":{"a":"b"}})", "json: cannot unmarshal object into field @release of type string"},
      {R"({"wendrix-networks":["x"]})", "json: cannot unmarshal array into field wendrix-networks of type string"},
      {R"(["zendrel"])", "json: cannot unmarshal array into value of type plaudin.versions"},
      {R"("zendrel")", "json: cannot unmarshal string into value of type plaudin.versions"},
      {"7", "json: cannot unmarshal number into value of type plaudin.versions"},
      {"", "parse error"},
      {"\xEF\xBB\xBF{}", "invalid character"},
      {R"({"zendrel":"1"} x)", "parse error"},
      {R"({"zendrel":"1"}{})", "parse error"},
      {R"({"zendrel":"1",})", "parse error"},
      {R"({"zendrel":1)", "parse error"},  // the syntax error wins over the type
  };
  for (auto [json, want] : cases) {
    versions v;
    auto err = plaudin::decodeVersions(json, v);
    ASSERT_TRUE(err) << json;
    EXPECT_NE(err.Text().find(want), std::string::npos) << json << ": " << err.Text();
  }
}

TEST(Versions, ListingColumns) {
  const versions cases[] = {
      {"20261231.1", "1.4.2", "0.9.7", "0.7.3.dev12+g4e1a9c2.d20261230"},
      {"", "", "", ""},
      {"r", "a-much-longer-version-text", "1", ""},
  };
  for (const versions& v : cases) {
    std::string s = v.String();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), '\n');
    std::vector<std::string> lines;
    for (size_t start = 0; start < s.size();) {
      size_t nl = s.find('\n', start);
      lines.push_back(s.substr(start, nl - start));
      start = nl + 1;
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Version: " + v.Release);
    // The values begin in column 21 whatever their lengths.
    const std::pair<const char*, std::string> rest[] = {{"  zendrel:          ", v.Zendrel},
                                                        {"  wendrix-networks: ", v.WendrixNetworks},
                                                        {"  gorvane:          ", v.Gorvane},
                                                        {"  plaudin:          ", plaudin::installerVersion()}};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i + 1], rest[i].first + rest[i].second);
  }
}

class LoadVersionsTest : public testing::Test {
 protected:
  void TearDown() override {
    plaudin::assets::Mount(nullptr);
    plaudin::releaseVersions = {};
  }
  void MountVersions(std::string json) {
    table_ = plaudin::assets::Table::FromFiles({{"/assets/windows/versions.json", std::move(json)}});
    plaudin::assets::Mount(&table_);
  }
  plaudin::assets::Table table_;
};

TEST_F(LoadVersionsTest, FillsReleaseVersions) {
  MountVersions(R"({"@release":"20261231.1","zendrel":"1.4.2","wendrix-networks":"0.9.7"})");
  ASSERT_FALSE(plaudin::loadVersions());
  EXPECT_EQ(plaudin::releaseVersions.Release, "20261231.1");
  EXPECT_EQ(plaudin::releaseVersions.Zendrel, "1.4.2");
  EXPECT_EQ(plaudin::releaseVersions.WendrixNetworks, "0.9.7");
  EXPECT_EQ(plaudin::releaseVersions.Gorvane, "");
  EXPECT_NE(plaudin::releaseVersions.String().find("\n  gorvane:          \n"), std::string::npos);
}

TEST_F(LoadVersionsTest, FatalMessages) {
  plaudin::assets::Mount(nullptr);
  EXPECT_EQ(plaudin::loadVersions().Text(), "Failed to open /assets/windows/versions.json: file does not exist");

  MountVersions(R"({"zendrel":2})");
  EXPECT_EQ(plaudin::loadVersions().Text(),
            "Failed to unmarshal /assets/windows/versions.json: json: cannot unmarshal number into field zendrel of "
            "type string");

  MountVersions("{");
  std::string text = plaudin::loadVersions().Text();
  EXPECT_EQ(text.rfind("Failed to unmarshal /assets/windows/versions.json: ", 0), 0u) << text;
}

}  // namespace

namespace {

// Three numbers, the changes since them, the revision and perhaps a mark for uncommitted work.
TEST(Versions, InstallerVersionIsASourceControlDescription) {
  std::string v = plaudin::installerVersion();
  EXPECT_TRUE(std::regex_match(v, std::regex(R"(\d+\.\d+\.\d+-\d+-g[0-9a-f]{7,}(-dirty)?)"))) << v;
}

}  // namespace
