#include "plaudin/header.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "log/log.h"
#include "tmpl/tmpl.h"

namespace plaudin {

namespace {

// Seventeen art lines of 33 columns, then two blanks and the text column.
const std::string kHeader =
    "\n"
    "+-------------------------------+\n"
    "|                               |\n"
    "|   ########     #########      |\n"
    "|   ##     ##    ##      ##     |  Welcome to zendrel installer {{.Version}}\n"
    "|   ##     ##    ##      ##     |\n"
    "|   ########     #########      |  OS:       {{.OS}}\n"
    "|   ##     ##    ##   ##        |  Kernel:   {{.Kernel}}\n"
    "|   ##     ##    ##    ##       |  Platform: {{.Platform}}\n"
    "|   ########     ##     ##      |  CPU:      {{.CPUModelName}} \n"
    "|                               |  Memory:   {{.MemAvailable}}/{{.MemTotal}} MiB\n"
    "|      B R E N N I C K          |\n"
    "|   .........................   |  Brennick, Inc.\n"
    "|    z e n d r e l   a g e n t  |\n"
    "|                               |\n"
    "|                               |\n"
    "|                               |\n"
    "+-------------------------------+\n";

constexpr auto kProcessorLimit = std::chrono::seconds(3);

std::optional<tmpl::Template> g_header;
std::mutex g_factsMu;
std::function<HostFacts()> g_facts;

HostFacts queryFacts() {
  {
    std::lock_guard<std::mutex> lock(g_factsMu);
    if (g_facts) return g_facts();
  }
  HostFacts f;
  f.host = platform::hostinfo::QueryHost();
  f.processors = platform::hostinfo::QueryProcessors(kProcessorLimit);
  f.memory = platform::hostinfo::QueryMemory();
  return f;
}

}  // namespace

error::Error parseHeader() {
  auto t = tmpl::Template::Parse("header", kHeader);
  if (!t) return t.error();
  g_header = std::move(*t);
  return {};
}

headerInfo makeHeaderInfo(const std::string& version, const HostFacts& facts) {
  headerInfo h;
  h.Version = version;
  h.OS = facts.host.os;
  h.Kernel = facts.host.kernelVersion;
  h.Platform = facts.host.platform + " " + facts.host.family + " " + facts.host.platformVersion;
  h.CPUModelName = facts.processors.empty() ? "---" : facts.processors.front();
  // A failed memory query shows 0/0 MiB.
  h.MemAvailable = facts.memory.available >> 20;
  h.MemTotal = facts.memory.total >> 20;
  return h;
}

error::Error fprintHeader(stream::Writer& w, const std::string& version) {
  if (!g_header) {
    if (error::Error e = parseHeader()) return e;
  }
  headerInfo h = makeHeaderInfo(version, queryFacts());
  tmpl::Fields data = {
      {"Version", h.Version},
      {"OS", h.OS},
      {"Kernel", h.Kernel},
      {"Platform", h.Platform},
      {"CPUModelName", h.CPUModelName},
      {"MemAvailable", std::to_string(h.MemAvailable)},
      {"MemTotal", std::to_string(h.MemTotal)},
  };
  return g_header->Execute(w, data);
}

std::string sprintHeader(const std::string& version) {
  stream::StringWriter buf;
  // Only a fault of the built-in template fails here; the run goes on with what was rendered.
  if (error::Error e = fprintHeader(buf, version)) LOGF("warn: failed to render the banner: %s\n", e.Text().c_str());
  return buf.str();
}

void SetHostFactsForTesting(std::function<HostFacts()> query) {
  std::lock_guard<std::mutex> lock(g_factsMu);
  g_facts = std::move(query);
}

}  // namespace plaudin
