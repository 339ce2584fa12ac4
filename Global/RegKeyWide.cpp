// The wide forms of RegKey, which the tools use; apart from the ANSI forms so that a module
// using only those (the library) links none of these.
#include <algorithm>
#include <utility>

#include "RegKey.h"
#include "RuntimeLookup.h"

namespace tarnik {
namespace {

// The callers' key paths have no leading backslash; one given anyway is dropped.
const wchar_t* SubKey(const std::wstring& path) {
  const wchar_t* p = path.c_str();
  return *p == L'\\' ? p + 1 : p;
}

}  // namespace

LONG RegKey::Open(HKEY root, const std::wstring& path, REGSAM access, DWORD options) {
  HKEY key = nullptr;
  const LONG result = RegOpenKeyExW(root, SubKey(path), options, access, &key);
  return Take(result, key);
}

LONG RegKey::Create(HKEY root, const std::wstring& path, REGSAM access, DWORD options) {
  HKEY key = nullptr;
  const LONG result = RegCreateKeyExW(root, SubKey(path), 0, nullptr, options, access,
                                      nullptr, &key, nullptr);
  return Take(result, key);
}

LONG RegKey::QueryData(const std::wstring& name, DWORD* type, std::string* data) const {
  return QueryWhole(
      [&](DWORD* t, BYTE* bytes, DWORD* size) { return RegQueryValueExW(key_, name.c_str(), nullptr, t, bytes, size); },
      type, data);
}

LONG RegKey::SetValue(const std::wstring& name, DWORD type, const void* data, DWORD size) const {
  return RegSetValueExW(key_, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

LONG RegKey::DeleteValue(const std::wstring& name) const { return RegDeleteValueW(key_, name.c_str()); }

std::vector<std::wstring> RegKey::SubKeyNames() const {
  std::vector<std::wstring> names;
  DWORD longest = 0;
  RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  // Key names are at most 255 characters; the longest is asked for all the same, and a name
  // made longer since is read again with a buffer of its size.
  std::wstring name(std::max<DWORD>(longest, 255) + 1, L'\0');
  for (DWORD i = 0;;) {
    DWORD length = static_cast<DWORD>(name.size());
    const LONG code = RegEnumKeyExW(key_, i, &name[0], &length, nullptr, nullptr, nullptr, nullptr);
    if (code == ERROR_MORE_DATA) {
      name.resize(name.size() * 2);
      continue;
    }
    if (code != ERROR_SUCCESS) break;
    names.emplace_back(name.data(), length);
    ++i;
  }
  return names;
}

LONG RegKey::ValueCount(DWORD* count) const {
  DWORD values = 0;
  const LONG result = RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                       nullptr, nullptr, nullptr);
  if (result == ERROR_SUCCESS) *count = values;
  return result;
}

bool RegKey::IsLink() const {
  DWORD type = REG_NONE;
  return RegQueryValueExW(key_, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
         type == REG_LINK;
}

LONG DeleteSubKey(HKEY parent, const std::wstring& path, REGSAM view) {
  // RegDeleteKeyExW, which takes the view, exists from the 64-bit systems on; without it
  // there is only the one view.
  using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  static const auto deleteKeyEx = MappedFunction<DeleteKeyExFn>("advapi32.dll", "RegDeleteKeyExW");
  if (deleteKeyEx) return deleteKeyEx(parent, SubKey(path), view, 0);
  return RegDeleteKeyW(parent, SubKey(path));
}

}  // namespace tarnik
