// Registry data as the unit tests write it: UTF-16LE bytes and raw value states.
#pragma once

#include <string>

#include "RegPlace.h"

namespace qordex {

// The text's UTF-16LE bytes, without a terminating NUL unless the text holds one.
inline std::string Utf16(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += static_cast<char>(c & 0xff), s += static_cast<char>(c >> 8);
  return s;
}

// A value of this type holding these bytes.
inline ValueState Raw(DWORD type, const std::string& data) {
  ValueState v;
  v.Exists = true;
  v.Type = type;
  v.Data = data;
  return v;
}

}  // namespace qordex
