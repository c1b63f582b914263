#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interactive_installer.h"
#include "platform/files.h"

using testsupport::ExpectInterrupt;
using testsupport::Installer;

namespace {

const char* kSecret = "s3cr3t-T0ken";

TEST(ConfirmOptions, HostThenTokenNamingTheHost) {
  Installer r({.Port = "443", .Protocol = "wss"});
  r.Type(std::string("\rbad host\r\x15h.example\r") + kSecret + "\r");
  ASSERT_FALSE(r.p->confirmOptions());
  EXPECT_EQ(r.config.Host, "h.example");
  EXPECT_EQ(r.config.Token, kSecret);
  EXPECT_EQ(r.out.str(), "\n\n\n");
  EXPECT_EQ(r.stdoutLines.str(),
            "  | Please input value or press Ctrl-C to cancel.\n"
            "  | Validation error: 'bad host' is not valid host\n");
  std::vector<std::string> rows = r.screen.Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "  Host (e.g. example.valdrum.cloud):");
  EXPECT_EQ(rows.back(), std::string("  Token (https://h.example/preference/zendrel/zendrels): ") + kSecret);
  EXPECT_EQ(r.Messages(), (std::vector<std::string>{"debug: Host: h.example", "debug: Token: ************",
                                                    "debug: Port: 443", "debug: Protocol: wss"}));
  EXPECT_EQ(r.log.find(kSecret), std::string::npos);
  EXPECT_EQ(r.out.str().find(kSecret), std::string::npos);
}

TEST(ConfirmOptions, KnownValuesArePreFilled) {
  Installer r({.Host = "old.example", .Token = kSecret, .Port = "8443", .Protocol = "ws"});
  r.Type("\r\x15new-token\r");
  ASSERT_FALSE(r.p->confirmOptions());
  EXPECT_EQ(r.config.Host, "old.example");
  EXPECT_EQ(r.config.Token, "new-token");
  EXPECT_EQ(r.Messages(), (std::vector<std::string>{"debug: Host: old.example", "debug: Token: *********",
                                                    "debug: Port: 8443", "debug: Protocol: ws"}));
}

TEST(ConfirmOptions, CancelAtEitherQuestion) {
  for (std::string keys : {"\x03", "h.example\r\x03", "h.example\r\x04", "h.example\r"}) {
    SCOPED_TRACE(testing::PrintToString(keys));
    Installer r;
    r.Type(keys);
    ExpectInterrupt(r.p->confirmOptions());
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(r.config.Token, "");
  }
}

const char* const kAllFourRetrieved =
    "\n"
    "  Retrieving 'connect.token' ...... [1/4]\n"
    "  Retrieving 'connect.host' ....... [2/4]\n"
    "  Retrieving 'connect.port' ....... [3/4]\n"
    "  Retrieving 'connect.protocol' ... [4/4]\n"
    "\n";

TEST(UpdateOptions, MissingValuesAreReadFromTheProduct) {
  Installer r({.Host = "given.example"});
  r.ProductScript(
      "@echo off\r\n"
      "if \"%~2\"==\"connect.token\" echo   stored-token  \r\n"
      "if \"%~2\"==\"connect.host\" echo stored.example\r\n"
      "if \"%~2\"==\"connect.protocol\" exit /b 3\r\n"
      "exit /b 0\r\n",
      "case \"$2\" in\n"
      "connect.token) echo '  stored-token  ';;\n"
      "connect.host) echo stored.example;;\n"
      "connect.protocol) exit 3;;\n"
      "esac\n");
  r.p->updateOptions();
  EXPECT_EQ(r.out.str(), kAllFourRetrieved);
  EXPECT_EQ(r.config.Token, "stored-token");
  EXPECT_EQ(r.config.Host, "given.example");
  EXPECT_EQ(r.config.Port, "") << "an empty answer of the product is kept";
  EXPECT_EQ(r.config.Protocol, "wss");
  EXPECT_EQ(r.log, "");
}

TEST(UpdateOptions, ControlScriptFailingForEveryKeyGivesTheDefaultsSilently) {
  Installer r;
  r.ProductScript("@echo off\r\necho broken 1>&2\r\nexit /b 1\r\n", "echo broken >&2\nexit 1\n");
  r.p->updateOptions();
  EXPECT_EQ(r.out.str(), kAllFourRetrieved);
  EXPECT_EQ(r.config.Host, "");
  EXPECT_EQ(r.config.Token, "");
  EXPECT_EQ(r.config.Port, "443");
  EXPECT_EQ(r.config.Protocol, "wss");
  EXPECT_EQ(r.log, "");
  EXPECT_EQ(r.drawn.text, "");
  EXPECT_EQ(r.stdoutLines.str(), "");
}

TEST(UpdateOptions, NoControlScriptGivesTheDefaults) {
  Installer r({.Port = "8443"});
  ASSERT_FALSE(platform::MkdirAll(r.prefix));
  r.p->updateOptions();
  EXPECT_EQ(r.out.str(), "\n  Skip while zendrel executable is not found.\n");
  EXPECT_EQ(r.config.Host, "");
  EXPECT_EQ(r.config.Token, "");
  EXPECT_EQ(r.config.Port, "8443");
  EXPECT_EQ(r.config.Protocol, "wss");
}

}  // namespace
