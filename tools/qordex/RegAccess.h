// The tool's own registry reads and writes, in the wide forms so that a value's data comes
// back byte for byte. Thin: every decision is made by the callers.
#pragma once

#include <windows.h>

#include <string>

#include "RegFile.h"

namespace qordex {

// Owns one key handle.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* put() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool KeyExists(const Place& where);
// A value's state; absent also when the key is missing.
ValueState ReadValue(const Place& where, const std::string& name);
// Sets the value to the state (creating the key) or deletes it; the Win32 code.
LONG WriteValue(const Place& where, const std::string& name, const ValueState& state);
// True when the key or any key below it holds a value.
bool TreeHoldsValues(const Place& where);
// Deletes the key and every key below it.
LONG DeleteTree(const Place& where);

}  // namespace qordex
