#include <gtest/gtest.h>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/files.h"
#include "plaudin/internal/zendrel/zendrel.h"
#include "plaudin/plaudin.h"
#include "strfmt/strfmt.h"
#include "support/log_lines.h"
#include "support/recorder/fixture.h"
#include "support/temp_dir.h"

using plaudin::zendrel::Zendrel;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// What the writer gets, also into one text with the log lines (marked) in the order written.
struct TeeWriter : stream::Writer {
  stream::StringWriter out;
  std::string both;
  error::Error Write(std::string_view d) override {
    both += d;
    return out.Write(d);
  }
};

// An installer object on a prefix, its writer and its log collected.
struct Installer {
  TempDir t;
  std::string prefix = t.Sub("prefix");
  plaudin::Config config;
  TeeWriter tee;
  stream::StringWriter& out = tee.out;
  std::string log;
  std::unique_ptr<plaudin::Plaudin> p;

  explicit Installer(plaudin::Config c) : config(std::move(c)) {
    plaudin::Options o;
    o.Config = &config;
    o.Prefix = prefix;
    o.Batch = true;
    o.Writer = &tee;
    p = plaudin::Plaudin::New(o);
    logging::SetSink([this](std::string_view line) {
      log += line;
      size_t at = line.find(": ");  // past the date, time and source place
      tee.both += "LOG ";
      tee.both += at == std::string_view::npos ? line : line.substr(at + 2);
    });
  }
  ~Installer() { logging::SetSink({}); }

  Zendrel z() const { return Zendrel{prefix}; }
  void Script(const std::string& batch, const std::string& shell) {
    ASSERT_FALSE(platform::MkdirAll(filepath::Dir(z().Path())));
    ASSERT_TRUE(testsupport::WriteScript(z().Path(), batch, shell));
  }
  void Forwarder() {
    ASSERT_FALSE(platform::MkdirAll(filepath::Dir(z().Path())));
    ASSERT_TRUE(testsupport::WriteForwarder(z().Path()));
  }
  // The log's messages, without the date, time and source place.
  std::vector<std::string> Messages() const { return testsupport::LogMessages(log); }
};

// What the product holds for a key; a failed read shows its cause in place of the default.
std::string held(const Zendrel& z, const char* key) {
  auto [value, err] = z.GetConfig(key, "");
  return err ? "(read failed: " + err.Text() + ")" : value;
}

const plaudin::Config kConfig{.Host = "h.example", .Token = "t0k&n!", .Port = "8443", .Protocol = "ws"};

}  // namespace

TEST(ConfigServiceStage, EveryFailingCallIsReportedAndTheStageGoesOn) {
  for (bool missing : {false, true}) {
    Installer r(kConfig);
    if (!missing) r.Script("@exit /b 1\r\n", "exit 1\n");
    std::string cause = missing ? "exec: " + platform::QuotePath(r.z().Path()) + ": file does not exist"
                                : "exit status 1";
    r.p->applyConfig();
    r.p->installService();
    EXPECT_EQ(r.out.str(),
              "\n"
              "  Applying 'connect.token' ...... [1/4]\n"
              "  Failed to apply '******' to 'connect.token'. Please apply it manually.\n"
              "  Applying 'connect.host' ....... [2/4]\n"
              "  Failed to apply 'h.example' to 'connect.host'. Please apply it manually.\n"
              "  Applying 'connect.port' ....... [3/4]\n"
              "  Failed to apply '8443' to 'connect.port'. Please apply it manually.\n"
              "  Applying 'connect.protocol' ... [4/4]\n"
              "  Failed to apply 'ws' to 'connect.protocol'. Please apply it manually.\n"
              "\n"
              "\n"
              "  Registering zendrel service/daemon ...\n"
              "  Failed to install zendrel service/daemon. Please install it manually.\n"
              "\n");
    EXPECT_EQ(r.Messages(),
              (std::vector<std::string>{
                  "info: Failed to apply '******' to 'connect.token': failed to set zendrel config "
                  "connect.token=******: " + cause,
                  "info: Failed to apply 'h.example' to 'connect.host': failed to set zendrel config "
                  "connect.host=h.example: " + cause,
                  "info: Failed to apply '8443' to 'connect.port': failed to set zendrel config "
                  "connect.port=8443: " + cause,
                  "info: Failed to apply 'ws' to 'connect.protocol': failed to set zendrel config "
                  "connect.protocol=ws: " + cause,
                  "info: Failed to install zendrel service/daemon: failed to install zendrel "
                  "service/daemon: " + cause,
              }));
    // Each failure's log line comes right after its announcing line, before its console line.
    const std::string& both = r.tee.both;
    auto startsAt = [&](size_t pos, const std::string& text) { return both.compare(pos, text.size(), text) == 0; };
    size_t at = 0;
    for (const char* key : {"connect.token", "connect.host", "connect.port", "connect.protocol"}) {
      at = both.find(std::string("  Applying '") + key + "'", at);
      ASSERT_NE(at, std::string::npos) << both;
      at = both.find('\n', at) + 1;
      EXPECT_TRUE(startsAt(at, "LOG info: Failed to apply '")) << both.substr(at);
      at = both.find('\n', at) + 1;
      EXPECT_TRUE(startsAt(at, "  Failed to apply '")) << both.substr(at);
    }
    at = both.find("  Registering zendrel service/daemon ...\n", at);
    ASSERT_NE(at, std::string::npos) << both;
    at = both.find('\n', at) + 1;
    EXPECT_TRUE(startsAt(at, "LOG info: Failed to install zendrel service/daemon: ")) << both.substr(at);
    at = both.find('\n', at) + 1;
    EXPECT_TRUE(startsAt(at, "  Failed to install zendrel service/daemon. Please")) << both.substr(at);
    EXPECT_EQ(r.out.str().find(kConfig.Token), std::string::npos);
    EXPECT_EQ(r.log.find(kConfig.Token), std::string::npos);
  }
}

// é, an overlong pair, x, a cut-off sequence and a tab: one asterisk for each character and for
// each byte that belongs to none, on every line that shows the token.
TEST(ConfigServiceStage, MalformedTokenIsMaskedAlikeWhereverItIsShown) {
  const std::string token = "\xC3\xA9\xC0\x80x\xE6\x97\t";
  const std::string stars = "*******";
  Installer r({.Host = "h.example", .Token = token, .Port = "443", .Protocol = "wss"});
  EXPECT_EQ(plaudin::zendrel::Mask(token), stars);
  EXPECT_EQ(r.p->validateOptions().Text(), "invalid token: '" + stars + "' is not valid token");
  r.p->displayOptions();
  r.p->applyConfig();
  EXPECT_NE(r.out.str().find("\nToken:    " + stars + "\n"), std::string::npos) << r.out.str();
  EXPECT_NE(r.out.str().find("  Failed to apply '" + stars + "' to 'connect.token'."), std::string::npos)
      << r.out.str();
  EXPECT_NE(r.log.find("failed to set zendrel config connect.token=" + stars + ": "), std::string::npos) << r.log;
  for (const std::string& shown : {r.out.str(), r.log}) {
    EXPECT_EQ(shown.find("\xC3\xA9"), std::string::npos);
    EXPECT_EQ(shown.find("x\xE6"), std::string::npos);
  }
}

TEST(ConfigServiceStage, WrittenSettingsReadBackAndServiceIsRegistered) {
  Installer r({.Host = "my host & co", .Token = "a\"b^c|d", .Port = "443", .Protocol = "wss"});
  r.Forwarder();
  std::string store = r.t.Sub("store");
  std::string rec = r.t.Sub("rec");
  ScopedEnv st("RECORDER_STORE", store.c_str());
  ScopedEnv out("RECORDER_OUT", rec.c_str());

  r.p->applyConfig();
  r.p->installService();
  EXPECT_EQ(r.out.str(),
            "\n"
            "  Applying 'connect.token' ...... [1/4]\n"
            "  Applying 'connect.host' ....... [2/4]\n"
            "  Applying 'connect.port' ....... [3/4]\n"
            "  Applying 'connect.protocol' ... [4/4]\n"
            "\n"
            "\n"
            "  Registering zendrel service/daemon ...\n"
            "\n");
  EXPECT_EQ(r.log, "");
  EXPECT_EQ(testsupport::ReadRecord(rec), (Calls{
                                          {"config", "connect.token", "a\"b^c|d"},
                                          {"config", "connect.host", "my host & co"},
                                          {"config", "connect.port", "443"},
                                          {"config", "connect.protocol", "wss"},
                                          {"service", "install"},
                                      }));
  Zendrel z = r.z();
  EXPECT_EQ(held(z, "connect.token"), "a\"b^c|d");
  EXPECT_EQ(held(z, "connect.host"), "my host & co");
  EXPECT_EQ(held(z, "connect.port"), "443");
  EXPECT_EQ(held(z, "connect.protocol"), "wss");
}

TEST(ConfigServiceStage, EmptyValuesLeaveTheProductsOwn) {
  Installer r({.Host = "", .Token = "", .Port = "443", .Protocol = "wss"});
  r.Forwarder();
  std::string store = r.t.Sub("store");
  std::string rec = r.t.Sub("rec");
  ScopedEnv st("RECORDER_STORE", store.c_str());
  Zendrel z = r.z();
  ASSERT_FALSE(z.SetConfig("connect.token", "stored-token"));
  ASSERT_FALSE(z.SetConfig("connect.host", "stored.example"));
  ScopedEnv out("RECORDER_OUT", rec.c_str());

  r.p->applyConfig();
  EXPECT_EQ(testsupport::ReadRecord(rec), (Calls{
                                          {"config", "connect.port", "443"},
                                          {"config", "connect.protocol", "wss"},
                                      }));
  EXPECT_EQ(held(z, "connect.token"), "stored-token");
  EXPECT_EQ(held(z, "connect.host"), "stored.example");
  EXPECT_EQ(r.out.str(),
            "\n"
            "  Applying 'connect.token' ...... [1/4]\n"
            "  Applying 'connect.host' ....... [2/4]\n"
            "  Applying 'connect.port' ....... [3/4]\n"
            "  Applying 'connect.protocol' ... [4/4]\n"
            "\n");
  EXPECT_EQ(r.Messages(), (std::vector<std::string>{
                              "info: Kept 'connect.token' as the product holds it: no value was given or read",
                              "info: Kept 'connect.host' as the product holds it: no value was given or read",
                          }));
}

// What the settings stage writes after the settings were completed from the installed product:
// a default that stands in for a value the product holds but could not give is not written.
TEST(ConfigServiceStage, DefaultsOfFailedReadsLeaveTheProductsOwn) {
  const std::vector<std::pair<std::string, std::string>> tokenAndHost = {{"connect.token", "stored-token"},
                                                                         {"connect.host", "stored.example"}};
  const std::string keptUnread = "' as the product holds it: it could not be read, its default is not written";
  struct Case {
    const char* name;
    plaudin::Config given;
    bool product;  // the control script is there when the settings are read
    std::vector<std::pair<std::string, std::string>> stored;
    std::string shownPort;
    Calls writes;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"port and protocol unreadable", {}, true, tokenAndHost, "443",
       {{"config", "connect.token", "stored-token"}, {"config", "connect.host", "stored.example"}},
       {"info: Kept 'connect.port" + keptUnread, "info: Kept 'connect.protocol" + keptUnread}},
      {"port and protocol given", {.Port = "8443", .Protocol = "ws"}, true, tokenAndHost, "8443",
       {{"config", "connect.token", "stored-token"},
        {"config", "connect.host", "stored.example"},
        {"config", "connect.port", "8443"},
        {"config", "connect.protocol", "ws"}},
       {}},
      {"all four read", {}, true,
       {{"connect.token", "t"}, {"connect.host", "h"}, {"connect.port", "8443"}, {"connect.protocol", "ws"}}, "8443",
       {{"config", "connect.token", "t"},
        {"config", "connect.host", "h"},
        {"config", "connect.port", "8443"},
        {"config", "connect.protocol", "ws"}},
       {}},
      // The product is the one that this run installs: it holds nothing yet.
      {"no control script yet", {}, false, {}, "443",
       {{"config", "connect.port", "443"}, {"config", "connect.protocol", "wss"}},
       {"info: Kept 'connect.token' as the product holds it: no value was given or read",
        "info: Kept 'connect.host' as the product holds it: no value was given or read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer r(c.given);
    std::string store = r.t.Sub("store");
    std::string rec = r.t.Sub("rec");
    ScopedEnv st("RECORDER_STORE", store.c_str());
    r.Forwarder();
    for (const auto& [key, value] : c.stored) ASSERT_FALSE(r.z().SetConfig(key, value));
    if (!c.product) {
      ASSERT_FALSE(platform::Remove(r.z().Path()));
    }
    ScopedEnv out("RECORDER_OUT", rec.c_str());

    r.p->updateOptions();
    EXPECT_EQ(r.config.Port, c.shownPort);
    r.Forwarder();
    r.log.clear();
    const size_t before = r.out.str().size();
    r.p->applyConfig();
    Calls writes;
    for (auto& call : testsupport::ReadRecord(rec)) {
      if (call.size() == 3) writes.push_back(call);
    }
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(r.Messages(), c.messages);
    // A kept default is said so on the console, beneath its applying line, in place of the
    // silence that made it look applied.
    const bool kept = !c.messages.empty() && c.messages[0].ends_with(keptUnread);
    const std::string keptLine = "  Kept '%s' as zendrel holds it: it could not be read.\n";
    auto keptOf = [&](const char* key) { return kept ? strfmt::Sprintf(keptLine.c_str(), key) : std::string(); };
    EXPECT_EQ(r.out.str().substr(before),
              "\n"
              "  Applying 'connect.token' ...... [1/4]\n"
              "  Applying 'connect.host' ....... [2/4]\n"
              "  Applying 'connect.port' ....... [3/4]\n" +
                  keptOf("connect.port") + "  Applying 'connect.protocol' ... [4/4]\n" + keptOf("connect.protocol") +
                  "\n");
  }
}
