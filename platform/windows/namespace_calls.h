// The seam of the run lock's private namespace, for tests of the calls that Wine 8 lacks.
// Handles, SIDs and security attributes are the system's, passed as void*.
#pragma once

#include <functional>
#include <string>

namespace platform {

// What CreateBoundaryDescriptorW, AddSIDToBoundaryDescriptor, DeleteBoundaryDescriptor,
// CreatePrivateNamespaceW, OpenPrivateNamespaceW, ClosePrivateNamespace and CreateMutexW do for
// the lock; each failure leaves its code for GetLastError.
struct NamespaceCalls {
  std::function<void*(const std::wstring& name)> createBoundary;
  std::function<bool(void** boundary, void* sid)> addSid;
  std::function<void(void* boundary)> deleteBoundary;
  std::function<void*(void* attributes, void* boundary, const std::wstring& alias)> createNamespace;
  std::function<void*(void* boundary, const std::wstring& alias)> openNamespace;
  std::function<void(void* ns)> closeNamespace;
  std::function<void*(void* attributes, const std::wstring& name)> createMutex;
};

// Replaces the calls (nullptr restores the system's, or the Global name where it has none).
void SetNamespaceCallsForTesting(const NamespaceCalls* calls);

}  // namespace platform
