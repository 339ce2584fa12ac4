#include "RegAccess.h"

#include <mutex>
#include <utility>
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

// A key opened as itself: a registry link is opened, not the key it points at.
using LinkKey = tarnik::UniqueHandle<HKEY, &::RegCloseKey>;
LONG OpenAsLink(HKEY parent, const std::string& path, REGSAM access, LinkKey* key) {
  return RegOpenKeyExA(parent, path.c_str(), REG_OPTION_OPEN_LINK, access, key->put());
}

// A registry link holds its target in the value "SymbolicLinkValue" of type REG_LINK.
bool IsLink(HKEY key) {
  DWORD type = REG_NONE;
  return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
         type == REG_LINK;
}

// Why the tree below parent\path may not be removed: empty when it holds no value and no
// link. A key that cannot be opened or queried counts as holding values: it is never removed
// blind. shown is the tree's path as the outcome names it.
std::string Holds(HKEY parent, const std::string& path, REGSAM view, const std::string& shown) {
  const std::string kOwnValues = "it holds values of its own";
  LinkKey key;
  if (OpenAsLink(parent, path, KEY_READ | view, &key) != ERROR_SUCCESS) return kOwnValues;
  if (IsLink(key.get())) return shown + " is a registry link, which rollback does not follow";
  DWORD values = 0;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS || values > 0)
    return kOwnValues;
  for (const std::string& sub : SubKeys(key.get())) {
    const std::string why = Holds(key.get(), sub, view, shown + "\\" + sub);
    if (!why.empty()) return why;
  }
  return "";
}

LONG DeleteKey(HKEY parent, const std::string& path, REGSAM view) {
  {
    LinkKey key;
    const LONG opened = OpenAsLink(parent, path, KEY_READ | KEY_WRITE | view, &key);
    if (opened != ERROR_SUCCESS) return opened;
    // A link made since the check is not deleted: deleting it by name would delete its target.
    if (IsLink(key.get())) return ERROR_ACCESS_DENIED;
    for (const std::string& sub : SubKeys(key.get())) {
      const LONG r = DeleteKey(key.get(), sub, view);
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

// The users whose hives lie elsewhere than at their own name, and where.
std::mutex gUserKeysLock;
std::vector<std::pair<std::string, std::string>> gUserKeys;

// The place's key as it is opened: below HKEY_USERS the user's part names the key its hive lies at.
std::string Opened(const Place& where) {
  if (where.Root != HKEY_USERS) return where.Key;
  const size_t slash = where.Key.find('\\');
  const std::string user = where.Key.substr(0, slash);
  const std::string key = UserKey(user);
  return slash == std::string::npos ? key : key + where.Key.substr(slash);
}

}  // namespace

std::string UserKey(const std::string& user) {
  std::lock_guard<std::mutex> hold(gUserKeysLock);
  for (const auto& u : gUserKeys)
    if (SameText(u.first, user)) return u.second;
  return user;
}

void ReachUserAt(const std::string& user, const std::string& key) {
  std::lock_guard<std::mutex> hold(gUserKeysLock);
  for (auto at = gUserKeys.begin(); at != gUserKeys.end(); ++at)
    if (SameText(at->first, user)) {
      gUserKeys.erase(at);
      break;
    }
  if (!key.empty()) gUserKeys.emplace_back(user, key);
}

bool KeyExists(const Place& where, LONG* error) {
  RegKey key;
  const LONG r = key.Open(where.Root, Opened(where), KEY_READ | ViewMask(where));
  if (r == ERROR_SUCCESS) return true;
  if (IsNotFound(r)) return false;
  Report(error, r);
  return true;
}

ValueState ReadValue(const Place& where, const std::string& name, LONG* error) {
  RegKey key;
  const LONG opened = key.Open(where.Root, Opened(where), KEY_QUERY_VALUE | ViewMask(where));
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
    const LONG opened = key.Open(where.Root, Opened(where), KEY_SET_VALUE | ViewMask(where));
    if (opened != ERROR_SUCCESS) return IsNotFound(opened) ? ERROR_SUCCESS : opened;
    const LONG r = RegDeleteValueW(key.Handle(), wname.c_str());
    return IsNotFound(r) ? ERROR_SUCCESS : r;
  }
  const LONG created = key.Create(where.Root, Opened(where), KEY_SET_VALUE | ViewMask(where));
  if (created != ERROR_SUCCESS) return created;
  return RegSetValueExW(key.Handle(), wname.c_str(), 0, state.Type, reinterpret_cast<const BYTE*>(state.Data.data()),
                        static_cast<DWORD>(state.Data.size()));
}

std::string WhyKept(const Place& where, const std::string& shown) {
  return Holds(where.Root, Opened(where), ViewMask(where), shown);
}

LONG DeleteTree(const Place& where) { return DeleteKey(where.Root, Opened(where), ViewMask(where)); }

}  // namespace qordex
