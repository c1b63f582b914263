/*
 * Works on the text of paths alone, without asking the file system, under two rule sets. Both
 * cleaners hand the part behind the volume name to one shared routine that writes the result in a
 * single pass, and the joins concatenate first and clean afterwards. Under the Windows rules the
 * length of the volume name decides where the part that may be cleaned begins; under the POSIX
 * rules it is zero.
 */
#include "filepath/filepath.h"

namespace filepath {

namespace {

// The lexical cleaning shared by both rule sets: the rest of the path after its volume name.
std::string cleanRest(std::string_view vol, std::string_view path, bool (*sep)(char), char sepc) {
  const bool rooted = !path.empty() && sep(path[0]);
  const size_t n = path.size();
  std::string out;
  size_t r = 0;
  size_t dotdot = 0;  // out position that ".." may not back up past
  // The root separator sits at out[0] and dotdot = 1 protects it, so "/../a" gives "/a".
  if (rooted) {
    out.push_back(sepc);
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    // Separators are only skipped here. The one between two elements is written when the next
    // element begins, so doubled and trailing ones vanish.
    if (sep(path[r])) {
      r++;
    } else if (path[r] == '.' && (r + 1 == n || sep(path[r + 1]))) {
      r++;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || sep(path[r + 2]))) {
      r += 2;
      // Backs up to the separator in front of the last element: with "a/b" in out, w stops at 1
      // and "a" remains.
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && !sep(out[w])) w--;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(sepc);
        out += "..";
        // A ".." that was kept becomes the new floor, so the next one is appended instead of
        // removing it: "a/../../.." gives "../..".
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(sepc);
      for (; r < n && !sep(path[r]); r++) out.push_back(path[r]);
    }
  }
  if (out.empty()) out = ".";
  return std::string(vol) + out;
}

// Empty elements are left out, so "", "a" and "b" give "a/b" and not a rooted path. If all are
// empty the result is empty, not ".".
template <typename Rules>
std::string joinWith(const std::vector<std::string>& elems) {
  for (size_t i = 0; i < elems.size(); i++) {
    if (elems[i].empty()) continue;
    std::string joined;
    for (size_t j = i; j < elems.size(); j++) {
      if (elems[j].empty()) continue;
      if (!joined.empty()) joined.push_back('/');
      joined += elems[j];
    }
    return Rules::Clean(joined);
  }
  return "";
}

}  // namespace

// ---- Windows rules ----------------------------------------------------------------------------

namespace windows {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The length counts characters of the path as given, with either slash, so callers can cut with
// it: "C:\x" gives 2, "\\host\share\x" 12 and "\\?\C:\x" 6.
size_t VolumeNameLen(std::string_view path) {
  if (path.size() < 2) return 0;
  const char c = path[0];
  if (path[1] == ':' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 2;
  if (!IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  // Device paths \\.\X and \\?\X: the volume is the prefix and the next element; \\?\UNC\h\s
  // continues like a UNC path.
  if (path.size() >= 3 && (path[2] == '.' || path[2] == '?') &&
      (path.size() == 3 || IsSeparator(path[3]))) {
    if (path.size() == 3) return 3;
    size_t i = 4;
    size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) i++;
    std::string_view elem = path.substr(start, i - start);
    if (elem.size() == 3 && (elem[0] == 'U' || elem[0] == 'u') && (elem[1] == 'N' || elem[1] == 'n') &&
        (elem[2] == 'C' || elem[2] == 'c')) {
      // \\?\UNC\host\share
      size_t j = i;
      // Takes up to two more elements, host and share, stepping over the separator before each. A
      // path that ends sooner is volume as a whole.
      for (int part = 0; part < 2 && j < path.size(); part++) {
        j++;
        while (j < path.size() && !IsSeparator(path[j])) j++;
      }
      return j;
    }
    return i;
  }
  // UNC: \\host\share
  size_t i = 2;
  // A third separator where the host should be makes this an ordinary rooted path without a
  // volume.
  if (i >= path.size() || IsSeparator(path[i])) return 0;
  while (i < path.size() && !IsSeparator(path[i])) i++;
  if (i >= path.size()) return path.size();
  i++;
  // Without a share name the volume ends in front of the separator behind the host: "\\host\"
  // gives 6.
  if (i >= path.size() || IsSeparator(path[i])) return i - 1;
  while (i < path.size() && !IsSeparator(path[i])) i++;
  return i;
}

std::string VolumeName(std::string_view path) { return FromSlash(path.substr(0, VolumeNameLen(path))); }

bool IsAbs(std::string_view path) {
  size_t l = VolumeNameLen(path);
  if (l == 0) return false;
  if (l > 2 || (l == 2 && path[1] != ':')) return true;  // UNC and device paths
  // A drive needs a separator behind it: "C:x" is relative to the current folder of that drive.
  return path.size() > l && IsSeparator(path[l]);
}

std::string FromSlash(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string Clean(std::string_view path) {
  const size_t vl = VolumeNameLen(path);
  std::string_view vol = path.substr(0, vl);
  std::string_view rest = path.substr(vl);
  if (rest.empty()) {
    if (vl > 1 && vol[1] != ':') return FromSlash(vol);  // UNC root
    return std::string(vol) + ".";
  }
  // cleanRest writes its own separators as backslashes but copies the volume unchanged, so a
  // volume such as "//host/share" still needs converting.
  return FromSlash(cleanRest(vol, rest, IsSeparator, '\\'));
}

std::string Join(const std::vector<std::string>& elems) {
  // A bare drive is followed directly by the next element ("C:" and "\x" give "C:\x", "C:" and
  // "x" give "C:x"), and a separator at the end of one element is not doubled into a UNC prefix.
  std::string b;
  char last = 0;
  for (const std::string& e0 : elems) {
    std::string_view e = e0;
    if (b.empty()) {
    } else if (IsSeparator(last)) {
      while (!e.empty() && IsSeparator(e[0])) e.remove_prefix(1);
    } else if (last == ':') {
    } else {
      b.push_back('\\');
      // Set even if the element turns out empty, so the next one adds no second separator.
      last = '\\';
    }
    if (!e.empty()) {
      b += e;
      last = e.back();
    }
  }
  if (b.empty()) return "";
  return Clean(b);
}

// Trailing separators go first, then the volume: "C:\a\" gives "a", while "C:\" has nothing left
// and gives "\".
std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  path = path.substr(VolumeNameLen(path));
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) i--;
  path = path.substr(i);
  if (path.empty()) return "\\";
  return std::string(path);
}

std::string Dir(std::string_view path) {
  std::string vol = VolumeName(path);
  size_t i = path.size();
  while (i > vol.size() && !IsSeparator(path[i - 1])) i--;
  // The cut keeps its last separator, which Clean drops unless it is the root: "C:\a\b" gives
  // "C:\a", and "C:\a" gives "C:\".
  std::string dir = Clean(path.substr(vol.size(), i - vol.size()));
  // A UNC or device volume is its own parent and gets no dot appended.
  if (dir == "." && vol.size() > 2) return vol;
  return vol + dir;
}

}  // namespace windows

// ---- POSIX rules ------------------------------------------------------------------------------

namespace posix {

bool IsSeparator(char c) { return c == '/'; }
size_t VolumeNameLen(std::string_view) { return 0; }
std::string VolumeName(std::string_view) { return ""; }
bool IsAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }
std::string FromSlash(std::string_view path) { return std::string(path); }

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  return cleanRest("", path, IsSeparator, '/');
}

namespace {
struct Rules {
  static std::string Clean(std::string_view p) { return posix::Clean(p); }
};
}  // namespace

std::string Join(const std::vector<std::string>& elems) { return joinWith<Rules>(elems); }

// A path of separators alone loses them all and comes back as "/", while an empty one gives ".".
std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  size_t i = path.rfind('/');
  if (i != std::string_view::npos) path = path.substr(i + 1);
  if (path.empty()) return "/";
  return std::string(path);
}

// The last separator stays in the part given to Clean, so "/a" gives "/" and "a" gives ".".
std::string Dir(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && path[i - 1] != '/') i--;
  return Clean(path.substr(0, i));
}

}  // namespace posix

}  // namespace filepath
