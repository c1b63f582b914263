#include "progress/progress.h"

#include <cmath>

#include "strfmt/strfmt.h"

namespace progress {

std::string Bytes(int64_t n) {
  const double v = static_cast<double>(n);
  if (n >= (int64_t{1} << 40)) return strfmt::Sprintf("%.02f TiB", v / static_cast<double>(int64_t{1} << 40));
  if (n >= (int64_t{1} << 30)) return strfmt::Sprintf("%.02f GiB", v / static_cast<double>(int64_t{1} << 30));
  if (n >= (int64_t{1} << 20)) return strfmt::Sprintf("%.02f MiB", v / static_cast<double>(int64_t{1} << 20));
  if (n >= 1024) return strfmt::Sprintf("%.02f KiB", v / 1024.0);
  return strfmt::Sprintf("%d B", static_cast<int>(n));
}

std::string TimeLeft(int64_t s) {
  std::string out;
  if (s > 24 * 3600) {
    out += strfmt::Sprintf("%dd", static_cast<int>(s / (24 * 3600)));
    s %= 24 * 3600;
  }
  if (s > 3600) {
    out += strfmt::Sprintf("%dh", static_cast<int>(s / 3600));
    s %= 3600;
  }
  out += strfmt::Sprintf("%02dm%02ds", static_cast<int>(s / 60), static_cast<int>(s % 60));
  return out;
}

std::string Elapsed(int64_t s) {
  if (s < 60) return strfmt::Sprintf("%ds", static_cast<int>(s));
  if (s < 3600) return strfmt::Sprintf("%dm%ds", static_cast<int>(s / 60), static_cast<int>(s % 60));
  return strfmt::Sprintf("%lldh%dm%ds", static_cast<long long>(s / 3600), static_cast<int>(s % 3600 / 60),
                         static_cast<int>(s % 60));
}

std::string Line(const Frame& f, int width) {
  const double ratio = f.total > 0 ? static_cast<double>(f.count) / static_cast<double>(f.total) : 0;
  const std::string counters = " " + Bytes(f.count) + " / " + Bytes(f.total) + " ";
  const double percentage = f.total > 0 ? static_cast<double>(f.count) * 100 / static_cast<double>(f.total) : 0;
  const std::string percent = strfmt::Sprintf(" %6.02f%%", percentage);
  std::string box;
  if (f.finished) {
    box = " " + Elapsed(static_cast<int64_t>(f.sinceStart));
  } else if (f.count > 0) {
    const double left = static_cast<double>(f.total - f.count) * (f.startToLastChange / static_cast<double>(f.count)) -
                        f.sinceLastChange;
    const int64_t secs = static_cast<int64_t>(left);
    if (secs > 0) box = " " + TimeLeft(secs);
  }
  const int others = static_cast<int>(f.prefix.size() + counters.size() + percent.size() + box.size()) + 2;
  const int cells = width - others;
  std::string bar;
  if (cells >= 1) {
    int64_t filled = static_cast<int64_t>(std::ceil(ratio * cells));
    if (filled > cells) filled = cells;
    if (filled < 0) filled = 0;
    bar = "[";
    if (filled == cells) {
      bar.append(static_cast<size_t>(cells), '=');
    } else if (filled > 0) {
      bar.append(static_cast<size_t>(filled - 1), '=');
      bar += '>';
      bar.append(static_cast<size_t>(cells - filled), '-');
    } else {
      bar.append(static_cast<size_t>(cells), '-');
    }
    bar += "]";
  }
  std::string line = f.prefix + counters + bar + percent + box;
  if (static_cast<int>(line.size()) < width) line.append(static_cast<size_t>(width) - line.size(), ' ');
  return line;
}

Bar::Bar(int64_t total, stream::Writer& out, int width) : total_(total), out_(out), width_(width) {}

Bar::~Bar() { Finish(); }

void Bar::SetPrefix(std::string prefix) {
  std::lock_guard<std::mutex> lock(mu_);
  prefix_ = std::move(prefix);
}

void Bar::Start() {
  std::lock_guard<std::mutex> lock(mu_);
  if (started_) return;
  started_ = true;
  start_ = lastChange_ = Clock::now();
  lastCount_ = Count();
  draw(false);
  refresher_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stop_) {
      if (cv_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) break;
      draw(false);
    }
  });
}

void Bar::Finish() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!started_ || finished_) return;
    stop_ = true;
  }
  cv_.notify_all();
  if (refresher_.joinable()) refresher_.join();
  std::lock_guard<std::mutex> lock(mu_);
  draw(true);
  error::Ignore(out_.Write("\n"));
  finished_ = true;
}

void Bar::draw(bool last) {
  if (finished_) return;
  const Clock::time_point now = Clock::now();
  const int64_t c = Count();
  if (c != lastCount_) {
    lastChange_ = now;
    lastCount_ = c;
  }
  using Seconds = std::chrono::duration<double>;
  Frame f;
  f.prefix = prefix_;
  f.count = c;
  f.total = total_;
  f.finished = last;
  f.sinceStart = Seconds(now - start_).count();
  f.startToLastChange = Seconds(lastChange_ - start_).count();
  f.sinceLastChange = Seconds(now - lastChange_).count();
  error::Ignore(out_.Write("\r" + Line(f, width_)));
}

error::Result<size_t> CountingReader::Read(char* buf, size_t n) {
  auto got = src_.Read(buf, n);
  if (got) bar_.Add(static_cast<int64_t>(*got));
  return got;
}

}  // namespace progress
