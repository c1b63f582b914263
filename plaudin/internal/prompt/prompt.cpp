#include "plaudin/internal/prompt/prompt.h"

#include <optional>

#include "platform/console.h"
#include "strfmt/strfmt.h"

namespace plaudin::prompt {

namespace {

// The console for the time of one read: Ctrl+C is a key and the terminal is raw.
class ConsoleTerminal : public lineedit::Terminal {
 public:
  void EnterRaw() override { scope_.emplace(); }
  void Restore() override { scope_.reset(); }
  int Width() override { return platform::console::OutputWidth(); }

 private:
  std::optional<platform::console::PromptScope> scope_;
};

stream::Writer* g_stdout = nullptr;
lineedit::Terminal* g_terminal = nullptr;

lineedit::Terminal& terminal() {
  static ConsoleTerminal console;
  return g_terminal ? *g_terminal : console;
}

constexpr char32_t kPreviousLineKey = 16;

}  // namespace

stream::Writer& StandardOutput() { return g_stdout ? *g_stdout : platform::console::Output(); }
void SetStandardOutputForTesting(stream::Writer* w) { g_stdout = w; }
void SetTerminalForTesting(lineedit::Terminal* term) { g_terminal = term; }

error::Result<bool> Confirm(const std::string& question, bool defaultAnswer, const Options& opts) {
  lineedit::Editor ed({.prompt = question,
                       .input = opts.Reader,
                       .output = opts.Writer,
                       .term = &terminal(),
                       .historyLimit = -1});
  for (;;) {
    auto line = ed.Readline();
    if (!line) return error::Fail(line.error());
    const std::string& a = *line;
    if (a == "y" || a == "Y" || a == "yes" || a == "Yes" || a == "YES") return true;
    if (a == "n" || a == "N" || a == "no" || a == "No" || a == "NO") return false;
    if (a.empty()) return defaultAnswer;
    ed.Clean();
    error::Ignore(StandardOutput().Write("  | Please input 'y' or 'n' or press Ctrl-C to cancel.\n"));
  }
}

error::Result<std::string> Ask(const std::string& question, const std::string& defaultValue,
                               const Validator& validate, const Options& opts) {
  lineedit::Editor* editor = nullptr;
  // Up must give the default however often it is pressed, and never an earlier answer: after
  // each press the history is made to hold the default alone again.
  auto listener = [defaultValue, &editor](const std::string& line, size_t pos,
                                          char32_t key) -> std::optional<lineedit::Edit> {
    if (key == kPreviousLineKey && editor) {
      editor->ResetHistory();
      editor->SaveHistory(defaultValue);
    }
    return lineedit::Edit{line, pos};
  };
  lineedit::Editor ed({.prompt = question,
                       .input = opts.Reader,
                       .output = opts.Writer,
                       .term = &terminal(),
                       .historyLimit = 2,
                       .disableAutoSaveHistory = true,
                       .listener = listener});
  editor = &ed;
  ed.SaveHistory(defaultValue);
  std::string prefill = defaultValue;
  for (;;) {
    auto line = ed.Readline(prefill);
    if (!line) return error::Fail(line.error());
    prefill = *line;
    if (line->empty()) {
      ed.Clean();
      error::Ignore(StandardOutput().Write("  | Please input value or press Ctrl-C to cancel.\n"));
      continue;
    }
    if (error::Error err = validate(*line)) {
      ed.Clean();
      error::Ignore(StandardOutput().Write(strfmt::Sprintf("  | Validation error: %s\n", err.Text().c_str())));
      continue;
    }
    return *line;
  }
}

}  // namespace plaudin::prompt
