// The start-up banner: the maker's logo with the release and the host's facts beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "error/error.h"
#include "platform/hostinfo.h"
#include "stream/stream.h"

namespace plaudin {

struct headerInfo {
  std::string Version;
  std::string OS;
  std::string Kernel;
  std::string Platform;
  std::string CPUModelName;
  uint64_t MemAvailable = 0;
  uint64_t MemTotal = 0;
};

// What the three host queries answered.
struct HostFacts {
  platform::hostinfo::Host host;
  std::vector<std::string> processors;
  platform::hostinfo::Memory memory;
};

// The parse of the banner template at start-up (name "header").
error::Error parseHeader();

headerInfo makeHeaderInfo(const std::string& version, const HostFacts& facts);
// Gathers the host facts and renders the banner onto the writer.
error::Error fprintHeader(stream::Writer& w, const std::string& version);
// The banner as one text.
std::string sprintHeader(const std::string& version);

// Replaces the host queries (an empty function restores the real ones).
void SetHostFactsForTesting(std::function<HostFacts()> query);

}  // namespace plaudin
