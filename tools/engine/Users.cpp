#include "Users.h"

#include <userenv.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "Handles.h"
#include "ProcessUser.h"
#include "RegAccess.h"
#include "RegKey.h"
#include "Store.h"
#include "Text.h"

namespace qordex {
namespace {

constexpr wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

using tarnik::RegKey;
using EnvironmentBlock = tarnik::UniqueHandle<void*, &::DestroyEnvironmentBlock>;

// The names of a key's subkeys, in the 64-bit view; none when it cannot be opened.
std::vector<std::wstring> Subkeys(HKEY root, const wchar_t* path) {
  RegKey key;
  if (key.Open(root, path, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_WOW64_64KEY) != ERROR_SUCCESS) return {};
  return key.SubKeyNames();
}

// A text value of a key, expanded with env when it is REG_EXPAND_SZ; false when there is none.
bool ReadText(const RegKey& key, const wchar_t* name, std::wstring* text) {
  DWORD type = REG_NONE;
  std::string bytes;
  return key.QueryData(name, &type, &bytes) == ERROR_SUCCESS && RegText(type, bytes, text);
}

// The system's own environment (its variables only, none of the caller's): what the system
// expands a profile's path with when it loads the profile.
std::vector<std::pair<std::wstring, std::wstring>> SystemEnvironment() {
  std::vector<std::pair<std::wstring, std::wstring>> env;
  EnvironmentBlock block;
  if (!CreateEnvironmentBlock(block.put(), nullptr, FALSE) || !block) return env;
  for (const wchar_t* p = static_cast<const wchar_t*>(block.get()); *p; p += wcslen(p) + 1) {
    const std::wstring entry = p;
    const size_t eq = entry.find(L'=', 1);
    if (eq != std::wstring::npos) env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

// The hives this process loaded, for LetGoOfHivesNow: keys under HKEY_USERS.
std::mutex gMountsLock;
std::vector<std::string> gMounts;

// The key HKEY_CURRENT_USER is redirected to, while a CurrentUserRedirect holds it.
RegKey gRedirected;

void Track(const std::string& key, bool add) {
  std::lock_guard<std::mutex> hold(gMountsLock);
  auto at = std::find(gMounts.begin(), gMounts.end(), key);
  if (add && at == gMounts.end()) gMounts.push_back(key);
  if (!add && at != gMounts.end()) gMounts.erase(at);
}

}  // namespace

bool IsAbsolutePath(const std::wstring& path) {
  auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
      path[1] == L':' && slash(path[2]))
    return true;
  // \\server\share\... (also \\?\X:\...): a server and a share of one character or more.
  if (path.size() < 5 || !slash(path[0]) || !slash(path[1])) return false;
  const size_t share = path.find_first_of(L"\\/", 2);
  return share != std::wstring::npos && share > 2 && share + 1 < path.size() && !slash(path[share + 1]);
}

std::wstring ExpandWith(const std::wstring& text, const std::vector<std::pair<std::wstring, std::wstring>>& env) {
  std::wstring out;
  for (size_t at = 0; at < text.size();) {
    const size_t open = text.find(L'%', at);
    if (open == std::wstring::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at);
    const size_t close = text.find(L'%', open + 1);
    if (close == std::wstring::npos) {
      out += text.substr(open);
      break;
    }
    const std::wstring name = text.substr(open + 1, close - open - 1);
    const auto found = std::find_if(env.begin(), env.end(), [&](const auto& e) { return SameText(e.first, name); });
    if (found == env.end() || name.empty()) {
      // Kept as written; the closing % may open the next name.
      out += L'%' + name;
      at = close;
      continue;
    }
    out += found->second;
    at = close + 1;
  }
  return out;
}

std::vector<UserHive> PlanUsers(const std::vector<ProfileEntry>& profiles, const std::vector<std::string>& loadedKeys,
                                const std::string& defaultFolder, bool defaultHiveExists) {
  std::vector<UserHive> users;
  for (const ProfileEntry& p : profiles) {
    if (IsServiceAccount(p.Sid)) continue;
    UserHive user{p.Sid, p.Sid, HiveFileOf(p.Folder), HiveSource::Missing};
    const bool loaded = std::any_of(loadedKeys.begin(), loadedKeys.end(),
                                    [&](const std::string& key) { return SameText(key, p.Sid); });
    if (loaded) {
      user.Source = HiveSource::Loaded;
      user.HiveFile.clear();
    } else if (p.HiveFileExists) {
      user.Source = HiveSource::File;
    }
    users.push_back(user);
  }
  if (!defaultFolder.empty())
    users.push_back({kDefaultProfileKey, "default profile", HiveFileOf(defaultFolder),
                     defaultHiveExists ? HiveSource::File : HiveSource::Missing});
  return users;
}

std::string UserProblem(const UserReach& user) {
  const UserHive& h = user.Hive;
  if (!user.Why.empty()) return h.Label + ": " + user.Why;
  switch (h.Source) {
    case HiveSource::Missing:
      if (!h.HiveFile.empty()) return h.Label + ": its hive " + h.HiveFile + " does not exist";
      return h.Label + ": no hive is loaded at HKEY_USERS\\" + h.Sid;
    case HiveSource::File:
      return h.Label + ": its hive " + h.HiveFile + " cannot be loaded: " + SystemMessage(static_cast<DWORD>(user.Code));
    case HiveSource::Loaded: break;
  }
  return h.Label + ": HKEY_USERS\\" + h.Sid + " cannot be opened: " + SystemMessage(static_cast<DWORD>(user.Code));
}

std::string HiveFileOf(const std::string& folder) {
  if (folder.empty()) return "";
  return folder + (folder.back() == '\\' ? "" : "\\") + "NTUSER.DAT";
}

std::vector<ProfileEntry> ReadProfileList(std::vector<SkippedProfile>* skipped) {
  std::vector<ProfileEntry> profiles;
  const std::vector<std::pair<std::wstring, std::wstring>> env = SystemEnvironment();
  for (const std::wstring& wname : Subkeys(HKEY_LOCAL_MACHINE, kProfileList)) {
    const std::string name = Utf8(wname);
    if (IsServiceAccount(name)) continue;
    if (!IsAccountSid(name)) {
      skipped->push_back({name, "not an account's SID"});
      continue;
    }
    RegKey key;
    std::wstring path;
    if (key.Open(HKEY_LOCAL_MACHINE, std::wstring(kProfileList) + L"\\" + wname, KEY_QUERY_VALUE | KEY_WOW64_64KEY) !=
            ERROR_SUCCESS ||
        !ReadText(key, L"ProfileImagePath", &path)) {
      skipped->push_back({name, "no ProfileImagePath"});
      continue;
    }
    const std::wstring folder = ExpandWith(path, env);
    if (!IsAbsolutePath(folder)) {
      skipped->push_back({name, "its ProfileImagePath \"" + Utf8(folder) + "\" is not an absolute path"});
      continue;
    }
    profiles.push_back({name, Utf8(folder), FileExists(Wide(HiveFileOf(Utf8(folder))))});
  }
  return profiles;
}

std::vector<std::string> LoadedHives() {
  std::vector<std::string> keys;
  for (const std::wstring& name : Subkeys(HKEY_USERS, L"")) keys.push_back(Utf8(name));
  return keys;
}

std::string DefaultProfileFolder() {
  wchar_t folder[32768];
  DWORD size = sizeof folder / sizeof folder[0];
  if (GetDefaultUserProfileDirectoryW(folder, &size)) return Utf8(folder);
  // Where the system keeps the answer (some platforms do not implement the call): ProfileList's
  // Default from Windows Vista on, before it the DefaultUserProfile folder in ProfilesDirectory.
  RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kProfileList, KEY_QUERY_VALUE | KEY_WOW64_64KEY) != ERROR_SUCCESS) return "";
  const std::vector<std::pair<std::wstring, std::wstring>> env = SystemEnvironment();
  std::wstring text, profiles, name;
  std::wstring found;
  if (ReadText(key, L"Default", &text))
    found = ExpandWith(text, env);
  else if (ReadText(key, L"ProfilesDirectory", &profiles) && ReadText(key, L"DefaultUserProfile", &name))
    found = ExpandWith(profiles, env) + L"\\" + ExpandWith(name, env);
  return IsAbsolutePath(found) ? Utf8(found) : std::string();
}

bool RunsAsSystem() { return tarnik::ProcessUserSid() == "S-1-5-18"; }

void EnableHivePrivileges() {
  tarnik::UniqueKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.put())) return;
  for (const char* name : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
    TOKEN_PRIVILEGES privileges = {1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    if (LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
  }
}

void UnloadLeftoverHives() {
  EnableHivePrivileges();
  for (const std::string& key : LoadedHives()) {
    if (!IsToolMount(key)) continue;
    const std::wstring name = Wide(key);
    if (RegUnLoadKeyW(HKEY_USERS, name.c_str()) != ERROR_SUCCESS) tarnik::DeleteSubKey(HKEY_USERS, name, 0);
  }
}

void LetGoOfHivesNow() {
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  std::vector<std::string> mounts;
  {
    std::lock_guard<std::mutex> hold(gMountsLock);
    mounts.swap(gMounts);
    // A hive with a key open in it is not unloaded: the redirection's key goes first.
    gRedirected.Close();
  }
  for (const std::string& key : mounts) RegUnLoadKeyW(HKEY_USERS, Wide(key).c_str());
}

MountedHive::~MountedHive() { Unmount(); }

MountedHive::MountedHive(MountedHive&& other) noexcept
    : user_(std::exchange(other.user_, std::string())), key_(std::exchange(other.key_, std::string())) {}

MountedHive& MountedHive::operator=(MountedHive&& other) noexcept {
  if (this != &other) {
    Unmount();
    user_ = std::exchange(other.user_, std::string());
    key_ = std::exchange(other.key_, std::string());
  }
  return *this;
}

LONG MountedHive::Mount(const std::string& user, const std::string& file) {
  Unmount();
  EnableHivePrivileges();
  const std::string key = MountKeyOf(user);
  // Tracked before the load: a process stopped in between unloads what may be loaded.
  Track(key, true);
  const LONG code = RegLoadKeyW(HKEY_USERS, Wide(key).c_str(), LongPath(Wide(file)).c_str());
  if (code != ERROR_SUCCESS) {
    Track(key, false);
    return code;
  }
  user_ = user;
  key_ = key;
  ReachUserAt(user_, key_);
  return ERROR_SUCCESS;
}

void MountedHive::Unmount() {
  if (key_.empty()) return;
  ReachUserAt(user_, "");
  RegUnLoadKeyW(HKEY_USERS, Wide(key_).c_str());
  Track(key_, false);
  key_.clear();
  user_.clear();
}

CurrentUserRedirect::~CurrentUserRedirect() { End(); }

LONG CurrentUserRedirect::Redirect(const std::string& user) {
  End();
  RegKey key;
  LONG code = key.Open(HKEY_USERS, Wide(UserKey(user)), MAXIMUM_ALLOWED);
  if (code != ERROR_SUCCESS) return code;
  code = RegOverridePredefKey(HKEY_CURRENT_USER, key.Handle());
  if (code != ERROR_SUCCESS) return code;
  key_ = key.Handle();
  std::lock_guard<std::mutex> hold(gMountsLock);
  gRedirected = std::move(key);
  return ERROR_SUCCESS;
}

void CurrentUserRedirect::End() {
  if (!key_) return;
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  std::lock_guard<std::mutex> hold(gMountsLock);
  // Closed here unless LetGoOfHivesNow closed it already.
  if (gRedirected.Handle() == key_) gRedirected.Close();
  key_ = nullptr;
}

}  // namespace qordex
