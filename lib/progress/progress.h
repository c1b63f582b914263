// A one-line console progress bar for a count of bytes: "\r", the prefix, the counters, a
// "[=>-]" bar that fills the rest of the width, the percentage and the time left (the elapsed
// time once finished). A refresher thread redraws it every 200 ms.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "stream/stream.h"

namespace progress {

// What one draw shows. Times are in seconds.
struct Frame {
  std::string prefix;
  int64_t count = 0;
  int64_t total = 0;
  bool finished = false;
  double sinceStart = 0;         // shown once finished
  double startToLastChange = 0;  // with sinceLastChange, the basis of the time left
  double sinceLastChange = 0;
};

// The line of a draw without its leading carriage return. A width of 0 leaves out the bar and
// the padding.
std::string Line(const Frame& f, int width);
// "%d B", or "%.02f KiB" (MiB, GiB, TiB) in powers of 1024.
std::string Bytes(int64_t n);
// "01m05s", "2h03m00s", "1d00h00m01s"-style with days and hours only when there are any.
std::string TimeLeft(int64_t seconds);
// "0s", "42s", "1m5s", "1h0m3s".
std::string Elapsed(int64_t seconds);

class Bar {
 public:
  // `width` is the length of a drawn line, 0 when the output is no console.
  Bar(int64_t total, stream::Writer& out, int width);
  ~Bar();
  Bar(const Bar&) = delete;
  Bar& operator=(const Bar&) = delete;

  void SetPrefix(std::string prefix);
  // Draws the first line and starts the refresher.
  void Start();
  // Safe from any thread.
  void Add(int64_t n) { count_.fetch_add(n, std::memory_order_relaxed); }
  int64_t Count() const { return count_.load(std::memory_order_relaxed); }
  // Stops the refresher, draws the last line and ends it with a line break. Idempotent.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  void draw(bool last);  // with mu_ held

  const int64_t total_;
  stream::Writer& out_;
  const int width_;
  std::string prefix_;
  std::atomic<int64_t> count_{0};

  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false;
  bool stop_ = false;
  bool finished_ = false;
  int64_t lastCount_ = 0;
  Clock::time_point start_, lastChange_;
  std::thread refresher_;
};

// Passes the bytes of a reader on and adds the count of every read to a bar.
class CountingReader : public stream::Reader {
 public:
  CountingReader(stream::Reader& src, Bar& bar) : src_(src), bar_(bar) {}
  error::Result<size_t> Read(char* buf, size_t n) override;

 private:
  stream::Reader& src_;
  Bar& bar_;
};

}  // namespace progress
