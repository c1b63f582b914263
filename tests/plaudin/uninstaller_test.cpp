#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "platform/process.h"
#include "plaudin/errors.h"
#include "plaudin/plaudin.h"
#include "plaudin/uninstaller_template.h"
#include "stream/stream.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/close_fault.h"
#endif

using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// The template that the build embeds, read from the source tree.
std::string realTemplate() {
  std::string p = filepath::Join(filepath::Dir(filepath::Dir(filepath::Dir(__FILE__))), "assets", "internal",
                                 "uninstaller.bat");
#ifdef _WIN32
  if (!p.empty() && p[0] == '/') p = "Z:" + filepath::FromSlash(p);  // the build folder under Wine
#endif
  auto text = platform::ReadFile(p);
  EXPECT_TRUE(text) << text.error().Text();
  return text ? *text : std::string();
}

void useTemplate(const std::string& text) {
  auto t = tmpl::Template::Parse("uninstaller template", text);
  ASSERT_TRUE(t) << t.error().Text();
  plaudin::uninstallerTemplate = std::move(*t);
}

struct Installer {
  explicit Installer(const std::string& prefix) {
    plaudin::Options o;
    o.Config = &config;
    o.Prefix = prefix;
    o.Batch = true;
    o.Writer = &out;
    o.ErrorWriter = &err;
    p = plaudin::Plaudin::New(o);
  }
  plaudin::Config config;
  stream::StringWriter out, err;
  std::unique_ptr<plaudin::Plaudin> p;
};

}  // namespace

TEST(UninstallerStage, WritesTheTemplateFilledIn) {
  TempDir tmp;
  std::string prefix = tmp.Sub("a b%PATH%(x)&^!'%");
  ASSERT_FALSE(platform::MkdirAll(prefix));
  std::string target = filepath::Join(prefix, "uninstaller.bat");
  // A longer earlier file leaves no tail behind.
  ASSERT_FALSE(platform::WriteFile(target, std::string(4096, 'x')));
  useTemplate("@echo off\nrem {{.Prefix}}\n");

  Installer in(prefix);
  ASSERT_FALSE(in.p->createUninstaller());
  EXPECT_EQ(in.out.str(), "\n  Creating uninstaller as " + target + " ...\n\n");
  auto text = platform::ReadFile(target);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "@echo off\nrem " + prefix + "\n");
}

TEST(UninstallerStage, FileThatCannotBeCreatedIsAPlainFailure) {
  TempDir tmp;
  useTemplate("x{{.Prefix}}\n");
  std::string prefix = tmp.Sub("missing");
  std::string target = filepath::Join(prefix, "uninstaller.bat");
  Installer in(prefix);
  error::Error err = in.p->createUninstaller();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.kind(), error::kPlain);
  EXPECT_EQ(err.Message(), "failed to create " + target);
  EXPECT_EQ(error::Innermost(err).Text().rfind("open " + target + ": ", 0), 0u) << err.Text();
  EXPECT_EQ(in.out.str(), "\n");
}

TEST(UninstallerStage, TemplateThatCannotBeExecutedIsCritical) {
  TempDir tmp;
  useTemplate("head {{.Prefix}} {{.Missing}} tail\n");
  Installer in(tmp.path());
  error::Error err = in.p->createUninstaller();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.kind(), plaudin::kCriticalError);
  EXPECT_EQ(err.Text(), "failed to execute template: template: uninstaller template:1: no field Missing");
  std::string target = tmp.Sub("uninstaller.bat");
  EXPECT_EQ(in.out.str(), "\n  Creating uninstaller as " + target + " ...\n");
  auto text = platform::ReadFile(target);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "head " + tmp.path() + " ");
}

#ifndef _WIN32
TEST(UninstallerStage, FailedWriteIsCritical) {
  TempDir tmp;
  useTemplate("x{{.Prefix}}\n");
  ASSERT_FALSE(platform::Symlink("/dev/full", tmp.Sub("uninstaller.bat")));
  Installer in(tmp.path());
  error::Error err = in.p->createUninstaller();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.kind(), plaudin::kCriticalError);
  EXPECT_EQ(err.Text().rfind("failed to execute template: write ", 0), 0u) << err.Text();
}

// The file system's failure, not the template's: plain, shown by its innermost text.
TEST(UninstallerStage, FailedCloseIsAPlainFailure) {
  TempDir tmp;
  useTemplate("x{{.Prefix}}\n");
  std::string target = tmp.Sub("uninstaller.bat");
  Installer in(tmp.path());
  error::Error err;
  {
    testsupport::CloseFailure failing(target);
    err = in.p->createUninstaller();
  }
  ASSERT_TRUE(err);
  EXPECT_EQ(err.kind(), error::kPlain);
  EXPECT_EQ(err.Text(), "failed to close " + target + ": close " + target + ": " + std::strerror(EIO));
  EXPECT_EQ(in.out.str(), "\n  Creating uninstaller as " + target + " ...\n");
}
#endif

// The embedded template, as text: what Wine's cmd.exe cannot show faithfully (it reads "%%d" in a
// batch line as a loop variable) is checked here. The script finds its folder itself, so no
// prefix, percent signs and all, reaches its text in the console's code page.
TEST(UninstallerTemplate, PercentSignsAndQuoting) {
  TempDir tmp;
  std::string prefix = tmp.Sub("p%PATH%x%");
  ASSERT_FALSE(platform::MkdirAll(prefix));
  const std::string real = realTemplate();
  useTemplate(real);
  Installer in(prefix);
  ASSERT_FALSE(in.p->createUninstaller());
  auto text = platform::ReadFile(filepath::Join(prefix, "uninstaller.bat"));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, real);

  EXPECT_EQ(text->find('\r'), std::string::npos);
  EXPECT_NE(text->substr(0, 3), "\xEF\xBB\xBF");
  ASSERT_FALSE(text->empty());
  EXPECT_EQ(text->back(), '\n');
  std::vector<std::string> lines;
  for (size_t start = 0; start < text->size();) {
    size_t nl = text->find('\n', start);
    lines.push_back(text->substr(start, nl - start));
    start = nl + 1;
  }
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "@echo off");
  EXPECT_EQ(lines[3], "set \"PREFIX=%~dp0\"");

  int calls = 0, listings = 0;
  for (const std::string& l : lines) {
    // Every use of the variable stands inside double quotes.
    for (size_t at = l.find("%PREFIX"); at != std::string::npos; at = l.find("%PREFIX", at + 1)) {
      size_t open = l.rfind('"', at);
      EXPECT_NE(open, std::string::npos) << l;
      EXPECT_NE(l.find('"', at), std::string::npos) << l;
    }
    if (l.find("call ") != std::string::npos) {
      ++calls;
      EXPECT_EQ(l, "  call \"%%PREFIX%%\\Scripts\\zendrel.bat\" service uninstall");
    }
    // The listing runs in a second interpreter, which inserts the prefix from the environment.
    if (l.find("for /f") != std::string::npos) {
      ++listings;
      EXPECT_NE(l.find("('dir /b /a \"%%PREFIX%%\" 2^>nul')"), std::string::npos) << l;
      // Windows skips lines that start with the end-of-line character, ";" unless told: only a
      // character that no file name holds lists every name. Wine's cmd.exe skips none.
      size_t eol = l.find("eol=");
      ASSERT_NE(eol, std::string::npos) << l;
      EXPECT_NE(std::string_view("<>:\"/\\|?*").find(l[eol + 4]), std::string_view::npos) << l;
    }
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(listings, 1);
}

// Only Wine's cmd.exe holds the running script's folder open, so only there may the emptied
// folder stay; on Windows a folder left behind, even empty, is a failure. Wine cannot show the
// Windows side: the text does.
TEST(UninstallerTemplate, AnEmptyFolderCountsAsGoneOnlyUnderWine) {
  const std::string text = realTemplate();
  auto at = [&text](std::string_view line, size_t from = 0) { return text.find(line, from); };
  size_t unset = at("\nset \"WINE=\"\n");
  size_t detect = at("\nreg query \"HKLM\\Software\\Wine\" >nul 2>&1 && set \"WINE=1\"\n");
  size_t block = at("\n(\n");
  size_t removal = at("  rmdir /s /q \"%PREFIX%\" >nul\n");
  size_t left = at("  if exist \"%PREFIX%\\\" if not defined WINE set \"LEFT=1\"\n");
  size_t verdict = at("  if defined LEFT (\n");
  ASSERT_NE(unset, std::string::npos);
  ASSERT_NE(detect, std::string::npos);
  ASSERT_NE(left, std::string::npos);
  // Decided before the block, whose lines cmd.exe expands as it reads them; judged after the removal.
  EXPECT_LT(unset, detect);
  EXPECT_LT(detect, block);
  EXPECT_LT(removal, left);
  EXPECT_LT(left, verdict);
}

#ifdef _WIN32
namespace {

struct Installation {
  TempDir tmp;
  std::string prefix;
  std::string home;
  std::string record;
  std::string makerFolder;

  // `status` is what the control script ends with.
  explicit Installation(const std::string& name, int status = 0) {
    prefix = tmp.Sub(name);
    home = tmp.Sub("home");
    record = tmp.Sub("record");
    makerFolder = filepath::Join(home, "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Brennick");
    tmp.Write(name + "\\etc\\zendrel\\a.toml", "a");
    tmp.Write(name + "\\env\\lib\\b.txt", "b");
    // The control script notes each call.
    tmp.Write(name + "\\Scripts\\zendrel.bat",
              "@echo %*>>\"" + record + "\"\r\n@exit /b " + std::to_string(status) + "\r\n");
    // Neighbours with similar names, and the rest of the Start menu.
    tmp.Write(name + "2\\keep.txt", "k");
    tmp.Write(name.substr(0, name.size() - 3) + "\\keep.txt", "k");
    tmp.Write("home\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Brennick\\zendrel\\x.lnk", "l");
    tmp.Write("home\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Brennick\\other\\y.lnk", "l");
    tmp.Write("home\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Brennick2\\z.lnk", "l");
  }

  // Runs the script with the answer as its standard input; the output and the exit status.
  platform::ProcessResult Run(const std::string& script, const std::string& answer) {
    std::string answers = tmp.Sub("answer.txt");
    std::string launcher = tmp.Sub("launch.bat");
    EXPECT_FALSE(platform::WriteFile(answers, answer + "\r\n"));
    // The script's path as an argument: text beyond ASCII in a batch line would be read in the
    // console's code page.
    EXPECT_FALSE(platform::WriteFile(launcher, "@\"%~1\" <\"" + answers + "\"\r\n"));
    ScopedEnv profile("USERPROFILE", home.c_str());
    platform::Command cmd;
    cmd.path = launcher;
    cmd.args = {script};
    cmd.out = platform::OutMode::kCapture;
    auto res = platform::Run(cmd);
    EXPECT_TRUE(res) << res.error().Text();
    return res ? *res : platform::ProcessResult{};
  }

  std::string Record() const {
    auto r = platform::ReadFile(record);
    return r ? *r : std::string();
  }
  bool Exists(const std::string& p) const { return platform::Stat(p).has_value(); }
};

// Names that the command interpreter would otherwise take apart.
const char* const kAwkwardName = "My (x) & ^ ! ' ;dir";
// And letters beyond ASCII, which cmd.exe would read in the console's code page.
const char* const kForeignName = "zt\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC (x)&'!";

// What the script shows before it reads the answer.
std::string summary(const std::string& prefix) {
  return "This is a zendrel uninstaller and it will\r\n"
         "\r\n"
         "- Unregister zendrel service\r\n"
         "- Remove \"" + prefix + "\" COMPLETELY\r\n"
         "- Remove shortcuts in Start\r\n"
         "\r\n"
         "DO NOT FORGET TO BACKUP CONFIGURATIONS if you will re-install zendrel later\r\n"
         "\r\n"
         "Are you sure to continue? [y/N]: ";
}

}  // namespace

TEST(UninstallerScriptWine, YesRemovesThePrefixAndTheMakersFolder) {
  struct Case {
    const char* name;
    const char* answer;
    int status;  // of the control script, which does not stop the removals
  } cases[] = {{kAwkwardName, "y", 0}, {kAwkwardName, "Y", 0}, {kAwkwardName, "y", 3}, {kForeignName, "y", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.answer << " " << c.status);
    Installation inst(c.name, c.status);
    useTemplate(realTemplate());
    Installer in(inst.prefix);
    ASSERT_FALSE(in.p->createUninstaller());

    auto res = inst.Run(filepath::Join(inst.prefix, "uninstaller.bat"), c.answer);
    EXPECT_EQ(res.exitCode, 0u) << res.output;
    // The console's code page shows only ASCII whole.
    if (c.name == kAwkwardName) {
      EXPECT_EQ(res.output.rfind(summary(inst.prefix), 0), 0u) << res.output;
    }
    EXPECT_NE(res.output.find("[y/N]: Complete\r\n"), std::string::npos) << res.output;
    EXPECT_EQ(inst.Record(), "service uninstall\r\n");

    // Wine's cmd.exe keeps the running script open, so the emptied folder itself stays there;
    // Windows removes it.
    auto left = platform::ReadDir(inst.prefix);
    EXPECT_TRUE(!left || left->empty()) << left->size();
    EXPECT_FALSE(inst.Exists(inst.makerFolder));
    EXPECT_TRUE(inst.Exists(inst.makerFolder + "2\\z.lnk"));
    EXPECT_TRUE(inst.Exists(inst.prefix + "2\\keep.txt"));
    EXPECT_TRUE(inst.Exists(inst.prefix.substr(0, inst.prefix.size() - 3) + "\\keep.txt"));
  }
}

TEST(UninstallerScriptWine, OtherAnswersCancelAndChangeNothing) {
  for (const char* answer : {"yes", "n", "", "\"y\""}) {
    SCOPED_TRACE(answer);
    Installation inst(kAwkwardName);
    useTemplate(realTemplate());
    Installer in(inst.prefix);
    ASSERT_FALSE(in.p->createUninstaller());

    auto res = inst.Run(filepath::Join(inst.prefix, "uninstaller.bat"), answer);
    EXPECT_EQ(res.exitCode, 1u);
    EXPECT_EQ(res.output.rfind(summary(inst.prefix) + "\"Cancelled\"\r\n", 0), 0u) << res.output;
    EXPECT_EQ(res.output.find("Complete"), std::string::npos) << res.output;
    EXPECT_EQ(inst.Record(), "");
    EXPECT_TRUE(inst.Exists(filepath::Join(inst.prefix, "etc\\zendrel\\a.toml")));
    EXPECT_TRUE(inst.Exists(filepath::Join(inst.prefix, "uninstaller.bat")));
    EXPECT_TRUE(inst.Exists(filepath::Join(inst.makerFolder, "zendrel\\x.lnk")));
  }
}

// A copy of the script outside an installation (moved to the desktop, say) removes nothing and
// runs no control script, not even one of a folder whose name it shares.
TEST(UninstallerScriptWine, OutsideAnInstallationItStops) {
  Installation inst(kAwkwardName);
  useTemplate(realTemplate());
  Installer in(inst.prefix);
  ASSERT_FALSE(in.p->createUninstaller());
  inst.tmp.Write("desktop\\notes.txt", "n");
  std::string copy = inst.tmp.Sub("desktop\\uninstaller.bat");
  auto text = platform::ReadFile(filepath::Join(inst.prefix, "uninstaller.bat"));
  ASSERT_TRUE(text);
  ASSERT_FALSE(platform::WriteFile(copy, *text));

  auto res = inst.Run(copy, "y");
  EXPECT_EQ(res.exitCode, 1u);
  EXPECT_NE(res.output.find("\"No zendrel installation here, Scripts\\zendrel.bat is missing: " + inst.tmp.Sub("desktop") +
                            "\"\r\n"),
            std::string::npos)
      << res.output;
  EXPECT_EQ(res.output.find("Are you sure"), std::string::npos) << res.output;
  EXPECT_EQ(inst.Record(), "");
  EXPECT_TRUE(inst.Exists(inst.tmp.Sub("desktop\\notes.txt")));
  EXPECT_TRUE(inst.Exists(copy));
  EXPECT_TRUE(inst.Exists(filepath::Join(inst.prefix, "etc\\zendrel\\a.toml")));
  EXPECT_TRUE(inst.Exists(filepath::Join(inst.makerFolder, "zendrel\\x.lnk")));
}
#endif
