#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/console_ansi.h"
#include "platform/console_keys.h"
#include "platform/files.h"
#include "platform/windows/wide.h"
#include "unicode/unicode.h"

namespace platform::console {

namespace {

LONG g_promptDepth = 0;

// The console as the process found it: code pages and the modes of the three standard handles.
// The console outlives the process, so every way out puts them back.
struct SavedConsole {
  UINT inputCP = 0;
  UINT outputCP = 0;
  HANDLE handles[3] = {};
  DWORD modes[3] = {};
  bool saved[3] = {};
};
SavedConsole g_found;

void saveConsole() {
  g_found.inputCP = GetConsoleCP();
  g_found.outputCP = GetConsoleOutputCP();
  const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    g_found.handles[i] = GetStdHandle(which[i]);
    g_found.saved[i] = g_found.handles[i] != INVALID_HANDLE_VALUE && g_found.handles[i] != nullptr &&
                       GetConsoleMode(g_found.handles[i], &g_found.modes[i]);
  }
}

void restoreConsole() {
  if (g_found.inputCP != 0) SetConsoleCP(g_found.inputCP);
  if (g_found.outputCP != 0) SetConsoleOutputCP(g_found.outputCP);
  for (int i = 0; i < 3; ++i) {
    if (g_found.saved[i]) SetConsoleMode(g_found.handles[i], g_found.modes[i]);
  }
}

BOOL WINAPI onCtrl(DWORD type) {
  // Ctrl+C reaches here only while processed input is on, that is outside a prompt. The process
  // ends from this thread, so the console is given back here.
  if (type == CTRL_BREAK_EVENT || type == CTRL_C_EVENT) {
    restoreConsole();
    TerminateProcess(GetCurrentProcess(), 2);
  }
  return FALSE;
}

bool isConsole(HANDLE h) {
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

class KeyReader : public stream::Reader {
 public:
  error::Result<size_t> Read(char* buf, size_t n) override {
    if (n == 0) return size_t{0};
    while (pending_.empty()) {
      HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
      if (!isConsole(h)) return error::Fail(error::Error::New("read console input: standard input is not a console"));
      INPUT_RECORD rec;
      DWORD got = 0;
      if (!ReadConsoleInputW(h, &rec, 1, &got)) {
        return error::Fail(error::Error::New("read console input: failed"));
      }
      if (got == 0 || rec.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = rec.Event.KeyEvent;
      KeyRecord kr;
      kr.down = k.bKeyDown != FALSE;
      kr.virtualKey = k.wVirtualKeyCode;
      kr.unicodeChar = static_cast<char16_t>(k.uChar.UnicodeChar);
      kr.controlKeyState = k.dwControlKeyState;
      pending_ = mapper_.Map(kr);
    }
    size_t c = std::min(n, pending_.size());
    std::copy(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(c), buf);
    pending_.erase(0, c);
    return c;
  }

 private:
  KeyMapper mapper_;
  std::string pending_;
};

class PipeReader : public stream::Reader {
 public:
  error::Result<size_t> Read(char* buf, size_t n) override {
    if (n == 0) return size_t{0};
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
      return error::Fail(error::Error::New("standard input is closed"));
    }
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 20));
    if (!::ReadFile(h, buf, want, &got, nullptr)) {
      // The writer's end closed: the end of the input, not a failure.
      if (GetLastError() == ERROR_BROKEN_PIPE) return size_t{0};
      return error::Fail(error::Error::New("read standard input: " + LastErrorText()));
    }
    return static_cast<size_t>(got);
  }
};

void writeConsole(HANDLE h, std::string_view utf8) {
  std::wstring w = Widen(std::string(utf8));
  const wchar_t* p = w.data();
  size_t left = w.size();
  while (left > 0) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 8192));
    if (!WriteConsoleW(h, p, chunk, &n, nullptr) || n == 0) break;
    p += n;
    left -= n;
  }
}

// A console without virtual-terminal processing, driven by the calls of the old console API.
class WindowsLegacyConsole : public LegacyConsole {
 public:
  explicit WindowsLegacyConsole(DWORD which) : which_(which) {}
  ScreenInfo Info() override {
    CONSOLE_SCREEN_BUFFER_INFO b;
    ScreenInfo in;
    if (!GetConsoleScreenBufferInfo(handle(), &b)) return in;
    in.width = b.dwSize.X;
    in.height = b.dwSize.Y;
    in.cursorX = b.dwCursorPosition.X;
    in.cursorY = b.dwCursorPosition.Y;
    in.windowTop = b.srWindow.Top;
    in.windowBottom = b.srWindow.Bottom;
    in.attributes = b.wAttributes;
    return in;
  }
  void Text(std::string_view utf8) override { writeConsole(handle(), utf8); }
  void SetCursor(int x, int y) override {
    SetConsoleCursorPosition(handle(), COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
  }
  void Fill(int x, int y, int count, uint16_t attributes) override {
    if (count <= 0) return;
    COORD at{static_cast<SHORT>(x), static_cast<SHORT>(y)};
    DWORD done = 0;
    FillConsoleOutputCharacterW(handle(), L' ', static_cast<DWORD>(count), at, &done);
    FillConsoleOutputAttribute(handle(), attributes, static_cast<DWORD>(count), at, &done);
  }
  void SetAttributes(uint16_t attributes) override { SetConsoleTextAttribute(handle(), attributes); }

 private:
  HANDLE handle() const { return GetStdHandle(which_); }
  DWORD which_;
};

// At the console the text goes through WriteConsoleW: as it is where the console has virtual-
// terminal processing, through the translation of its sequences where the console refused it.
// Redirected it is written as the bytes it is, line feeds unchanged.
class ConsoleWriter : public stream::Writer {
 public:
  explicit ConsoleWriter(DWORD which) : which_(which), legacy_(which) {}

  // The console refused virtual-terminal processing.
  void UseTranslation() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!translator_) translator_.emplace(legacy_);
  }

  error::Error Write(std::string_view data) override {
    std::lock_guard<std::mutex> lock(mu_);
    HANDLE h = GetStdHandle(which_);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return {};
    if (!isConsole(h)) {
      while (!data.empty()) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 30));
        if (!::WriteFile(h, data.data(), chunk, &n, nullptr) || n == 0) break;
        data.remove_prefix(n);
      }
      return {};
    }
    // A character split between two writes waits for its remaining bytes.
    std::string text = carry_ + std::string(data);
    carry_.clear();
    size_t cut = completePrefix(text);
    carry_ = text.substr(cut);
    text.resize(cut);
    if (translator_) {
      translator_->Write(text);
    } else {
      writeConsole(h, text);
    }
    return {};
  }

 private:
  // The length of text without an unfinished UTF-8 sequence at its end.
  static size_t completePrefix(const std::string& text) {
    const size_t n = text.size();
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
      auto b = static_cast<unsigned char>(text[n - back]);
      if (unicode::IsContinuation(b)) continue;
      // A byte that starts no sequence waits for nothing.
      return unicode::SequenceLength(b) > back ? n - back : n;
    }
    return n;
  }

  DWORD which_;
  std::mutex mu_;
  std::string carry_;
  WindowsLegacyConsole legacy_;
  std::optional<AnsiTranslator> translator_;
};

// False when standard output or error is a console that refuses virtual-terminal processing.
bool enableVirtualTerminal(DWORD which) {
  HANDLE h = GetStdHandle(which);
  DWORD mode;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return true;
  if (SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return true;
  // Without processed output the legacy console would show line feeds as characters.
  SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT);
  return false;
}

ConsoleWriter& outputWriter() {
  static ConsoleWriter w(STD_OUTPUT_HANDLE);
  return w;
}

ConsoleWriter& errorWriter() {
  static ConsoleWriter w(STD_ERROR_HANDLE);
  return w;
}

std::mutex g_scopeMu;
DWORD g_savedInputMode = 0;
bool g_inputModeSaved = false;

}  // namespace

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    saveConsole();
    std::atexit(restoreConsole);
    SetConsoleCtrlHandler(onCtrl, TRUE);
    SetConsoleOutputCP(CP_UTF8);
    if (!enableVirtualTerminal(STD_OUTPUT_HANDLE)) outputWriter().UseTranslation();
    if (!enableVirtualTerminal(STD_ERROR_HANDLE)) errorWriter().UseTranslation();
    // The C runtime's own streams write line feeds as they are, never CRLF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
  });
}

stream::Reader& Input() {
  static KeyReader r;
  return r;
}

stream::Reader& StdinBytes() {
  static PipeReader r;
  return r;
}

stream::Writer& Output() { return outputWriter(); }

stream::Writer& ErrorOutput() { return errorWriter(); }

int OutputWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

int OutputBufferWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return info.dwSize.X;
}

bool StdinIsConsole() { return isConsole(GetStdHandle(STD_INPUT_HANDLE)); }

PromptScope::PromptScope() {
  std::lock_guard<std::mutex> lock(g_scopeMu);
  if (g_promptDepth++ != 0) return;
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (isConsole(h) && GetConsoleMode(h, &mode)) {
    g_savedInputMode = mode;
    g_inputModeSaved = true;
    // Ctrl+C arrives as a key record (byte 3) instead of an interruption.
    SetConsoleMode(h, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  }
}

PromptScope::~PromptScope() {
  std::lock_guard<std::mutex> lock(g_scopeMu);
  if (--g_promptDepth != 0) return;
  if (g_inputModeSaved) {
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_savedInputMode);
    g_inputModeSaved = false;
  }
}

}  // namespace platform::console
