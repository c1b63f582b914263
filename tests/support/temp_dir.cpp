/*
 * Gives tests a scratch folder and temporary environment changes, both undone by destructors, so
 * cleanup also happens when a test returns early.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "filepath/filepath.h"
#include "platform/env.h"
#include "platform/files.h"
#include "support/env.h"
#include "support/files.h"

namespace testsupport {

TempDir::TempDir() {
  auto d = MakeTempDir("zendrel_test_");
  if (!d) throw std::runtime_error(d.error().Text());
  path_ = *d;
}

TempDir::~TempDir() { error::Ignore(platform::RemoveAll(path_)); }

std::string TempDir::Sub(const std::string& rel) const { return filepath::Join(path_, rel); }

// ASSERT_FALSE needs a void function and leaves only this one; the calling test runs on after a
// failure.
void TempDir::Write(const std::string& rel, const std::string& data) const {
  std::string p = Sub(rel);
  ASSERT_FALSE(platform::MkdirAll(filepath::Dir(p))) << p;
  ASSERT_FALSE(platform::WriteFile(p, data)) << p;
}

// A file that cannot be read gives the same empty string as an empty file.
std::string TempDir::Read(const std::string& rel) const {
  auto r = platform::ReadFile(Sub(rel));
  return r ? *r : std::string();
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  auto old = platform::LookupEnv(name_);
  // Kept apart from the value so that an unset variable is not restored as an empty one.
  had_ = old.has_value();
  if (had_) old_ = *old;
  if (value) Setenv(name_, value);
  else Unsetenv(name_);
}

ScopedEnv::~ScopedEnv() {
  if (had_) Setenv(name_, old_);
  else Unsetenv(name_);
}

}  // namespace testsupport
