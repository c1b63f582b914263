/*
 * Routes access-list, folder-creation and trust requests to a replacement set by a test or, when
 * none is set, to the platform's own calls in impl. The setters and the readers share one mutex,
 * and an empty function brings the real call back.
 */
#include <mutex>

#include "platform/security.h"
#include "platform/security_impl.h"

namespace platform {

namespace {

std::mutex g_mu;
AccessListCall g_set;
CreateFolderCall g_create;
TrustQuery g_judge;

// Returns a copy, so the hook runs after g_mu is released: it may call a setter without deadlock,
// and replacing it meanwhile does not destroy the running function.
template <typename T>
T current(const T& hook) {
  std::lock_guard<std::mutex> lock(g_mu);
  return hook;
}

}  // namespace

// Meant for a result that is not safe(); otherwise `who` is empty and the text names nobody.
std::string Distrust::Text(const std::string& path) const {
  if (right == "ownership") return path + " is owned by " + who;
  return who + " has " + right + " on " + path;
}

void SetAccessListCallForTesting(AccessListCall call) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_set = std::move(call);
}

void SetCreateFolderCallForTesting(CreateFolderCall call) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_create = std::move(call);
}

void SetTrustQueryForTesting(TrustQuery query) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_judge = std::move(query);
}

error::Error SetAccessList(const std::string& path, const std::string& sddl, bool protect) {
  AccessListCall call = current(g_set);
  return call ? call(path, sddl, protect) : impl::SetAccessList(path, sddl, protect);
}

error::Error CreateFolder(const std::string& path, const std::string& sddl) {
  CreateFolderCall call = current(g_create);
  return call ? call(path, sddl) : impl::CreateFolder(path, sddl);
}

error::Result<Distrust> JudgePath(const std::string& path, TrustUse use) {
  TrustQuery query = current(g_judge);
  return query ? query(path, use) : impl::JudgePath(path, use);
}

}  // namespace platform
