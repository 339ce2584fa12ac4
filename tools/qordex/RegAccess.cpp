#include "RegAccess.h"

#include <vector>

namespace qordex {
namespace {

REGSAM ViewMask(const Place& where) { return where.View64 ? KEY_WOW64_64KEY : 0; }

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

LONG Open(HKEY root, const std::wstring& key, REGSAM access, Key* out) {
  return RegOpenKeyExW(root, key.c_str(), 0, access, out->put());
}

std::vector<std::wstring> SubKeys(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

bool HoldsValues(HKEY parent, const std::wstring& path, REGSAM view) {
  Key key;
  if (Open(parent, path, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  DWORD values = 0;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS || values > 0)
    return true;
  for (const std::wstring& sub : SubKeys(key.get()))
    if (HoldsValues(key.get(), sub, view)) return true;
  return false;
}

LONG DeleteKey(HKEY parent, const std::wstring& path, REGSAM view) {
  {
    Key key;
    const LONG opened = Open(parent, path, KEY_READ | KEY_WRITE | view, &key);
    if (opened != ERROR_SUCCESS) return opened;
    for (const std::wstring& sub : SubKeys(key.get())) {
      const LONG r = DeleteKey(key.get(), sub, view);
      if (r != ERROR_SUCCESS) return r;
    }
  }
  // RegDeleteKeyExW, which takes the view, exists from the 64-bit systems on; without it
  // there is only the one view.
  using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  static const auto deleteKeyEx = reinterpret_cast<DeleteKeyExFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExW")));
  if (deleteKeyEx) return deleteKeyEx(parent, path.c_str(), view, 0);
  return RegDeleteKeyW(parent, path.c_str());
}

}  // namespace

bool KeyExists(const Place& where) {
  Key key;
  return Open(where.Root, Wide(where.Key), KEY_READ | ViewMask(where), &key) == ERROR_SUCCESS;
}

ValueState ReadValue(const Place& where, const std::string& name) {
  Key key;
  if (Open(where.Root, Wide(where.Key), KEY_QUERY_VALUE | ViewMask(where), &key) != ERROR_SUCCESS) return {};
  const std::wstring wname = Wide(name);
  for (;;) {
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    std::string data(size, '\0');
    DWORD got = size;
    const LONG r = RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(size ? &data[0] : nullptr), &got);
    if (r == ERROR_MORE_DATA) continue;  // the value grew in between
    if (r != ERROR_SUCCESS) return {};
    data.resize(got);
    return {true, type, data};
  }
}

LONG WriteValue(const Place& where, const std::string& name, const ValueState& state) {
  Key key;
  const std::wstring wname = Wide(name);
  if (!state.Exists) {
    const LONG opened = Open(where.Root, Wide(where.Key), KEY_SET_VALUE | ViewMask(where), &key);
    if (opened != ERROR_SUCCESS) return opened == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : opened;
    const LONG r = RegDeleteValueW(key.get(), wname.c_str());
    return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
  }
  const LONG created = RegCreateKeyExW(where.Root, Wide(where.Key).c_str(), 0, nullptr, 0,
                                       KEY_SET_VALUE | ViewMask(where), nullptr, key.put(), nullptr);
  if (created != ERROR_SUCCESS) return created;
  return RegSetValueExW(key.get(), wname.c_str(), 0, state.Type, reinterpret_cast<const BYTE*>(state.Data.data()),
                        static_cast<DWORD>(state.Data.size()));
}

bool TreeHoldsValues(const Place& where) { return HoldsValues(where.Root, Wide(where.Key), ViewMask(where)); }

LONG DeleteTree(const Place& where) { return DeleteKey(where.Root, Wide(where.Key), ViewMask(where)); }

}  // namespace qordex
