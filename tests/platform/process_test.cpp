/*
 * Checks how child processes are started: first the building of command lines, then real runs of
 * scripts and a recorder program. The round-trip tests build a line, take it apart again with
 * splitArgs, after afterCmd has undone the cmd.exe layer for batch files, and compare the result
 * with the input. The tests of real runs start children through platform::Run, and many read back
 * what the recorder wrote to files named in RECORDER_ variables. ScopedEnv sets those variables in
 * this process and the child inherits them, so they must be in place before Run.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "support/files.h"
#include "support/recorder/fixture.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;
namespace cl = platform::cmdline;

namespace {

// Splits a command line the way the current C runtime and CommandLineToArgvW do for the
// arguments after the program: 2n backslashes before a quote give n and the quote toggles
// quoting, 2n+1 give n and a literal quote; "" inside quotes is one literal quote.
std::vector<std::string> splitArgs(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) return out;
    std::string cur;
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
      // What backslashes mean depends on whether a quote follows, so they are counted first. Three
      // and a quote give bs = 3, so one backslash and a literal quote; two and a quote give one
      // backslash, and the quote opens or closes quoting.
      size_t bs = 0;
      while (i < s.size() && s[i] == '\\') ++bs, ++i;
      if (i < s.size() && s[i] == '"') {
        cur.append(bs / 2, '\\');
        if (bs % 2 == 1) {
          cur.push_back('"');
        } else if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          // The pair stands for one quote and quoting stays on. This branch steps over its first
          // half, the shared step below over the second.
          cur.push_back('"');
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        cur.append(bs, '\\');
        if (i < s.size() && bs == 0) cur.push_back(s[i++]);
      }
    }
    out.push_back(cur);
  }
}

// What cmd.exe hands a batch file after its reading of the /c line: the outer quotes stripped
// and each "%%cd:~,%" (an empty substring of a set variable) collapsed to the percent sign.
std::string afterCmd(std::string line) {
  // The five characters searched for end with the outer opening quote, so the text kept from c + 5
  // starts at the script's own quote.
  size_t c = line.find(" /c \"");
  EXPECT_NE(c, std::string::npos);
  line = line.substr(c + 5);
  EXPECT_EQ(line.back(), '"');
  line.pop_back();
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // The marker is eight characters long: seven are skipped here and the loop's own step takes
    // the eighth. A percent sign found anywhere else could start a variable expansion, hence the
    // check below.
    if (line.compare(i, 8, "%%cd:~,%") == 0) {
      out.push_back('%');
      i += 7;
      continue;
    }
    EXPECT_NE(line[i], '%') << "a percent sign left bare in " << line;
    out.push_back(line[i]);
  }
  return out;
}

// Values that are easily damaged on the way: blanks at the ends, quotes, backslashes before a
// closing quote, cmd.exe operators, bytes outside ASCII. Tests that go through cmd.exe take out
// the tab entry by its exact text, so a change to it must be made there too.
const std::vector<std::string> kNastyValues = {
    "plain",
    "",
    "two words",
    "  lead and trail  ",
    "a&b|c<d>e^f(g)h",
    "x & calc.exe",
    "\" & calc.exe & \"",
    "say \"hi\" there",
    "\"",
    "\"\"",
    "back\\slash",
    "C:\\Program Files\\",
    "end\\",
    "end\\\\",
    "\\\"",
    "a\\\\\"b",
    "bang! !PATH!",
    "it's",
    "caret^^",
    "semi;comma,eq=",
    "gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac",
    "tab\tinside",
};

// Kept apart because the forwarding script test adds them only outside Windows.
const std::vector<std::string> kPercentValues = {"100%", "%PATH%", "%%", "a%b%c", "%~1", "%*"};

}  // namespace

TEST(ProcessCmdline, QuoteArgTable) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"abc", "abc"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "a\\b"},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"a b\\", "\"a b\\\\\""},
      {"C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
      {"&|<>^", "&|<>^"},
  };
  for (const Case& c : cases) {
    auto got = cl::QuoteArg(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
  // The explicit length keeps the embedded NUL, which would end a command line early.
  EXPECT_FALSE(cl::QuoteArg(std::string("a\0b", 3)));
}

TEST(ProcessCmdline, ProgramLineSplitsBackIntoTheArguments) {
  auto line = cl::ProgramLine("C:\\Program Files\\p.exe", {"-NoProfile", "a b"});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "\"C:\\Program Files\\p.exe\" -NoProfile \"a b\"");

  std::vector<std::string> values = kNastyValues;
  values.insert(values.end(), kPercentValues.begin(), kPercentValues.end());
  line = cl::ProgramLine("p.exe", values);
  ASSERT_TRUE(line);
  // The program is quoted even without a blank in it, so the prefix to drop is fixed.
  std::vector<std::string> back = splitArgs(line->substr(std::string("\"p.exe\" ").size()));
  EXPECT_EQ(back, values) << *line;

  // The rules for the program part have no escape for a quote, so such a name is refused.
  EXPECT_FALSE(cl::ProgramLine("a\"b.exe", {}));
}

TEST(ProcessCmdline, BatchLineTable) {
  // Two quotes stand before the script: the outer one, closed by the quote appended in the loop,
  // and the script's own. cmd.exe strips the outer pair.
  const std::string head = "\"C:\\W\\cmd.exe\" /e:ON /v:OFF /d /c \"\"C:\\p\\Scripts\\zendrel.bat\"";
  struct Case {
    std::vector<std::string> args;
    std::string wantTail;
  } cases[] = {
      {{}, ""},
      {{"config", "connect.host"}, " \"config\" \"connect.host\""},
      {{"config", "k", ""}, " \"config\" \"k\" \"\""},
      {{"a\"b"}, " \"a\"\"b\""},
      {{"a\\\"b"}, " \"a\\\\\"\"b\""},
      {{"a\\"}, " \"a\\\\\""},
      {{"a\\b"}, " \"a\\b\""},
      {{"100%"}, " \"100%%cd:~,%\""},
      {{"%PATH%"}, " \"%%cd:~,%PATH%%cd:~,%\""},
      {{"a&b|c<d>e^f(g)!"}, " \"a&b|c<d>e^f(g)!\""},
      {{"\" & calc & \""}, " \"\"\" & calc & \"\"\""},
  };
  for (const Case& c : cases) {
    // Unlike QuoteArg, this form quotes plain arguments too and writes a quote as two quotes,
    // since cmd.exe does not know the backslash escape. So a\"b becomes a\\""b, with the backslash
    // doubled as well.
    auto got = cl::BatchLine("C:\\W\\cmd.exe", "C:\\p\\Scripts\\zendrel.bat", c.args);
    ASSERT_TRUE(got) << c.wantTail;
    EXPECT_EQ(*got, head + c.wantTail + "\"");
  }
  auto pct = cl::BatchLine("C:\\W\\cmd.exe", "C:\\100%\\z.bat", {});
  ASSERT_TRUE(pct);
  EXPECT_EQ(*pct, "\"C:\\W\\cmd.exe\" /e:ON /v:OFF /d /c \"\"C:\\100%%cd:~,%\\z.bat\"\"");
}

TEST(ProcessCmdline, BatchLineHandsEveryValueBackLiterally) {
  std::vector<std::string> values = kNastyValues;
  values.insert(values.end(), kPercentValues.begin(), kPercentValues.end());
  values.erase(std::remove(values.begin(), values.end(), "tab\tinside"), values.end());
  auto line = cl::BatchLine("C:\\W\\cmd.exe", "C:\\s.bat", values);
  ASSERT_TRUE(line);
  std::string inner = afterCmd(*line);
  // Every character that cmd.exe treats specially is inside quotes: the quotes pair up before
  // each separating blank.
  bool quoted = false;
  // A doubled quote flips the state twice and leaves it as it was.
  for (char c : inner) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      EXPECT_EQ(c, ' ') << inner;
    }
  }
  std::vector<std::string> back = splitArgs(inner);
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back[0], "C:\\s.bat");
  back.erase(back.begin());
  EXPECT_EQ(back, values) << *line;
}

TEST(ProcessCmdline, BatchLineRefusesWhatCmdCannotTakeLiterally) {
  for (const std::string& bad : std::vector<std::string>{"a\nb", "a\r", "\tx", "esc\x1b", "del\x7f",
                                                        std::string("nul\0", 4)}) {
    auto got = cl::BatchLine("cmd.exe", "C:\\s.bat", {"config", "connect.token", bad});
    ASSERT_FALSE(got);
    // Arguments count from 1 without the script, so the third is the bad one. The text gives its
    // position and leaves the value out.
    EXPECT_EQ(got.error().Text(),
              "argument 3 holds a line break or another control character, which cmd.exe cannot "
              "pass on literally");
  }
  // A quote in the script path has no escape there, and a final backslash would stand right before
  // the closing quote.
  EXPECT_FALSE(cl::BatchLine("cmd.exe", "C:\\a\"b.bat", {}));
  EXPECT_FALSE(cl::BatchLine("cmd.exe", "C:\\dir\\", {}));
}

TEST(ProcessCmdline, BatchLineWithinTheInterpretersLimit) {
  const std::string cmd = "C:\\Windows\\system32\\cmd.exe";
  const std::string script = "C:\\p\\Scripts\\zendrel.bat";
  // The empty third argument already has its quotes, so bare->size() is the full overhead, 105
  // characters here. With the limit of 8191 that leaves room for 8086.
  auto bare = cl::BatchLine(cmd, script, {"config", "connect.token", ""});
  ASSERT_TRUE(bare);
  // Characters as Windows counts them: UTF-16 units, not bytes.
  const size_t room = cl::kCmdLineLimit - bare->size();
  auto fill = [](size_t n, const std::string& unit) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  // Sizes with room = 8086: that many two-byte characters make 16172 bytes but 8086 units, and
  // pass. 4044 characters outside the basic plane make 8088 units and a line of 8193. 1011 percent
  // signs, each written as eight characters, also make 8088.
  struct Case {
    const char* what;
    std::string value;
    size_t length;  // 0: accepted
  } cases[] = {
      {"up to the limit", std::string(room, 't'), 0},
      {"one over", std::string(room + 1, 't'), cl::kCmdLineLimit + 1},
      {"a 9,000-character token", std::string(9000, 't'), bare->size() + 9000},
      {"two bytes a character, up to the limit", fill(room, "\xc3\xa9"), 0},
      {"outside the basic plane, two units a character", fill(room / 2 + 1, "\xf0\x9f\x98\x80"),
       bare->size() + 2 * (room / 2 + 1)},
      {"percent signs count as written", std::string(room / 8 + 1, '%'), bare->size() + 8 * (room / 8 + 1)},
  };
  for (const Case& c : cases) {
    auto got = cl::BatchLine(cmd, script, {"config", "connect.token", c.value});
    if (c.length == 0) {
      EXPECT_TRUE(got) << c.what << ": " << got.error().Text();
      continue;
    }
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().Text(), "command line of " + std::to_string(c.length) +
                                      " characters is too long for the command interpreter (at most 8191)")
        << c.what;
  }
}

// Only the last extension counts, in either case of letters, and a name without a dot has none.
TEST(ProcessCmdline, BatchFilesByExtension) {
  EXPECT_TRUE(cl::IsBatchFile("C:\\x\\zendrel.bat"));
  EXPECT_TRUE(cl::IsBatchFile("Scripts\\Z.BAT"));
  EXPECT_TRUE(cl::IsBatchFile("a.Cmd"));
  EXPECT_FALSE(cl::IsBatchFile("a.exe"));
  EXPECT_FALSE(cl::IsBatchFile("bat"));
  EXPECT_FALSE(cl::IsBatchFile("a.bat.txt"));
}

TEST(Process, CauseTexts) {
  EXPECT_EQ(platform::ExitError(1).Text(), "exit status 1");
  EXPECT_EQ(platform::ExitError(0xFFFFFFFFu).Text(), "exit status 4294967295");
  EXPECT_EQ(platform::QuotePath("C:\\a \"b\""), "\"C:\\\\a \\\"b\\\"\"");
}

#ifdef _WIN32
// A macro and not a constant, so that the compiler can join it to the literals beside it.
#define SCRIPT_EXT ".bat"
#else
#define SCRIPT_EXT ".sh"
#endif

TEST(Process, MissingProgramOrFolderIsNotFoundAndRunsNothing) {
  TempDir t;
  // A folder with a script's name must give the same error as a missing file.
  ASSERT_FALSE(platform::MkdirAll(t.Sub("dir" SCRIPT_EXT)));
  for (std::string p : {t.Sub("missing" SCRIPT_EXT), t.Sub("dir" SCRIPT_EXT)}) {
    auto r = platform::Run({.path = p, .args = {"x"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), "exec: " + platform::QuotePath(p) + ": file does not exist");
  }
}

TEST(Process, RefusedStartNamesThePath) {
  // The file exists in both variants, but one is no valid program and the other lacks the execute
  // bit, so the lookup passes and the start itself fails. The prefix fork/exec, in place of exec,
  // marks that.
  TempDir t;
#ifdef _WIN32
  std::string p = t.Sub("broken.exe");
  ASSERT_FALSE(platform::WriteFile(p, "not a program"));
#else
  std::string p = t.Sub("noexec.sh");
  ASSERT_FALSE(platform::WriteFile(p, "#!/bin/sh\n", 0644));
#endif
  auto r = platform::Run({.path = p});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text().rfind("fork/exec " + p + ": ", 0), 0u) << r.error().Text();
  EXPECT_GT(r.error().Text().size(), ("fork/exec " + p + ": ").size());
}

TEST(Process, CapturesOutputAndExitStatusWithNullInput) {
  TempDir t;
  std::string p = t.Sub("s" SCRIPT_EXT);
  // The script asks for a line first. Null input ends at once and leaves v empty; an inherited
  // terminal would keep the test waiting.
  ASSERT_TRUE(testsupport::WriteScript(p, "@set /p v=\r\n@echo in[%v%]\r\n@exit /b 7\r\n",
                                   "read v; echo \"in[$v]\"; exit 7\n"));
  auto r = platform::Run({.path = p, .out = platform::OutMode::kCapture});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 7u);
  std::string out = r->output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  EXPECT_EQ(out, "in[]");

  r = platform::Run({.path = p, .out = platform::OutMode::kNull});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output, "");
  EXPECT_EQ(r->exitCode, 7u);
}

TEST(Process, ChattyErrorStreamDoesNotStallTheCapture) {
  TempDir t;
  std::string p = t.Sub("s" SCRIPT_EXT);
  ASSERT_TRUE(testsupport::WriteScript(p, "@\"" + testsupport::RecorderPath() + "\" config k\r\n@echo done\r\n",
                                   "'" + testsupport::RecorderPath() + "' config k; echo done\n"));
  // 1 MiB is more than a pipe usually holds, so a child writing that much to an error stream
  // nobody reads would block before it echoes done.
  ScopedEnv noise("RECORDER_NOISE", "1048576");
  auto r = platform::Run({.path = p, .out = platform::OutMode::kCapture, .err = platform::ErrMode::kDrain});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 0u);
  EXPECT_EQ(r->output.substr(0, 4), "done");
}

TEST(Process, ScriptGetsEveryArgumentUnchanged) {
  TempDir t;
  std::string p = t.Sub("fwd" SCRIPT_EXT);
  ASSERT_TRUE(testsupport::WriteForwarder(p));
  std::string rec = t.Sub("rec");
  ScopedEnv out("RECORDER_OUT", rec.c_str());
  std::vector<std::string> values = kNastyValues;
#ifdef _WIN32
  // cmd.exe cannot take a tab literally; the builder refuses it (tested above).
  values.erase(std::remove(values.begin(), values.end(), "tab\tinside"), values.end());
#else
  values.insert(values.end(), kPercentValues.begin(), kPercentValues.end());
  values.push_back("line\nbreak");
#endif
  // One call with all values, and one call each, so that a value that swallows its
  // neighbours cannot hide.
  auto r = platform::Run({.path = p, .args = values});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 0u);
  for (const std::string& v : values) {
    r = platform::Run({.path = p, .args = {"config", "connect.token", v}});
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->exitCode, 0u);
  }
  auto calls = testsupport::ReadRecord(rec);
  // The record grows by one entry a call, in order: entry 0 holds all values at once, entry i + 1
  // the call for values[i].
  ASSERT_EQ(calls.size(), values.size() + 1);
  EXPECT_EQ(calls[0], values);
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(calls[i + 1], (std::vector<std::string>{"config", "connect.token", values[i]})) << values[i];
  }
}

TEST(Process, ProgramGetsEveryArgumentUnchanged) {
  TempDir t;
  std::string rec = t.Sub("rec");
  ScopedEnv out("RECORDER_OUT", rec.c_str());
  // A status other than 0 shows that the code is the recorder's own and not a default.
  ScopedEnv code("RECORDER_EXIT", "3");
  std::vector<std::string> values = kNastyValues;
  values.insert(values.end(), kPercentValues.begin(), kPercentValues.end());
  auto r = platform::Run({.path = testsupport::RecorderPath(), .args = values});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 3u);
  auto calls = testsupport::ReadRecord(rec);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], values);
}

// Run directly and through a script, since on Windows the script runs in cmd.exe, which hands on
// what it was given.
TEST(Process, EnvironmentChangesAndWorkingFolderReachTheProgram) {
  TempDir t;
  std::string fwd = t.Sub("fwd" SCRIPT_EXT);
  ASSERT_TRUE(testsupport::WriteForwarder(fwd));
  std::string dir = t.Sub("work dir");
  ASSERT_FALSE(platform::MkdirAll(dir));
  std::string facts = t.Sub("facts");
  ScopedEnv f("RECORDER_FACTS", facts.c_str());
  ScopedEnv vars("RECORDER_VARS", "ZT_SET,ZT_CASE,zt_case,ZT_GONE,ZT_KEPT");
  ScopedEnv kept("ZT_KEPT", "kept");
  ScopedEnv gone("ZT_GONE", "there");
  ScopedEnv upper("ZT_CASE", "old");
  // nullopt removes the variable. zt_case differs from the ZT_CASE set above only by case, which
  // Windows treats as the same name and other systems as a second one.
  platform::EnvChanges changes = {{"ZT_SET", "a b=c"}, {"zt_case", "new"}, {"ZT_GONE", std::nullopt}};
  for (const std::string& program : {testsupport::RecorderPath(), fwd}) {
    // Facts of the previous round could satisfy the checks even if this child wrote none. The
    // first round has nothing to remove, hence the ignored error.
    error::Ignore(platform::Remove(facts));
    auto r = platform::Run({.path = program, .env = changes, .dir = dir});
    ASSERT_TRUE(r) << program << ": " << r.error().Text();
    auto got = testsupport::ReadFacts(facts);
    // The two texts may spell one folder differently, through a symlink for example, so identities
    // are compared.
    auto cwd = platform::FolderId(got["cwd"]);
    auto want = platform::FolderId(dir);
    ASSERT_TRUE(cwd && want) << got["cwd"];
    EXPECT_TRUE(*cwd == *want) << program << ": " << got["cwd"];
    EXPECT_EQ(got["ZT_SET"], "a b=c") << program;
    EXPECT_EQ(got["ZT_KEPT"], "kept") << program;
    EXPECT_EQ(got.count("ZT_GONE"), 0u) << program;
#ifdef _WIN32
    // One variable whatever the case of its name, with the new value.
    EXPECT_EQ(got["ZT_CASE"], "new") << program;
    EXPECT_EQ(got["zt_case"], "new") << program;
#else
    EXPECT_EQ(got["ZT_CASE"], "old") << program;
    EXPECT_EQ(got["zt_case"], "new") << program;
#endif
  }
  // Without changes the program runs in the caller's folder with the caller's environment.
  auto r = platform::Run({.path = testsupport::RecorderPath()});
  ASSERT_TRUE(r);
  auto got = testsupport::ReadFacts(facts);
  EXPECT_TRUE(*platform::FolderId(got["cwd"]) == *platform::FolderId("."));
  // Still set here, so the removal above touched the child's environment and not this process's.
  EXPECT_EQ(got["ZT_GONE"], "there");
}

// A program named relative to the caller's folder is the one found there, also when the child
// starts in another folder.
TEST(Process, RelativeProgramIsResolvedBeforeTheFolderChanges) {
  TempDir t;
  const std::string name = "fwd" SCRIPT_EXT;
  ASSERT_TRUE(testsupport::WriteForwarder(t.Sub(name)));
  std::string other = t.Sub("other");
  ASSERT_FALSE(platform::MkdirAll(other));
  // A script of the same name in the child's folder must not run.
  ASSERT_TRUE(testsupport::WriteScript(filepath::Join(other, name), "@exit /b 9\r\n", "exit 9\n"));
  std::string rec = t.Sub("rec");
  ScopedEnv out("RECORDER_OUT", rec.c_str());
  auto old = platform::Getwd();
  ASSERT_TRUE(old);
  // The working folder is global to the process. It is restored before any check on r, so that a
  // failed run cannot leave later tests in the temporary folder.
  ASSERT_FALSE(platform::Chdir(t.path()));
  auto r = platform::Run({.path = name, .args = {"here"}, .dir = other});
  ASSERT_FALSE(platform::Chdir(*old));
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 0u);
  EXPECT_EQ(testsupport::ReadRecord(rec), (std::vector<std::vector<std::string>>{{"here"}}));
}

// An inheritable handle of the installer's, a token file opened for its standard input say,
// stays with it. The same probe through a start that passes every handle on shows that it sees
// an inherited one.
TEST(Process, ChildInheritsOnlyItsStandardStreams) {
  TempDir t;
  t.Write("token.txt", "secret\n");
  auto h = testsupport::OpenInheritable(t.Sub("token.txt"));
  ASSERT_TRUE(h) << h.error().Text();
  std::string facts = t.Sub("facts");
  ScopedEnv f("RECORDER_FACTS", facts.c_str());
  ScopedEnv probe("RECORDER_HANDLE", std::to_string(*h).c_str());
  std::string fwd = t.Sub("fwd" SCRIPT_EXT);
  ASSERT_TRUE(testsupport::WriteForwarder(fwd));

  testsupport::SpawnSpec all{
      .path = testsupport::RecorderPath(), .stdoutPath = t.Sub("out"), .stderrPath = t.Sub("err")};
  auto spawned = testsupport::Spawn(all);
  ASSERT_TRUE(spawned) << spawned.error().Text();
  std::string seen = testsupport::ReadFacts(facts)["handle"];
  EXPECT_NE(seen.find("token.txt"), std::string::npos) << seen;

  for (const std::string& program : {testsupport::RecorderPath(), fwd}) {
    for (auto mode : {platform::OutMode::kNull, platform::OutMode::kCapture, platform::OutMode::kInherit}) {
      // Emptied each time so that an answer from the run before cannot count.
      ASSERT_FALSE(platform::WriteFile(facts, ""));
      auto r = platform::Run({.path = program, .out = mode, .err = platform::ErrMode::kDrain});
      ASSERT_TRUE(r) << r.error().Text();
      std::string handle = testsupport::ReadFacts(facts)["handle"];
      EXPECT_EQ(handle.find("token.txt"), std::string::npos) << program << ": " << handle;
      // An empty entry would mean that the probe did not report, and the check above would prove
      // nothing.
      EXPECT_FALSE(handle.empty()) << program;
    }
  }
  testsupport::CloseInheritable(*h);
}

#ifdef _WIN32
TEST(Process, ControlCharacterForABatchFileIsRefusedBeforeAnyStart) {
  TempDir t;
  std::string p = t.Sub("fwd.bat");
  ASSERT_TRUE(testsupport::WriteForwarder(p));
  std::string rec = t.Sub("rec");
  ScopedEnv out("RECORDER_OUT", rec.c_str());
  auto r = platform::Run({.path = p, .args = {"config", "connect.token", "sec\r\nret"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "fork/exec " + p +
                                  ": argument 3 holds a line break or another control character, "
                                  "which cmd.exe cannot pass on literally");
  // The recorder writes this file when it runs, so its absence shows that nothing was started.
  EXPECT_FALSE(platform::Stat(rec));
}

TEST(Process, ExitCodeIsUnsigned) {
  TempDir t;
  std::string p = t.Sub("s.bat");
  ASSERT_TRUE(testsupport::WriteScript(p, "@exit /b -1\r\n", ""));
  auto r = platform::Run({.path = p});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 4294967295u);
}
#endif

TEST(Process, LookPathSearchesOnlyAbsoluteDirectories) {
  TempDir t;
  std::string bin = t.Sub("bin");
  std::string here = t.Sub("here");
  ASSERT_FALSE(platform::MkdirAll(bin));
  ASSERT_FALSE(platform::MkdirAll(here));
#ifdef _WIN32
  ASSERT_FALSE(platform::WriteFile(filepath::Join(bin, "tool.bat"), "@exit /b 0\r\n"));
  ASSERT_FALSE(platform::WriteFile(filepath::Join(bin, "tool.exe"), "x"));
  ASSERT_FALSE(platform::WriteFile(filepath::Join(here, "local.exe"), "x"));
  // Both tool.bat and tool.exe exist, so this order decides: the bare name gives tool.bat, a name
  // with its extension gives that file.
  ScopedEnv pathext("PATHEXT", ".BAT;.EXE");
  ScopedEnv path("PATH", (".;relative;" + bin).c_str());
  EXPECT_EQ(platform::LookPath("tool").value_or(""), filepath::Join(bin, "tool.bat"));
  EXPECT_EQ(platform::LookPath("tool.exe").value_or(""), filepath::Join(bin, "tool.exe"));
  const char* where = "%PATH%";
#else
  ASSERT_TRUE(testsupport::WriteScript(filepath::Join(bin, "tool"), "", "exit 0\n"));
  ASSERT_TRUE(testsupport::WriteScript(filepath::Join(here, "local"), "", "exit 0\n"));
  // Without the execute bit the file must not be found.
  ASSERT_FALSE(platform::WriteFile(filepath::Join(bin, "plainfile"), "x", 0644));
  // The empty entry between the two colons traditionally means the current folder, so it must be
  // passed over like the relative ones.
  ScopedEnv path("PATH", (".:relative::" + bin).c_str());
  EXPECT_EQ(platform::LookPath("tool").value_or(""), filepath::Join(bin, "tool"));
  auto plain = platform::LookPath("plainfile");
  EXPECT_FALSE(plain);
  const char* where = "$PATH";
#endif
  auto cwd = platform::Getwd();
  ASSERT_TRUE(cwd);
  // The file local lies in this folder, so a search through the dot entry would find it. The old
  // folder comes back before the checks, as they may end the test.
  ASSERT_FALSE(platform::Chdir(here));
  auto local = platform::LookPath("local");
  ASSERT_FALSE(platform::Chdir(*cwd));
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error().Text(), std::string("exec: \"local\": executable file not found in ") + where);
}
