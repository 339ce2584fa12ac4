// Functions that some supported Windows versions lack, looked up at run time so that the
// modules still load there. Two forms, as the callers need them: one that loads the module
// by name and holds that reference until the function has been used, and one that asks for
// the handle of a module already mapped into the process and takes no reference.
#pragma once

#include <windows.h>

#include "Handles.h"

namespace tarnik {

template <typename Fn>
Fn ProcedureOf(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The function Name of the module loaded by name (LoadLibraryA); the module is released
// (FreeLibrary) when this object ends, on every path that loaded it.
template <typename Fn>
class LoadedFunction {
 public:
  LoadedFunction(const char* module, const char* name) : module_(LoadLibraryA(module)) {
    fn_ = ProcedureOf<Fn>(module_.get(), name);
  }
  explicit operator bool() const { return fn_ != nullptr; }
  Fn get() const { return fn_; }

 private:
  UniqueModule module_;
  Fn fn_ = nullptr;
};

// The function Name of a module already mapped into the process (GetModuleHandleA), or null.
template <typename Fn>
Fn MappedFunction(const char* module, const char* name) {
  return ProcedureOf<Fn>(GetModuleHandleA(module), name);
}

}  // namespace tarnik
