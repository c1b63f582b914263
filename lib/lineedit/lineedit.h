// A console line editor: a prompt, an editable pre-filled line, a short history and a key
// listener, over a reader of key presses and a writer that interprets ANSI cursor and erase
// sequences. Keys are read one byte at a time and only while a line is read, so nothing typed
// after the key that ends a line is taken from the reader.
//
// Keys: Ctrl-A/E start/end, Ctrl-B/F (Left/Right) a character, Alt-B/F a word, Backspace (8 and
// 127), Ctrl-D the character under the cursor (end of input on an empty line), Ctrl-W and
// Alt-Backspace the word before the cursor, Alt-D the word after it, Ctrl-U/K up to the start/end,
// Ctrl-P/N (Up/Down) the history, Enter (13 or 10), Ctrl-C. Common CSI sequences of arrows, Home,
// End and Delete are understood too.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "stream/stream.h"

namespace lineedit {

// The texts of the two failures of a read.
inline constexpr std::string_view kInterruptText = "Interrupt";
inline constexpr std::string_view kEOFText = "EOF";
bool IsInterrupt(const error::Error& err);
bool IsEOF(const error::Error& err);

// The console beneath the editor.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Raw input for the time of one read; Restore undoes it.
  virtual void EnterRaw() {}
  virtual void Restore() {}
  // Columns of the screen; 0 or less when unknown.
  virtual int Width() { return 0; }
};

// A line and a cursor position, in characters, that a listener puts in place.
struct Edit {
  std::string line;
  size_t pos = 0;
};

// Called after each key with the line (UTF-8), the cursor position in characters and the key's
// code: its character, its control code, or for Alt and CSI keys the code they stand for (27 for
// Alt with a key that has none). Also called once with ("", 0, 0) at the start of each read.
using Listener = std::function<std::optional<Edit>(const std::string& line, size_t pos, char32_t key)>;

struct Config {
  std::string prompt;
  stream::Reader* input = nullptr;
  stream::Writer* output = nullptr;
  Terminal* term = nullptr;  // none: no raw mode, 80 columns
  int historyLimit = 0;      // remembered lines, oldest dropped first; 0 or less keeps none
  bool disableAutoSaveHistory = false;
  lineedit::Listener listener;
};

class Editor {
 public:
  explicit Editor(Config cfg);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Reads one line, without its line break, starting from `prefill` with the cursor at its end.
  error::Result<std::string> Readline(std::string_view prefill = {});

  void SaveHistory(std::string_view line);
  void ResetHistory();

  // Erases from the cursor's row to the end of the screen; the cursor goes to that row's start.
  void Clean();
  // Ends the editor; later reads fail with EOF. The input stream stays open.
  void Close();

 private:
  struct Pos {
    int row = 0;
    int col = 0;
  };
  enum class Step { kGoOn, kDone, kInterrupt, kEOF };

  error::Result<std::string> readLine(std::string_view prefill);
  std::optional<unsigned char> readByte();
  std::optional<char32_t> readChar(unsigned char lead);
  Step handleKey(char32_t key, bool& dirty);
  Step handleEscape(char32_t& reported, bool& dirty);
  void deleteAt(size_t at, size_t n);
  // The character under the cursor, or the bell at the end of the line.
  void deleteUnderCursor(bool& dirty);
  size_t wordStart() const;
  size_t wordEnd() const;
  void historyStep(int delta, bool& dirty);
  void bell();
  int columns() const;
  // Where each character of the line starts and where the text ends, prompt first.
  std::vector<Pos> layout(bool& endAtEdge) const;
  void refresh();
  void moveTo(Pos target);
  void write(std::string_view s);
  // Puts the cursor at the start of the row below the text.
  void endLine();

  Config cfg_;
  std::u32string prompt_;
  std::u32string line_;
  size_t pos_ = 0;
  Pos cursor_;
  std::vector<std::string> history_;
  size_t historyIndex_ = 0;
  std::optional<unsigned char> pushedBack_;
  bool inputEnded_ = false;
  bool closed_ = false;
  bool raw_ = false;
};

}  // namespace lineedit
