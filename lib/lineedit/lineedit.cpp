/*
 * Edits one input line on a terminal: bytes are turned into keys, applied to a text of code points
 * and shown by redrawing the whole line. Readline puts the terminal into raw mode around readLine,
 * whose loop passes each key to handleKey or handleEscape and acts on the Step they return. line_
 * is the text, pos_ the insertion index in it, and cursor_ the cell where the last output left the
 * cursor. Cursor movement is relative, so cursor_ has to agree with the screen before each
 * drawing.
 */
#include "lineedit/lineedit.h"

#include <algorithm>
#include <utility>

#include "unicode/unicode.h"

namespace lineedit {

namespace {

using unicode::kReplacement;

// Terminals send Ctrl with a letter as the letter's place in the alphabet, so Ctrl-W is 23. Arrow,
// Home and End sequences are mapped onto these keys too.
enum : char32_t {
  kCtrlA = 1,
  kCtrlB = 2,
  kCtrlC = 3,
  kCtrlD = 4,
  kCtrlE = 5,
  kCtrlF = 6,
  kCtrlH = 8,
  kLineFeed = 10,
  kCtrlK = 11,
  kEnter = 13,
  kCtrlN = 14,
  kCtrlP = 16,
  kCtrlU = 21,
  kCtrlW = 23,
  kEscape = 27,
  kDelete = 127,
};

// Both ends belong to the range. The tables must stay sorted and without overlaps, because
// inRanges does a binary search.
struct Range {
  char32_t lo, hi;
};

// Characters drawn in no cell of their own: combining marks and zero-width formatting.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Characters that take two cells: East Asian wide and full-width forms, most emoji.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Finds the first range that starts after c and tests the one before it: for 0x0301 in the
// zero-width table that is 0x0300 to 0x036F.
bool inRanges(char32_t c, const Range* begin, const Range* end) {
  auto it = std::upper_bound(begin, end, c, [](char32_t v, const Range& r) { return v < r.lo; });
  return it != begin && c <= (it - 1)->hi;
}

int charWidth(char32_t c) {
  if (inRanges(c, std::begin(kZeroWidth), std::end(kZeroWidth))) return 0;
  if (inRanges(c, std::begin(kWide), std::end(kWide))) return 2;
  return 1;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool isSpace(char32_t c) { return c == ' ' || c == '\t'; }

// Gives one element per decoded character, so positions in the line count characters and not
// bytes.
std::u32string decode(std::string_view s) {
  std::u32string out;
  while (!s.empty()) {
    size_t n;
    out.push_back(unicode::Decode(s, &n));
    s.remove_prefix(n);
  }
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) unicode::AppendUtf8(out, c);
  return out;
}

// csi(3, 'A') is the sequence for three rows up. Callers pass only numbers above zero, because
// terminals read 0 as 1 in cursor movements.
std::string csi(int n, char final) { return "\x1b[" + std::to_string(n) + final; }

}  // namespace

// Compares the whole text, so an interrupt or end of input that has been wrapped is no longer
// recognised.
bool IsInterrupt(const error::Error& err) { return err && err.Text() == kInterruptText; }
bool IsEOF(const error::Error& err) { return err && err.Text() == kEOFText; }

// The prompt is decoded from cfg_, as cfg has been moved from by then; cfg_ must therefore be
// initialised first.
Editor::Editor(Config cfg) : cfg_(std::move(cfg)), prompt_(decode(cfg_.prompt)) {}

Editor::~Editor() { Close(); }

// raw_ makes a repeated call harmless: the terminal is restored only while it is raw. Afterwards
// Readline reports the end of input.
void Editor::Close() {
  closed_ = true;
  if (raw_) {
    cfg_.term->Restore();
    raw_ = false;
  }
}

// Drops the oldest entries beyond the limit; a limit of zero or less keeps no history. The index
// ends one past the newest entry, where the first step back finds it.
void Editor::SaveHistory(std::string_view line) {
  if (cfg_.historyLimit <= 0) return;
  history_.emplace_back(line);
  while (history_.size() > static_cast<size_t>(cfg_.historyLimit)) history_.erase(history_.begin());
  historyIndex_ = history_.size();
}

void Editor::ResetHistory() {
  history_.clear();
  historyIndex_ = 0;
}

// Erases from the start of the cursor's row downwards. That row becomes row 0 of the next drawing,
// hence the reset of cursor_.
void Editor::Clean() {
  write("\r\x1b[J");
  cursor_ = {};
}

error::Result<std::string> Editor::Readline(std::string_view prefill) {
  if (closed_ || inputEnded_) return error::Fail(error::Error::New(std::string(kEOFText)));
  if (cfg_.term) {
    cfg_.term->EnterRaw();
    raw_ = true;
  }
  auto result = readLine(prefill);
  // Checked again because a listener may have called Close meanwhile, which restores the terminal
  // itself.
  if (raw_) {
    cfg_.term->Restore();
    raw_ = false;
  }
  return result;
}

error::Result<std::string> Editor::readLine(std::string_view prefill) {
  line_ = decode(prefill);
  pos_ = line_.size();
  cursor_ = {};
  historyIndex_ = history_.size();
  if (cfg_.listener) {
    // Asked once before any key, with key 0. An answer of empty text at position 0 leaves the
    // prefill in place.
    auto edit = cfg_.listener("", 0, 0);
    if (edit && (!edit->line.empty() || edit->pos != 0)) {
      line_ = decode(edit->line);
      pos_ = std::min(edit->pos, line_.size());
    }
  }
  refresh();
  // Input that fails before its first key is no console: a pre-filled text that nobody saw is
  // no answer, so an unattended run cannot take the defaults as if they had been confirmed.
  bool keyRead = false;
  for (;;) {
    auto b = readByte();
    if (!b) {
      endLine();
      // Once a key has been read, a line cut off by the end of input still counts, such as a last
      // line without a newline.
      if (line_.empty() || !keyRead) return error::Fail(error::Error::New(std::string(kEOFText)));
      std::string line = encode(line_);
      if (!cfg_.disableAutoSaveHistory) SaveHistory(line);
      return line;
    }
    keyRead = true;
    bool dirty = false;
    char32_t reported = 0;
    Step step;
    if (*b == kEscape) {
      step = handleEscape(reported, dirty);
    } else {
      char32_t key = *b < 0x80 ? char32_t{*b} : readChar(*b).value_or(kReplacement);
      reported = key;
      step = handleKey(key, dirty);
    }
    if (cfg_.listener) {
      std::string current = encode(line_);
      auto edit = cfg_.listener(current, pos_, reported);
      // The listener hears of every key, Enter included, but its edit is taken only while editing
      // goes on. An answer equal to the present state causes no redraw.
      if (step == Step::kGoOn && edit && (edit->line != current || edit->pos != pos_)) {
        line_ = decode(edit->line);
        pos_ = std::min(edit->pos, line_.size());
        dirty = true;
      }
    }
    bool edge = false;
    switch (step) {
      case Step::kGoOn:
        if (dirty) refresh();
        break;
      case Step::kDone: {
        endLine();
        std::string line = encode(line_);
        if (!cfg_.disableAutoSaveHistory && !line.empty()) SaveHistory(line);
        return line;
      }
      case Step::kInterrupt:
        // The cursor may stand inside the text; the mark belongs behind its end, not on top of it.
        moveTo(layout(edge).back());
        write("^C\n");
        return error::Fail(error::Error::New(std::string(kInterruptText)));
      case Step::kEOF:
        moveTo(layout(edge).back());
        write("^D\n");
        return error::Fail(error::Error::New(std::string(kEOFText)));
    }
  }
}

std::optional<unsigned char> Editor::readByte() {
  // A byte that was put back comes first, even after the input has ended, and taking it empties
  // the slot.
  if (pushedBack_) return std::exchange(pushedBack_, std::nullopt);
  if (inputEnded_ || closed_) return std::nullopt;
  char c;
  auto n = cfg_.input ? cfg_.input->Read(&c, 1) : error::Result<size_t>(size_t{0});
  // A missing source, a failed read and a read of zero bytes all mean the end, and no further read
  // is tried.
  if (!n || *n == 0) {
    inputEnded_ = true;
    return std::nullopt;
  }
  return static_cast<unsigned char>(c);
}

// Collects as many bytes as the lead byte announces. A broken or cut-off sequence becomes a single
// replacement character.
std::optional<char32_t> Editor::readChar(unsigned char lead) {
  const size_t n = unicode::SequenceLength(lead);
  if (n == 0) return kReplacement;
  std::string seq(1, static_cast<char>(lead));
  while (seq.size() < n) {
    auto b = readByte();
    if (!b) return kReplacement;
    if (!unicode::IsContinuation(*b)) {
      // Not part of this character: it is the next key.
      pushedBack_ = b;
      return kReplacement;
    }
    seq.push_back(static_cast<char>(*b));
  }
  size_t size;
  const char32_t c = unicode::Decode(seq, &size);
  return size == n ? c : kReplacement;
}

// Handles Escape followed by a letter as a word command, and the sequences for cursor keys that
// start with "[" or "O". Complete sequences it doesn't know are consumed without effect, so their
// bytes don't end up in the text.
Editor::Step Editor::handleEscape(char32_t& reported, bool& dirty) {
  reported = kEscape;
  auto b = readByte();
  if (!b) return Step::kGoOn;
  switch (*b) {
    case 'b':
    case 'B':
      pos_ = wordStart();
      dirty = true;
      return Step::kGoOn;
    case 'f':
    case 'F':
      pos_ = wordEnd();
      dirty = true;
      return Step::kGoOn;
    case 'd':
    case 'D':
      deleteAt(pos_, wordEnd() - pos_);
      dirty = true;
      return Step::kGoOn;
    case kDelete:
    case kCtrlH: {
      size_t start = wordStart();
      deleteAt(start, pos_ - start);
      pos_ = start;
      dirty = true;
      return Step::kGoOn;
    }
    case '[':
    case 'O':
      break;
    default:
      // The Escape itself does nothing here, and the byte behind it is handled as the next key.
      pushedBack_ = b;
      return Step::kGoOn;
  }
  bool ss3 = *b == 'O';
  std::string params;
  unsigned char final = 0;
  for (;;) {
    auto c = readByte();
    if (!c) return Step::kGoOn;
    // Bytes 0x20 to 0x3F are collected until another byte ends the sequence: Escape, "[3~" gives
    // params "3" and final '~'. After "O" the very next byte is final.
    if (!ss3 && *c >= 0x20 && *c <= 0x3F) {
      params.push_back(static_cast<char>(*c));
      continue;
    }
    final = *c;
    break;
  }
  char32_t mapped = 0;
  switch (final) {
    case 'A': mapped = kCtrlP; break;
    case 'B': mapped = kCtrlN; break;
    case 'C': mapped = kCtrlF; break;
    case 'D': mapped = kCtrlB; break;
    case 'H': mapped = kCtrlA; break;
    case 'F': mapped = kCtrlE; break;
    case '~':
      // Terminals differ in the numbers they send for Home and End, so both pairs are accepted.
      if (params == "1" || params == "7") mapped = kCtrlA;
      if (params == "4" || params == "8") mapped = kCtrlE;
      if (params == "3") {
        // Delete: the character under the cursor, never the end of input.
        reported = kCtrlD;
        deleteUnderCursor(dirty);
        return Step::kGoOn;
      }
      break;
    default:
      break;
  }
  if (mapped == 0) return Step::kGoOn;
  reported = mapped;
  return handleKey(mapped, dirty);
}

void Editor::deleteUnderCursor(bool& dirty) {
  if (pos_ < line_.size()) {
    deleteAt(pos_, 1);
    dirty = true;
  } else {
    bell();
  }
}

// Changes the text and the position but leaves redrawing to readLine, which does it when dirty is
// set.
Editor::Step Editor::handleKey(char32_t key, bool& dirty) {
  switch (key) {
    case kEnter:
    case kLineFeed:
      return Step::kDone;
    case kCtrlC:
      return Step::kInterrupt;
    case kCtrlD:
      // Ends the input only on an empty line; with text present the same key deletes under the
      // cursor.
      if (line_.empty()) return Step::kEOF;
      deleteUnderCursor(dirty);
      return Step::kGoOn;
    case kCtrlA:
      pos_ = 0;
      dirty = true;
      return Step::kGoOn;
    case kCtrlE:
      pos_ = line_.size();
      dirty = true;
      return Step::kGoOn;
    case kCtrlB:
      if (pos_ > 0) --pos_;
      dirty = true;
      return Step::kGoOn;
    case kCtrlF:
      if (pos_ < line_.size()) ++pos_;
      dirty = true;
      return Step::kGoOn;
    case kCtrlH:
    case kDelete:
      if (pos_ > 0) {
        deleteAt(pos_ - 1, 1);
        --pos_;
      }
      dirty = true;
      return Step::kGoOn;
    case kCtrlW: {
      size_t start = wordStart();
      // The length is taken from the old pos_, so pos_ may move only after the deletion.
      deleteAt(start, pos_ - start);
      pos_ = start;
      dirty = true;
      return Step::kGoOn;
    }
    case kCtrlU:
      deleteAt(0, pos_);
      pos_ = 0;
      dirty = true;
      return Step::kGoOn;
    case kCtrlK:
      deleteAt(pos_, line_.size() - pos_);
      dirty = true;
      return Step::kGoOn;
    case kCtrlP:
      historyStep(-1, dirty);
      return Step::kGoOn;
    case kCtrlN:
      historyStep(+1, dirty);
      return Step::kGoOn;
    default:
      break;
  }
  // Control keys without a meaning here are ignored instead of being inserted.
  if (!isControl(key)) {
    line_.insert(line_.begin() + static_cast<std::ptrdiff_t>(pos_), key);
    ++pos_;
    dirty = true;
  }
  return Step::kGoOn;
}

// Cuts n down to what is left of the text; a start at or behind the end changes nothing.
void Editor::deleteAt(size_t at, size_t n) {
  if (at < line_.size()) line_.erase(at, std::min(n, line_.size() - at));
}

// Passes the blanks left of the cursor, then the word before them: at the end of "ab cd  " it
// gives 3.
size_t Editor::wordStart() const {
  size_t i = pos_;
  while (i > 0 && isSpace(line_[i - 1])) --i;
  while (i > 0 && !isSpace(line_[i - 1])) --i;
  return i;
}

// The mirror of wordStart: in "ab cd" from index 2 it passes the blank and gives 5.
size_t Editor::wordEnd() const {
  size_t i = pos_;
  while (i < line_.size() && isSpace(line_[i])) ++i;
  while (i < line_.size() && !isSpace(line_[i])) ++i;
  return i;
}

void Editor::historyStep(int delta, bool& dirty) {
  // Valid targets are 0 to size - 1. Adding 1 on the left, where subtracting from an unsigned size
  // of 0 would wrap, makes an empty history ring the bell too.
  if (delta < 0 ? historyIndex_ == 0 : historyIndex_ + 1 >= history_.size()) {
    bell();
    return;
  }
  historyIndex_ = delta < 0 ? historyIndex_ - 1 : historyIndex_ + 1;
  line_ = decode(history_[historyIndex_]);
  pos_ = line_.size();
  dirty = true;
}

void Editor::bell() { write("\a"); }

int Editor::columns() const {
  int w = cfg_.term ? cfg_.term->Width() : 0;
  // An unknown width counts as 80, which also keeps zero columns out of layout.
  return w > 0 ? w : 80;
}

// Replays the terminal's wrapping, with rows counted from the start of the prompt. The result has
// one cell per character of line_ and one for its end, so starts[pos_] exists even at the end.
// With 10 columns, a prompt of 2 cells and 8 narrow characters, col reaches 10: endAtEdge is set
// and the last entry is row 1, column 0.
std::vector<Editor::Pos> Editor::layout(bool& endAtEdge) const {
  const int cols = columns();
  std::vector<Pos> starts;
  starts.reserve(line_.size() + 1);
  Pos p;
  auto place = [&](char32_t c) {
    int w = std::min(charWidth(c), cols);
    // A two-cell character at column 9 of 10 isn't split but starts the next row.
    if (p.col >= cols || (w > 0 && p.col + w > cols)) p = {p.row + 1, 0};
    Pos start = p;
    p.col += w;
    return start;
  };
  for (char32_t c : prompt_) place(c);
  for (char32_t c : line_) starts.push_back(place(c));
  endAtEdge = p.col >= cols;
  starts.push_back(endAtEdge ? Pos{p.row + 1, 0} : p);
  return starts;
}

void Editor::refresh() {
  bool edge = false;
  std::vector<Pos> starts = layout(edge);
  std::string out;
  // Returns to the prompt's row before erasing downwards; otherwise the upper rows of a wrapped
  // line would stay on the screen.
  if (cursor_.row > 0) out += csi(cursor_.row, 'A');
  out += "\r\x1b[J";
  out += encode(prompt_);
  out += encode(line_);
  // A text that fills its last row leaves the cursor at the edge, where consoles disagree about
  // its position; a blank taken back puts it at the start of the next row on all of them.
  if (edge) out += " \r\x1b[K";
  write(out);
  // Printing leaves the cursor behind the text, and moveTo needs that starting point to find its
  // way back to pos_.
  cursor_ = starts.back();
  moveTo(starts[pos_]);
}

void Editor::moveTo(Pos target) {
  std::string out;
  if (target.row < cursor_.row) out += csi(cursor_.row - target.row, 'A');
  if (target.row > cursor_.row) out += csi(target.row - cursor_.row, 'B');
  // The column is reached from the start of the row: going from 7 to 3 writes a carriage return
  // and then a move of three to the right.
  if (target.col != cursor_.col) {
    out += '\r';
    if (target.col > 0) out += csi(target.col, 'C');
  }
  cursor_ = target;
  if (!out.empty()) write(out);
}

void Editor::endLine() {
  bool edge = false;
  moveTo(layout(edge).back());
  // A text that fills its last row already has the cursor on a fresh row, where a newline would
  // add an empty one.
  if (!edge) write("\n");
}

void Editor::write(std::string_view s) {
  // Without an output, or with one that fails, editing goes on unseen.
  if (cfg_.output) error::Ignore(cfg_.output->Write(s));
}

}  // namespace lineedit
