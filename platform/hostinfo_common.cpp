#include "platform/hostinfo.h"

#include "strfmt/strfmt.h"

namespace platform::hostinfo {

std::string WindowsPlatformName(const std::string& productName, const std::string* csdVersion) {
  std::string name = productName;
  if (name.rfind("Microsoft", 0) != 0) name = "Microsoft " + name;
  if (csdVersion != nullptr) name += " " + *csdVersion;
  return name;
}

std::string WindowsProductType(unsigned productType) {
  switch (productType) {
    case 1:
      return "Standalone Workstation";
    case 2:
      return "Server (Domain Controller)";
    case 3:
      return "Server";
    default:
      return "";
  }
}

std::string WindowsVersion(unsigned major, unsigned minor, unsigned build) {
  return strfmt::Sprintf("%u.%u.%u Build %u", major, minor, build, build);
}

}  // namespace platform::hostinfo
