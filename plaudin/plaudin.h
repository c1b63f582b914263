// The installer object: one run of the installation, from the banner to the thanks line.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "stream/stream.h"
#include "strfmt/strfmt.h"

namespace plaudin {

// The product's connection settings; an empty text means no value is known yet.
struct Config {
  std::string Host;
  std::string Token;
  std::string Port;
  std::string Protocol;
};

// The port and the protocol of a run that neither is given nor can read from the product.
inline constexpr const char* kDefaultPort = "443";
inline constexpr const char* kDefaultProtocol = "wss";

// What the entry hands to New. Config is shared with the installer object, never copied.
struct Options {
  plaudin::Config* Config = nullptr;
  std::string Prefix;
  bool Batch = false;
  bool Force = false;
  bool NoBackup = false;
  bool SkipConfig = false;
  bool SkipService = false;
  stream::Reader* Reader = nullptr;
  stream::Writer* Writer = nullptr;
  stream::Writer* ErrorWriter = nullptr;
};

class Plaudin {
 public:
  // An empty Prefix takes the build's default installation directory, tilde expanded.
  static std::unique_ptr<Plaudin> New(const Options& opts);

  // Runs the whole sequence; success, or the failure that ended the run.
  error::Error Install();

  // Output through the installer writer (the console mirrored into the log).
  void Print(std::string_view text);
  void Println(std::string_view text = "");
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // The stages, in the order Install runs them. Public so that each can be tested alone.
  error::Error validateOptions();
  void displayPrefix();
  error::Error confirmPrefix();
  void updateOptions();
  void initOptions();
  void displayOptions();
  error::Error confirmOptions();
  error::Error backupZendrel();
  error::Error installZendrel();
  void applyConfig();
  void installService();
  error::Error createUninstaller();
  error::Error createShortcuts();

  // For tests and the stages.
  const std::string& prefix() const { return prefix_; }
  Config& config() { return *config_; }

 private:
  Plaudin() = default;

  Config* config_ = nullptr;
  std::string prefix_;
  bool batch_ = false;
  bool force_ = false;
  bool noBackup_ = false;
  bool skipConfig_ = false;
  bool skipService_ = false;
  stream::Reader* reader_ = nullptr;
  stream::Writer* writer_ = nullptr;
  stream::Writer* errorWriter_ = nullptr;
  // Settings shown with their defaults because the installed product's values could not be
  // read: writing them would replace what the product holds.
  std::vector<std::string> unread_;
};

}  // namespace plaudin
