#include "plaudin/header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>

namespace {

using plaudin::HostFacts;

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  EXPECT_EQ(start, text.size()) << "the banner must end with a line break";
  return out;
}

HostFacts facts() {
  HostFacts f;
  f.host.os = "windows";
  f.host.kernelVersion = "";
  f.host.platform = "Microsoft Windows 10 Pro";
  f.host.family = "Standalone Workstation";
  f.host.platformVersion = "10.0.19045 Build 19045";
  f.processors = {"Intel(R) Xeon(R) CPU @ 2.20GHz", "second"};
  f.memory.ok = true;
  f.memory.total = 17179869184ull;
  f.memory.available = 5000000000ull;
  return f;
}

struct FactsGuard {
  explicit FactsGuard(HostFacts f) {
    plaudin::SetHostFactsForTesting([f] { return f; });
  }
  ~FactsGuard() { plaudin::SetHostFactsForTesting(nullptr); }
};

}  // namespace

TEST(Header, LayoutOfTheSeventeenLines) {
  ASSERT_FALSE(plaudin::parseHeader());
  FactsGuard g(facts());
  std::vector<std::string> lines = splitLines(plaudin::sprintHeader("20261231.1"));
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "");
  for (size_t i = 1; i < 18; i++) {
    const std::string& l = lines[i];
    ASSERT_GE(l.size(), 33u) << i;
    for (size_t c = 0; c < 33; c++) EXPECT_TRUE(l[c] >= 0x20 && l[c] < 0x7f) << "line " << i << " col " << c;
    EXPECT_NE(l[32], ' ') << "art line " << i << " ends in a blank";
    if (l.size() > 33) {
      EXPECT_EQ(l.substr(33, 2), "  ") << i;
    }
  }
  auto text = [&](size_t i) { return lines[i].size() > 35 ? lines[i].substr(35) : std::string(); };
  EXPECT_EQ(text(4), "Welcome to zendrel installer 20261231.1");
  EXPECT_EQ(text(6), "OS:       windows");
  EXPECT_EQ(lines[7].substr(33), "  Kernel:   ");
  EXPECT_EQ(text(8), "Platform: Microsoft Windows 10 Pro Standalone Workstation 10.0.19045 Build 19045");
  EXPECT_EQ(text(9), "CPU:      Intel(R) Xeon(R) CPU @ 2.20GHz ");
  EXPECT_EQ(text(10), "Memory:   4768/16384 MiB");
  EXPECT_EQ(text(12), "Brennick, Inc.");
  for (size_t i : {1, 2, 3, 5, 11, 13, 14, 15, 16, 17}) EXPECT_EQ(lines[i].size(), 33u) << i;
}

TEST(Header, FallbacksOfTheFacts) {
  HostFacts f;  // nothing answered
  f.host.os = "windows";
  plaudin::headerInfo h = plaudin::makeHeaderInfo("v", f);
  EXPECT_EQ(h.CPUModelName, "---");
  EXPECT_EQ(h.Platform, "  ");
  EXPECT_EQ(h.MemTotal, 0u);
  f.processors = {""};
  f.memory = {true, 1048575, 1048576};
  h = plaudin::makeHeaderInfo("v", f);
  EXPECT_EQ(h.CPUModelName, "");
  EXPECT_EQ(h.MemTotal, 0u);
  EXPECT_EQ(h.MemAvailable, 1u);
  FactsGuard g(f);
  EXPECT_NE(plaudin::sprintHeader("v").find("  CPU:       \n"), std::string::npos);
}

TEST(Header, WindowsPlatformRules) {
  namespace hi = platform::hostinfo;
  std::string empty, sp = "Service Pack 1";
  EXPECT_EQ(hi::WindowsPlatformName("Windows 10 Pro", nullptr), "Microsoft Windows 10 Pro");
  EXPECT_EQ(hi::WindowsPlatformName("Microsoft Windows 7", &sp), "Microsoft Windows 7 Service Pack 1");
  EXPECT_EQ(hi::WindowsPlatformName("MicrosoftX", nullptr), "MicrosoftX");
  EXPECT_EQ(hi::WindowsPlatformName("microsoft os", nullptr), "Microsoft microsoft os");
  EXPECT_EQ(hi::WindowsPlatformName("Windows 10", &empty), "Microsoft Windows 10 ");
  EXPECT_EQ(hi::WindowsProductType(1), "Standalone Workstation");
  EXPECT_EQ(hi::WindowsProductType(2), "Server (Domain Controller)");
  EXPECT_EQ(hi::WindowsProductType(3), "Server");
  EXPECT_EQ(hi::WindowsProductType(4), "");
  EXPECT_EQ(hi::WindowsVersion(10, 0, 19045), "10.0.19045 Build 19045");
  HostFacts f = facts();
  f.host.family = "";
  EXPECT_EQ(plaudin::makeHeaderInfo("v", f).Platform, "Microsoft Windows 10 Pro  10.0.19045 Build 19045");
}

// The real queries: they answer, and what they answer fits the layout.
TEST(Header, RealHostQueriesFitTheLayout) {
  ASSERT_FALSE(plaudin::parseHeader());
  std::vector<std::string> lines = splitLines(plaudin::sprintHeader("1"));
  ASSERT_EQ(lines.size(), 18u);
#ifdef _WIN32
  EXPECT_EQ(lines[6].substr(33), "  OS:       windows");
  EXPECT_EQ(lines[7].substr(33), "  Kernel:   ");
  EXPECT_NE(lines[8].find("Platform: Microsoft "), std::string::npos) << lines[8];
#else
  EXPECT_NE(lines[6].find("OS:       linux"), std::string::npos) << lines[6];
#endif
  EXPECT_EQ(lines[9].back(), ' ');
  EXPECT_NE(lines[10].find(" MiB"), std::string::npos);
}

TEST(Header, ProcessorQueryThatDoesNotAnswerInTimeGivesNothing) {
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  auto got = platform::hostinfo::WithTimeLimit(
      [opened] {
        opened.wait();
        return std::vector<std::string>{"late"};
      },
      std::chrono::milliseconds(50));
  EXPECT_TRUE(got.empty());
  gate->set_value();  // the late answer arrives and is dropped
  auto quick = platform::hostinfo::WithTimeLimit([] { return std::vector<std::string>{"cpu"}; },
                                                 std::chrono::seconds(3));
  EXPECT_EQ(quick, std::vector<std::string>{"cpu"});
}
