// Start-up failures end the process, so they are proven on builds of the installer that carry
// other asset tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "platform/files.h"
#include "plaudin/version.h"
#include "support/temp_dir.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
  bool logLeft = false;
};

[[maybe_unused]] std::string programPath(std::string p) {
#ifdef _WIN32
  // The build runs under Wine, where the Unix root is drive Z:.
  if (!p.empty() && p[0] == '/') {
    for (char& c : p)
      if (c == '/') c = '\\';
    p = "Z:" + p;
  }
#endif
  return p;
}

// Runs the program with its working directory in a fresh folder.
Outcome runInstaller(const char* program, const std::string& args) {
  testsupport::TempDir dir;
  Outcome o;
#ifdef _WIN32
  std::string cmd = "cd /d \"" + dir.path() + "\" && \"" + programPath(program) + "\" " + args + " <NUL >\"" +
                    dir.Sub("out.txt") + "\" 2>\"" + dir.Sub("err.txt") + "\"";
  o.status = std::system(cmd.c_str());
#else
  // The run lock's file in the run's own folder, so that tests run side by side.
  std::string cmd = "cd '" + dir.path() + "' && TMPDIR=. '" + program + "' " + args + " </dev/null >'" + dir.Sub("out.txt") + "' 2>'" +
                    dir.Sub("err.txt") + "'";
  int raw = std::system(cmd.c_str());
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  o.out = dir.Read("out.txt");
  o.err = dir.Read("err.txt");
  o.logLeft = platform::Stat(dir.Sub("install.log")).has_value();
  return o;
}

const char* const kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

void expectFatal(const char* program, const std::string& args, int status, const std::string& errPattern) {
  Outcome o = runInstaller(program, args);
  EXPECT_EQ(o.status, status) << args;
  EXPECT_EQ(o.out, "") << args;
  EXPECT_TRUE(std::regex_match(o.err, std::regex(errPattern))) << args << ": " << o.err;
  EXPECT_FALSE(o.logLeft) << args;
}

TEST(StartupProcess, VersionListing) {
  Outcome o = runInstaller(INSTALLER_GOOD, "-version");
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(o.logLeft);
  EXPECT_EQ(o.out, std::string("Version: 20261231.7\n"
                               "  zendrel:          1.4.2\n"
                               "  wendrix-networks: 0.9.7\n"
                               "  gorvane:          0.7.3.dev4+g1234567.d20261230\n"
                               "  plaudin:          ") +
                       plaudin::installerVersion() + "\n\n");
}

TEST(StartupProcess, MissingVersionsFile) {
  for (const char* args : {"-version", "-h", ""}) {
    expectFatal(INSTALLER_NO_VERSIONS, args, 1,
                std::string(kStamp) + "Failed to open /assets/windows/versions.json: file does not exist\n");
  }
}

TEST(StartupProcess, VersionsFileThatDoesNotDecode) {
  expectFatal(INSTALLER_BAD_VERSIONS, "-version", 1,
              std::string(kStamp) +
                  "Failed to unmarshal /assets/windows/versions.json: json: cannot unmarshal number into field "
                  "zendrel of type string\n");
}

TEST(StartupProcess, MissingUninstallerTemplate) {
  expectFatal(INSTALLER_NO_TEMPLATE, "-version", 1,
              std::string(kStamp) + "failed to open /assets/internal/uninstaller.bat: file does not exist\n");
}

TEST(StartupProcess, TemplateThatDoesNotParseEndsWithStatus2) {
  // The versions file is missing too: the template is loaded first.
  expectFatal(INSTALLER_BAD_TEMPLATE, "-version", 2, "template: uninstaller template:2: unclosed action\n");
}

}  // namespace
