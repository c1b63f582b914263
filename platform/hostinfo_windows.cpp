#include <windows.h>
#include <wbemidl.h>

#include "platform/hostinfo.h"
#include "platform/windows/wide.h"

namespace platform::hostinfo {

namespace {

bool readRegString(HKEY key, const wchar_t* name, std::string* out) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) != ERROR_SUCCESS) {
    return false;
  }
  buf.resize(got / sizeof(wchar_t));
  while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
  *out = Narrow(buf);
  return true;
}

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

std::vector<std::string> wmiProcessors() {
  std::vector<std::string> out;
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  bool uninit = SUCCEEDED(hr);
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* rows = nullptr;
  do {
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                         nullptr, EOAC_NONE, nullptr);
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&locator)))) {
      break;
    }
    BSTR ns = SysAllocString(L"ROOT\\CIMV2");
    hr = locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    SysFreeString(ns);
    if (FAILED(hr)) break;
    CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    BSTR lang = SysAllocString(L"WQL");
    BSTR query = SysAllocString(L"SELECT Name FROM Win32_Processor");
    hr = services->ExecQuery(lang, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &rows);
    SysFreeString(lang);
    SysFreeString(query);
    if (FAILED(hr)) break;
    for (;;) {
      IWbemClassObject* row = nullptr;
      ULONG n = 0;
      if (FAILED(rows->Next(WBEM_INFINITE, 1, &row, &n)) || n == 0) break;
      VARIANT v;
      VariantInit(&v);
      std::string name;
      if (SUCCEEDED(row->Get(L"Name", 0, &v, nullptr, nullptr)) && v.vt == VT_BSTR && v.bstrVal != nullptr) {
        name = Narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)));
      }
      VariantClear(&v);
      row->Release();
      out.push_back(std::move(name));
    }
  } while (false);
  if (rows) rows->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  if (uninit) CoUninitialize();
  return out;
}

}  // namespace

Host QueryHost() {
  Host h;
  h.os = "windows";
  HKEY key;
  std::string product;
  bool haveProduct = false;
  std::string csd;
  bool haveCsd = false;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    haveProduct = readRegString(key, L"ProductName", &product);
    haveCsd = readRegString(key, L"CSDVersion", &csd);
    RegCloseKey(key);
  }
  OSVERSIONINFOEXW vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  bool haveVersion = false;
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    haveVersion = fn != nullptr && fn(&vi) == 0;
  }
  // Any of the three missing leaves all three empty.
  if (!haveProduct || !haveVersion) return h;
  h.platform = WindowsPlatformName(product, haveCsd ? &csd : nullptr);
  h.family = WindowsProductType(vi.wProductType);
  h.platformVersion = WindowsVersion(vi.dwMajorVersion, vi.dwMinorVersion, vi.dwBuildNumber);
  return h;
}

std::vector<std::string> QueryProcessors(std::chrono::milliseconds limit) {
  return WithTimeLimit(wmiProcessors, limit);
}

Memory QueryMemory() {
  Memory m;
  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof ms;
  if (GlobalMemoryStatusEx(&ms)) {
    m.ok = true;
    m.total = ms.ullTotalPhys;
    m.available = ms.ullAvailPhys;
  }
  return m;
}

}  // namespace platform::hostinfo
