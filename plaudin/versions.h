// The versions of what the installer carries, read from the embedded versions file.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace plaudin {

struct versions {
  std::string Release;          // "@release"
  std::string Zendrel;          // "zendrel"
  std::string WendrixNetworks;  // "wendrix-networks"
  std::string Gorvane;          // "gorvane"

  // The five-line listing, each line ended by a line feed; the last is the installer's version.
  std::string String() const;
};

extern versions releaseVersions;

// Decodes a versions file into v: members of the four keys (exact, else without regard to
// letter case; the last one wins; null changes nothing) over whatever v holds. The failure's
// text is the decoder's.
error::Error decodeVersions(std::string_view text, versions& v);

// Opens, reads and decodes the asset at settings.Statics.VersionsPath into releaseVersions.
// The failure's text is the whole fatal message ("Failed to open PATH: cause" and so on).
error::Error loadVersions();

}  // namespace plaudin
