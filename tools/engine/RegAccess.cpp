#include "RegAccess.h"

#include <mutex>
#include <utility>
#include <vector>

#include "RegKey.h"
#include "Text.h"

namespace qordex {
namespace {

using tarnik::IsNotFound;
using tarnik::RegKey;

// The 32-bit view of a redirected key is a 32-bit program's own; a 64-bit one asks for it.
REGSAM ViewMask(const Place& where) {
  if (where.View64) return KEY_WOW64_64KEY;
  return sizeof(void*) == 8 && IsRedirected(where.Root, where.Key) ? KEY_WOW64_32KEY : 0;
}

// A key opened as itself: a registry link is opened, not the key it points at.
LONG OpenAsLink(HKEY parent, const std::wstring& path, REGSAM access, RegKey* key) {
  return key->Open(parent, path, access, REG_OPTION_OPEN_LINK);
}

// Why the tree below parent\path may not be removed: empty when it holds no value and no
// link. A key that cannot be opened or queried counts as holding values: it is never removed
// blind. shown is the tree's path as the outcome names it.
std::string Holds(HKEY parent, const std::wstring& path, REGSAM view, const std::string& shown) {
  const std::string kOwnValues = "it holds values of its own";
  RegKey key;
  if (OpenAsLink(parent, path, KEY_READ | view, &key) != ERROR_SUCCESS) return kOwnValues;
  if (key.IsLink()) return shown + " is a registry link, which rollback does not follow";
  DWORD values = 0;
  if (key.ValueCount(&values) != ERROR_SUCCESS || values > 0) return kOwnValues;
  for (const std::wstring& sub : key.SubKeyNames()) {
    const std::string why = Holds(key.Handle(), sub, view, shown + "\\" + Utf8(sub));
    if (!why.empty()) return why;
  }
  return "";
}

LONG DeleteKey(HKEY parent, const std::wstring& path, REGSAM view) {
  {
    RegKey key;
    const LONG opened = OpenAsLink(parent, path, KEY_READ | KEY_WRITE | view, &key);
    if (opened != ERROR_SUCCESS) return opened;
    // A link made since the check is not deleted: deleting it by name would delete its target.
    if (key.IsLink()) return ERROR_ACCESS_DENIED;
    for (const std::wstring& sub : key.SubKeyNames()) {
      const LONG r = DeleteKey(key.Handle(), sub, view);
      if (r != ERROR_SUCCESS) return r;
    }
  }
  return tarnik::DeleteSubKey(parent, path, view);
}

void Report(LONG* error, LONG code) {
  if (error) *error = code;
}

// The users whose hives lie elsewhere than at their own name, and where.
std::mutex gUserKeysLock;
std::vector<std::pair<std::string, std::string>> gUserKeys;

// The place's key as it is opened: below HKEY_USERS the user's part names the key its hive lies at.
std::wstring Opened(const Place& where) {
  if (where.Root != HKEY_USERS) return Wide(where.Key);
  const size_t slash = where.Key.find('\\');
  const std::string user = where.Key.substr(0, slash);
  const std::string key = UserKey(user);
  return Wide(slash == std::string::npos ? key : key + where.Key.substr(slash));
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
    DWORD type = REG_NONE;
    std::string data;
    const LONG r = key.QueryData(wname, &type, &data);
    if (r == ERROR_MORE_DATA) continue;  // the value grew in between
    if (r == ERROR_SUCCESS) return {true, type, data};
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
    const LONG r = key.DeleteValue(wname);
    return IsNotFound(r) ? ERROR_SUCCESS : r;
  }
  const LONG created = key.Create(where.Root, Opened(where), KEY_SET_VALUE | ViewMask(where));
  if (created != ERROR_SUCCESS) return created;
  return key.SetValue(wname, state.Type, state.Data.data(), static_cast<DWORD>(state.Data.size()));
}

std::string WhyKept(const Place& where, const std::string& shown) {
  return Holds(where.Root, Opened(where), ViewMask(where), shown);
}

LONG DeleteTree(const Place& where) { return DeleteKey(where.Root, Opened(where), ViewMask(where)); }

}  // namespace qordex
