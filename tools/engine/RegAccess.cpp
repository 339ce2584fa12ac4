#include "RegAccess.h"

#include <vector>

#include "RegKey.h"
#include "RuntimeLookup.h"

namespace qordex {
namespace {

using tarnik::IsNotFound;
using tarnik::RegKey;

// The 32-bit view of a redirected key is a 32-bit program's own; a 64-bit one asks for it.
REGSAM ViewMask(const Place& where) {
  if (where.View64) return KEY_WOW64_64KEY;
  return sizeof(void*) == 8 && IsRedirected(where.Root, where.Key) ? KEY_WOW64_32KEY : 0;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::vector<std::string> SubKeys(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD length = 256;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

// A key that cannot be opened or queried counts as holding values: it is never removed blind.
bool HoldsValues(HKEY parent, const std::string& path, REGSAM view) {
  RegKey key;
  if (key.Open(parent, path, KEY_READ | view) != ERROR_SUCCESS) return true;
  DWORD values = 0;
  if (RegQueryInfoKeyW(key.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS || values > 0)
    return true;
  for (const std::string& sub : SubKeys(key.Handle()))
    if (HoldsValues(key.Handle(), sub, view)) return true;
  return false;
}

LONG DeleteKey(HKEY parent, const std::string& path, REGSAM view) {
  {
    RegKey key;
    const LONG opened = key.Open(parent, path, KEY_READ | KEY_WRITE | view);
    if (opened != ERROR_SUCCESS) return opened;
    for (const std::string& sub : SubKeys(key.Handle())) {
      const LONG r = DeleteKey(key.Handle(), sub, view);
      if (r != ERROR_SUCCESS) return r;
    }
  }
  // RegDeleteKeyExA, which takes the view, exists from the 64-bit systems on; without it
  // there is only the one view.
  using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
  static const auto deleteKeyEx = tarnik::MappedFunction<DeleteKeyExFn>("advapi32.dll", "RegDeleteKeyExA");
  if (deleteKeyEx) return deleteKeyEx(parent, path.c_str(), view, 0);
  return RegDeleteKeyA(parent, path.c_str());
}

void Report(LONG* error, LONG code) {
  if (error) *error = code;
}

}  // namespace

bool KeyExists(const Place& where, LONG* error) {
  RegKey key;
  const LONG r = key.Open(where.Root, where.Key, KEY_READ | ViewMask(where));
  if (r == ERROR_SUCCESS) return true;
  if (IsNotFound(r)) return false;
  Report(error, r);
  return true;
}

ValueState ReadValue(const Place& where, const std::string& name, LONG* error) {
  RegKey key;
  const LONG opened = key.Open(where.Root, where.Key, KEY_QUERY_VALUE | ViewMask(where));
  if (opened != ERROR_SUCCESS) {
    if (!IsNotFound(opened)) Report(error, opened);
    return {};
  }
  const std::wstring wname = Wide(name);
  for (;;) {
    DWORD type = REG_NONE, size = 0;
    LONG r = RegQueryValueExW(key.Handle(), wname.c_str(), nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
      std::string data(size, '\0');
      DWORD got = size;
      r = RegQueryValueExW(key.Handle(), wname.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(size ? &data[0] : nullptr), &got);
      if (r == ERROR_MORE_DATA) continue;  // the value grew in between
      if (r == ERROR_SUCCESS) {
        data.resize(got);
        return {true, type, data};
      }
    }
    if (!IsNotFound(r)) Report(error, r);
    return {};
  }
}

LONG WriteValue(const Place& where, const std::string& name, const ValueState& state) {
  RegKey key;
  const std::wstring wname = Wide(name);
  if (!state.Exists) {
    const LONG opened = key.Open(where.Root, where.Key, KEY_SET_VALUE | ViewMask(where));
    if (opened != ERROR_SUCCESS) return IsNotFound(opened) ? ERROR_SUCCESS : opened;
    const LONG r = RegDeleteValueW(key.Handle(), wname.c_str());
    return IsNotFound(r) ? ERROR_SUCCESS : r;
  }
  const LONG created = key.Create(where.Root, where.Key, KEY_SET_VALUE | ViewMask(where));
  if (created != ERROR_SUCCESS) return created;
  return RegSetValueExW(key.Handle(), wname.c_str(), 0, state.Type, reinterpret_cast<const BYTE*>(state.Data.data()),
                        static_cast<DWORD>(state.Data.size()));
}

bool TreeHoldsValues(const Place& where) { return HoldsValues(where.Root, where.Key, ViewMask(where)); }

LONG DeleteTree(const Place& where) { return DeleteKey(where.Root, where.Key, ViewMask(where)); }

}  // namespace qordex
