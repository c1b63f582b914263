#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/console_keys.h"
#include "platform/files.h"

namespace platform::console {

namespace {

std::atomic<int> g_promptDepth{0};
bool g_stdinClosed = false;

// The terminal's settings as the process found them; an interruption while the key reader holds
// raw mode must not leave the user's terminal without echo.
termios g_found{};
bool g_foundSaved = false;

void restoreTerminal() {
  if (g_foundSaved) tcsetattr(STDIN_FILENO, TCSANOW, &g_found);
}

void onInterrupt(int) {
  restoreTerminal();
  _exit(2);
}

// Input flags of raw mode; output processing stays on so that a line feed still returns the
// carriage for everything else that writes to the terminal.
void makeRaw(termios& t, bool keepSignals) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  if (!keepSignals) t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// Puts the terminal into raw mode for its life, then back.
class RawMode {
 public:
  explicit RawMode(bool keepSignals) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios t = saved_;
    makeRaw(t, keepSignals);
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
  }
  ~RawMode() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

class KeyReader : public stream::Reader {
 public:
  error::Result<size_t> Read(char* buf, size_t n) override {
    if (n == 0) return size_t{0};
    if (pending_.empty()) {
      if (auto err = fill()) return error::Fail(err);
      if (pending_.empty()) return size_t{0};
    }
    size_t k = std::min(n, pending_.size());
    std::copy(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(k), buf);
    pending_.erase(0, k);
    return k;
  }

 private:
  // One key press at a terminal; plain bytes otherwise. Empty only at the end of the input.
  error::Error fill() {
    if (g_stdinClosed) return error::Error::New("standard input is closed");
    bool tty = isatty(STDIN_FILENO);
    // Inside a prompt the scope holds raw mode with Ctrl+C as a key; elsewhere Ctrl+C interrupts.
    std::unique_ptr<RawMode> raw;
    if (tty && g_promptDepth.load() == 0) raw = std::make_unique<RawMode>(true);
    for (;;) {
      char chunk[256];
      ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        return SysError("read", "/dev/stdin");
      }
      if (got == 0) return {};
      std::string bytes(chunk, static_cast<size_t>(got));
      pending_ = tty ? MapTerminalBytes(bytes) : bytes;
      if (!pending_.empty()) return {};
    }
  }

  std::string pending_;
};

class FdWriter : public stream::Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  error::Error Write(std::string_view data) override {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // the console writer reports no failure
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

 private:
  int fd_;
};

std::mutex g_termMu;
std::unique_ptr<RawMode> g_promptRaw;

}  // namespace

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A standard stream that the caller closed keeps its number taken by the null device, or the
    // next file that the run opens (its lock, its log) would become that stream.
    for (int fd = 0; fd <= 2; ++fd) {
      if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
      if (fd == 0) g_stdinClosed = true;
      int nul = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (nul >= 0 && nul != fd) {
        ::dup2(nul, fd);
        ::close(nul);
      }
    }
    g_foundSaved = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_found) == 0;
    std::atexit(restoreTerminal);
    struct sigaction sa{};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
  });
}

stream::Reader& Input() {
  static KeyReader r;
  return r;
}

// Off a terminal the key reader already delivers plain bytes.
stream::Reader& StdinBytes() { return Input(); }

stream::Writer& Output() {
  static FdWriter w(STDOUT_FILENO);
  return w;
}

stream::Writer& ErrorOutput() {
  static FdWriter w(STDERR_FILENO);
  return w;
}

int OutputWidth() {
  winsize ws{};
  if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

int OutputBufferWidth() { return OutputWidth(); }

bool StdinIsConsole() { return isatty(STDIN_FILENO); }

PromptScope::PromptScope() {
  std::lock_guard<std::mutex> lock(g_termMu);
  if (g_promptDepth.fetch_add(1) == 0) g_promptRaw = std::make_unique<RawMode>(false);
}

PromptScope::~PromptScope() {
  std::lock_guard<std::mutex> lock(g_termMu);
  if (g_promptDepth.fetch_sub(1) == 1) g_promptRaw.reset();
}

}  // namespace platform::console
