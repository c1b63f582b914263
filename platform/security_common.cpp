#include <mutex>

#include "platform/security.h"
#include "platform/security_impl.h"

namespace platform {

namespace {

std::mutex g_mu;
AccessListCall g_set;
OwnerQuery g_owner;

}  // namespace

void SetAccessListCallForTesting(AccessListCall call) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_set = std::move(call);
}

void SetOwnerQueryForTesting(OwnerQuery query) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_owner = std::move(query);
}

error::Error SetAccessList(const std::string& path, const std::string& sddl, bool protect) {
  AccessListCall call;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    call = g_set;
  }
  return call ? call(path, sddl, protect) : impl::SetAccessList(path, sddl, protect);
}

error::Result<FileOwner> Owner(const std::string& path) {
  OwnerQuery query;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    query = g_owner;
  }
  return query ? query(path) : impl::Owner(path);
}

}  // namespace platform
