#include "RegKey.h"

#include <utility>

namespace tarnik {
namespace {

// The callers' key paths have no leading backslash; one given anyway is dropped.
const char* SubKey(const std::string& path) {
  const char* p = path.c_str();
  return *p == '\\' ? p + 1 : p;
}

}  // namespace

LONG RegKey::Take(LONG result, HKEY made) {
  if (result == ERROR_SUCCESS) {
    Close();
    key_ = made;
  }
  return result;
}

std::string StringFromRegData(DWORD type, std::string data) {
  if (IsStringType(type)) {
    const size_t nul = data.find('\0');
    if (nul != std::string::npos) data.resize(nul);
  }
  return data;
}

RegKey::RegKey(RegKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    Close();
    key_ = std::exchange(other.key_, nullptr);
  }
  return *this;
}

LONG RegKey::Open(HKEY root, const std::string& path, REGSAM access) {
  HKEY key = nullptr;
  const LONG result = RegOpenKeyExA(root, SubKey(path), 0, access, &key);
  return Take(result, key);
}

LONG RegKey::Create(HKEY root, const std::string& path, REGSAM access) {
  HKEY key = nullptr;
  const LONG result = RegCreateKeyExA(root, SubKey(path), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                      nullptr, &key, nullptr);
  return Take(result, key);
}

void RegKey::Close() {
  if (key_) RegCloseKey(std::exchange(key_, nullptr));
}

LONG RegKey::QueryInfo(const std::string& name, DWORD* type, DWORD* size) const {
  *size = 0;
  return RegQueryValueExA(key_, name.c_str(), nullptr, type, nullptr, size);
}

LONG RegKey::QueryData(const std::string& name, DWORD* type, std::string* data) const {
  return QueryWhole(
      [&](DWORD* t, BYTE* bytes, DWORD* size) { return RegQueryValueExA(key_, name.c_str(), nullptr, t, bytes, size); },
      type, data);
}

LONG RegKey::QueryDword(const std::string& name, DWORD* type, DWORD* value, DWORD* size) const {
  DWORD data = 0;
  *size = sizeof data;
  const LONG result = RegQueryValueExA(key_, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(&data), size);
  if (result == ERROR_SUCCESS) *value = data;
  return result;
}

LONG RegKey::SetValue(const std::string& name, DWORD type, const void* data, DWORD size) const {
  return RegSetValueExA(key_, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

LONG RegKey::DeleteValue(const std::string& name) const { return RegDeleteValueA(key_, name.c_str()); }

}  // namespace tarnik
