// A small model of a console screen for checking what the line editor draws: printable UTF-8
// text with wrapping at the right edge, CR, LF, BEL and the CSI sequences A B C D J K. LF starts
// the next row at its first column, as the Windows console and a terminal's output processing
// (ONLCR) both do. Consoles
// differ at the right edge: with a deferred wrap (xterm, Windows with virtual-terminal processing)
// the cursor stays on the last column until the next character; without one it moves to the next
// row at once. The model does either.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "stream/stream.h"
#include "unicode/unicode.h"

namespace testsupport {

class VtScreen {
 public:
  explicit VtScreen(int cols, bool deferredWrap = true) : cols_(cols), deferred_(deferredWrap) {}

  void Feed(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == 0x1b) {
        i = csi(s, i);
        continue;
      }
      if (b == '\r') {
        col_ = 0;
        pending_ = false;
      } else if (b == '\n') {
        ++row_;
        col_ = 0;
        pending_ = false;
      } else if (b == '\a') {
        ++bells_;
      } else if (b < 0x20 || b == 0x7f) {
        problems_ += "control byte " + std::to_string(b) + "; ";
      } else {
        // A byte that starts no sequence takes a cell of its own, as a terminal shows it.
        size_t n = std::max<size_t>(unicode::SequenceLength(b), 1);
        put(std::string(s.substr(i, n)));
        i += n;
        continue;
      }
      ++i;
    }
  }

  // The rows, blanks at their ends removed, empty rows at the bottom left out.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (const auto& r : cells_) {
      std::string line;
      for (const auto& c : r) line += c.empty() ? std::string(" ") : c == kContinuation ? "" : c;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  std::string Text() const {
    std::string t;
    for (const auto& r : Rows()) t += r + "\n";
    return t;
  }

  int row() const { return row_; }
  // The column the next character goes to; the edge itself while a deferred wrap is pending.
  int col() const { return pending_ ? cols_ : col_; }
  int bells() const { return bells_; }
  // Sequences the model does not know and moves that leave the screen; empty when all is well.
  const std::string& problems() const { return problems_; }

 private:
  static inline const std::string kContinuation = "\x01";

  static int width(std::string_view ch) {
    char32_t c = static_cast<unsigned char>(ch[0]);
    if (ch.size() == 2) c = ((c & 0x1F) << 6) | (ch[1] & 0x3F);
    if (ch.size() == 3) c = ((c & 0x0F) << 12) | ((ch[1] & 0x3F) << 6) | (ch[2] & 0x3F);
    if (c >= 0x0300 && c <= 0x036F) return 0;
    if (c >= 0x3000 && c <= 0x9FFF) return 2;
    return 1;
  }

  std::vector<std::string>& rowCells(int r) {
    while (static_cast<int>(cells_.size()) <= r) cells_.emplace_back(cols_);
    return cells_[r];
  }

  void put(const std::string& ch) {
    int w = width(ch);
    if (w == 0) {
      int c = pending_ ? cols_ - 1 : col_ - 1;
      if (c >= 0) rowCells(row_)[c] += ch;
      return;
    }
    if (pending_ || col_ + w > cols_) {
      ++row_;
      col_ = 0;
      pending_ = false;
    }
    auto& r = rowCells(row_);
    r[col_] = ch;
    if (w == 2) r[col_ + 1] = kContinuation;
    col_ += w;
    if (col_ >= cols_) {
      if (deferred_) {
        col_ = cols_ - 1;
        pending_ = true;
      } else {
        ++row_;
        col_ = 0;
      }
    }
  }

  size_t csi(std::string_view s, size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') {
      problems_ += "bare escape; ";
      return i + 1;
    }
    size_t j = i + 2;
    int n = 0;
    bool has = false;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      n = n * 10 + (s[j] - '0');
      has = true;
      ++j;
    }
    if (j >= s.size()) {
      problems_ += "cut sequence; ";
      return j;
    }
    if (!has) n = s[j] == 'J' || s[j] == 'K' ? 0 : 1;
    pending_ = false;
    switch (s[j]) {
      case 'A':
        if (n > row_) problems_ += "up beyond the top; ";
        row_ = std::max(0, row_ - n);
        break;
      case 'B':
        row_ += n;
        break;
      case 'C':
        col_ = std::min(cols_ - 1, col_ + n);
        break;
      case 'D':
        col_ = std::max(0, col_ - n);
        break;
      case 'J':
        if (n != 0) problems_ += "erase mode; ";
        for (int c = col_; c < cols_; ++c) rowCells(row_)[c].clear();
        for (size_t r = row_ + 1; r < cells_.size(); ++r) cells_[r].assign(cols_, "");
        break;
      case 'K':
        if (n != 0) problems_ += "erase mode; ";
        for (int c = col_; c < cols_; ++c) rowCells(row_)[c].clear();
        break;
      default:
        problems_ += std::string("sequence ") + s[j] + "; ";
    }
    return j + 1;
  }

  int cols_;
  bool deferred_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0;
  int col_ = 0;
  bool pending_ = false;
  int bells_ = 0;
  std::string problems_;
};

// A writer that draws into a screen and keeps every byte written in `text`.
class ScreenWriter : public stream::Writer {
 public:
  explicit ScreenWriter(VtScreen& s) : s_(s) {}
  error::Error Write(std::string_view data) override {
    text += data;
    s_.Feed(data);
    return {};
  }
  std::string text;

 private:
  VtScreen& s_;
};

}  // namespace testsupport
