#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/console_keys.h"
#include "platform/windows/wide.h"

namespace platform::console {

namespace {

LONG g_promptDepth = 0;

BOOL WINAPI onCtrl(DWORD type) {
  // Ctrl+C reaches here only while processed input is on, that is outside a prompt.
  if (type == CTRL_BREAK_EVENT || type == CTRL_C_EVENT) TerminateProcess(GetCurrentProcess(), 2);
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
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 20));
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, want, &got, nullptr)) {
      // The writer's end closed: the end of the input, not a failure.
      if (GetLastError() == ERROR_BROKEN_PIPE) return size_t{0};
      return error::Fail(error::Error::New("read standard input: failed"));
    }
    return static_cast<size_t>(got);
  }
};

// At the console the text goes through WriteConsoleW (virtual-terminal sequences on where the
// console has them); redirected it is written as the bytes it is, line feeds unchanged.
class ConsoleWriter : public stream::Writer {
 public:
  explicit ConsoleWriter(DWORD which) : which_(which) {}

  error::Error Write(std::string_view data) override {
    std::lock_guard<std::mutex> lock(mu_);
    HANDLE h = GetStdHandle(which_);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return {};
    if (!isConsole(h)) {
      while (!data.empty()) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 30));
        if (!WriteFile(h, data.data(), chunk, &n, nullptr) || n == 0) break;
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
    std::wstring w = Widen(text);
    const wchar_t* p = w.data();
    size_t left = w.size();
    while (left > 0) {
      DWORD n = 0;
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 8192));
      if (!WriteConsoleW(h, p, chunk, &n, nullptr) || n == 0) break;
      p += n;
      left -= n;
    }
    return {};
  }

 private:
  // The length of text without an unfinished UTF-8 sequence at its end.
  static size_t completePrefix(const std::string& text) {
    size_t n = text.size();
    size_t i = n;
    size_t back = 0;
    while (i > 0 && back < 4) {
      auto b = static_cast<unsigned char>(text[i - 1]);
      if ((b & 0xC0) != 0x80) {
        size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return (n - (i - 1) < need && b >= 0xC0) ? i - 1 : n;
      }
      --i;
      ++back;
    }
    return n;
  }

  DWORD which_;
  std::mutex mu_;
  std::string carry_;
};

void enableVirtualTerminal(DWORD which) {
  HANDLE h = GetStdHandle(which);
  DWORD mode;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return;
  SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::mutex g_scopeMu;
DWORD g_savedInputMode = 0;
bool g_inputModeSaved = false;

}  // namespace

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetConsoleCtrlHandler(onCtrl, TRUE);
    SetConsoleOutputCP(CP_UTF8);
    enableVirtualTerminal(STD_OUTPUT_HANDLE);
    enableVirtualTerminal(STD_ERROR_HANDLE);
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

stream::Writer& Output() {
  static ConsoleWriter w(STD_OUTPUT_HANDLE);
  return w;
}

stream::Writer& ErrorOutput() {
  static ConsoleWriter w(STD_ERROR_HANDLE);
  return w;
}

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
