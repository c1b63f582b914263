// Path rules as plain string functions. Both rule sets are always available; the unqualified
// names pick the set of the platform the program is built for.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace filepath {

namespace windows {
inline constexpr char kSeparator = '\\';
bool IsSeparator(char c);
// Length of the leading volume name: "C:", "\\host\share", "\\?\C:", "\\.\dev", or 0.
size_t VolumeNameLen(std::string_view path);
std::string VolumeName(std::string_view path);
bool IsAbs(std::string_view path);
std::string Clean(std::string_view path);
std::string Join(const std::vector<std::string>& elems);
std::string Base(std::string_view path);
std::string Dir(std::string_view path);
std::string FromSlash(std::string_view path);
}  // namespace windows

namespace posix {
inline constexpr char kSeparator = '/';
bool IsSeparator(char c);
size_t VolumeNameLen(std::string_view path);
std::string VolumeName(std::string_view path);
bool IsAbs(std::string_view path);
std::string Clean(std::string_view path);
std::string Join(const std::vector<std::string>& elems);
std::string Base(std::string_view path);
std::string Dir(std::string_view path);
std::string FromSlash(std::string_view path);
}  // namespace posix

#ifdef _WIN32
namespace native = windows;
#else
namespace native = posix;
#endif

inline constexpr char kSeparator = native::kSeparator;
inline bool IsSeparator(char c) { return native::IsSeparator(c); }
inline std::string VolumeName(std::string_view p) { return native::VolumeName(p); }
inline bool IsAbs(std::string_view p) { return native::IsAbs(p); }
inline std::string Clean(std::string_view p) { return native::Clean(p); }
inline std::string Join(const std::vector<std::string>& e) { return native::Join(e); }
template <typename... S>
std::string Join(const S&... parts) {
  return native::Join(std::vector<std::string>{std::string(parts)...});
}
inline std::string Base(std::string_view p) { return native::Base(p); }
inline std::string Dir(std::string_view p) { return native::Dir(p); }
inline std::string FromSlash(std::string_view p) { return native::FromSlash(p); }

}  // namespace filepath
