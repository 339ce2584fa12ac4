// kernel32 functions that some supported Windows versions lack, looked up at run time so
// that the modules still load there.
#pragma once

#include <windows.h>

namespace tarnik {

// The kernel32 export Name as a pointer of type Fn, or null where this Windows lacks it.
// kernel32 is mapped into every Win32 process, so the lookup takes no reference on it and
// has nothing to release.
template <typename Fn>
Fn Kernel32Function(const char* name) {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

}  // namespace tarnik
