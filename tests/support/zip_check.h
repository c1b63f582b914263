// Reading back archives in tests: a strict parser of our own that checks every record against
// every other, and (natively) the verdict of the usual outside readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport::zipcheck {

struct Entry {
  std::string name;
  uint16_t madeBy = 0;
  uint16_t needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  uint32_t external = 0;
  uint64_t offset = 0;
  std::optional<uint32_t> localTime;    // extended timestamp of the local header
  std::optional<uint32_t> centralTime;  // and of the central one
  bool localZip64 = false;
  bool centralZip64 = false;
  bool descriptor = false;
  std::string content;  // left empty when the archive is read with keepContent false
};

struct Archive {
  std::vector<Entry> entries;
  bool zip64End = false;
};

// Parses and checks the archive: end records, central and local headers agree, each file's
// data inflates to its sizes and CRC, descriptors hold the same values, nothing is left over.
// Returns the failure text in *err.
std::optional<Archive> Read(const std::string& path, std::string* err, bool keepContent = true);

// The names in order.
std::vector<std::string> Names(const Archive& a);

// The outside readers run natively only; a missing one fails the check there.
#ifdef _WIN32
inline constexpr bool kOutsideReaders = false;
#else
inline constexpr bool kOutsideReaders = true;
#endif
// Runs unzip -t, zipinfo -v, 7z t, bsdtar -tf and Python's testzip(); "" when all accept the
// archive, otherwise which one refused it and its output.
std::string CheckWithOutsideReaders(const std::string& path);
// zipinfo -v's full report.
std::string ZipinfoVerbose(const std::string& path);
// One line per entry from Python's zipfile:
// "name create_system create_version extract_version flag_bits compress_type external_attr(hex)
//  Y-M-D-h-m-s"
std::string PythonFields(const std::string& path);

// Read with the strict parser and, natively, the outside readers; failures are test failures,
// and an unreadable archive reads as empty.
Archive ReadBack(const std::string& path);

}  // namespace testsupport::zipcheck
