// The line editor fed fuzzed key presses. The first four bytes set up the editor: the screen's
// width, the history's limit, the length of the pre-filled text taken from the keys that follow,
// and whether a listener rewrites the line now and then; the rest are the keys. Lines are read
// until the keys run out.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "lineedit/lineedit.h"
#include "stream/stream.h"
#include "unicode/unicode.h"

namespace {

class FixedTerminal : public lineedit::Terminal {
 public:
  explicit FixedTerminal(int width) : width_(width) {}
  void EnterRaw() override {
    if (raw_) fail("raw mode entered twice");
    raw_ = true;
  }
  void Restore() override { raw_ = false; }
  int Width() override { return width_; }
  bool raw() const { return raw_; }
  static void fail(const char* what) {
    std::fprintf(stderr, "fuzz_lineedit: %s\n", what);
    abort();
  }

 private:
  int width_;
  bool raw_ = false;
};

bool validUtf8(const std::string& s) {
  std::string_view v = s;
  while (!v.empty()) {
    size_t n;
    char32_t r = unicode::Decode(v, &n);
    if (r == unicode::kReplacement && n == 1) return false;
    v.remove_prefix(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int width = data[0] % 40;  // 0 stands for an unknown width
  const int history = data[1] % 5;
  std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
  const size_t prefillLen = std::min<size_t>(data[2] % 16, rest.size());
  const std::string prefill = rest.substr(0, prefillLen);
  const bool rewrite = data[3] & 1;
  const bool autoSave = data[3] & 2;
  const std::string pressed = rest.substr(prefillLen);
  stream::StringReader keys(pressed, 1);
  stream::StringWriter screen;
  FixedTerminal term(width);

  unsigned calls = 0;
  lineedit::Config cfg;
  cfg.prompt = "Pr\xC3\xA9" "fix: ";
  cfg.input = &keys;
  cfg.output = &screen;
  cfg.term = &term;
  cfg.historyLimit = history;
  cfg.disableAutoSaveHistory = !autoSave;
  if (rewrite) {
    // Every seventh key puts a line of its own in place, with the cursor anywhere or beyond.
    cfg.listener = [&calls](const std::string& line, size_t pos, char32_t key) -> std::optional<lineedit::Edit> {
      if (++calls % 7 != 0) return std::nullopt;
      return lineedit::Edit{line + "\xE4\xB8\xAD" + static_cast<char>('a' + key % 26), pos * 3 + key % 5};
    };
  }
  lineedit::Editor editor(cfg);

  for (int reads = 0; reads < 64; ++reads) {
    auto line = editor.Readline(reads == 0 ? prefill : std::string_view{});
    if (term.raw()) FixedTerminal::fail("raw mode left on after a read");
    if (!line) {
      // Ctrl-D on an empty line ends one read; the keys behind it go on.
      if (lineedit::IsEOF(line.error()) && keys.Consumed() >= pressed.size()) break;
      if (lineedit::IsEOF(line.error())) continue;
      if (!lineedit::IsInterrupt(line.error())) FixedTerminal::fail("a failure that is neither EOF nor Interrupt");
      continue;
    }
    if (!validUtf8(*line)) FixedTerminal::fail("a line that is no UTF-8");
    if (!autoSave) editor.SaveHistory(*line);
  }
  editor.Clean();
  return 0;
}
