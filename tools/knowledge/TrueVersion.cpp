// The running system's true version. The version query answers a program without a
// compatibility manifest as if Windows 8 (6.2 build 9200) ran, on Windows 10 and later; ntdll's
// RtlGetVersion answers every program with the version that runs.
#include <windows.h>

#include "Knowledge.h"

namespace knowledge {

bool TrueVersion(TrueVersionInfo* v) {
  using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto get = ntdll ? reinterpret_cast<GetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!get || get(&info) != 0) return false;  // 0: STATUS_SUCCESS
  v->Major = info.dwMajorVersion;
  v->Minor = info.dwMinorVersion;
  v->Build = info.dwBuildNumber;
  v->ProductType = info.wProductType;
  return true;
}

}  // namespace knowledge
