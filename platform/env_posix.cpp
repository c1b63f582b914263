#include <cstdlib>
#include <cstring>

#include "platform/env.h"

extern char** environ;

namespace platform {

std::optional<std::string> LookupEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string Getenv(const std::string& name) { return LookupEnv(name).value_or(""); }

std::vector<std::string> EnvironmentWith(const EnvChanges& changes) {
  auto named = [](const char* entry, const std::string& name) {
    return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
  };
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    bool changed = false;
    for (const auto& [name, value] : changes) changed = changed || named(*e, name);
    if (!changed) out.emplace_back(*e);
  }
  for (const auto& [name, value] : changes) {
    if (value) out.push_back(name + "=" + *value);
  }
  return out;
}

}  // namespace platform
