#include "Users.h"

#include <userenv.h>

#include <algorithm>
#include <utility>

#include "Handles.h"
#include "RegKey.h"
#include "Text.h"

namespace qordex {
namespace {

constexpr char kProfileList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

bool SameSid(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
         });
}

// The names of a key's subkeys; none when it cannot be opened.
std::vector<std::string> Subkeys(HKEY root, const std::string& path) {
  std::vector<std::string> names;
  tarnik::RegKey key;
  if (key.Open(root, path, KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_64KEY) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD length = sizeof name;
    const LONG code = RegEnumKeyExA(key.Handle(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (code == ERROR_NO_MORE_ITEMS) break;
    if (code == ERROR_SUCCESS) names.emplace_back(name, length);
  }
  return names;
}

std::string Expand(const std::string& text) {
  char expanded[MAX_PATH * 2];
  const DWORD n = ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof expanded);
  return n > 0 && n <= sizeof expanded ? std::string(expanded) : text;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

const char kDefaultProfileKey[] = "TarnikS1.DefaultProfile";

bool IsServiceAccount(const std::string& sid) {
  return SameSid(sid, "S-1-5-18") || SameSid(sid, "S-1-5-19") || SameSid(sid, "S-1-5-20");
}

std::vector<UserHive> PlanUsers(const std::vector<ProfileEntry>& profiles, const std::vector<std::string>& loadedSids,
                                const std::string& defaultFolder, bool defaultHiveExists) {
  std::vector<UserHive> users;
  for (const ProfileEntry& p : profiles) {
    if (IsServiceAccount(p.Sid)) continue;
    UserHive user{p.Sid, p.Sid, HiveFileOf(p.Folder), HiveSource::Missing};
    const bool loaded = std::any_of(loadedSids.begin(), loadedSids.end(),
                                    [&](const std::string& sid) { return SameSid(sid, p.Sid); });
    if (loaded) {
      user.Source = HiveSource::Loaded;
      user.HiveFile.clear();
    } else if (p.HiveFileExists) {
      user.Source = HiveSource::File;
    }
    users.push_back(user);
  }
  if (!defaultFolder.empty()) {
    UserHive user{kDefaultProfileKey, "default profile", HiveFileOf(defaultFolder),
                  defaultHiveExists ? HiveSource::File : HiveSource::Missing};
    if (std::any_of(loadedSids.begin(), loadedSids.end(),
                    [](const std::string& key) { return SameSid(key, kDefaultProfileKey); })) {
      user.Source = HiveSource::Loaded;
      user.HiveFile.clear();
    }
    users.push_back(user);
  }
  return users;
}

std::string UserProblem(const UserReach& user) {
  const UserHive& h = user.Hive;
  const std::string file = Utf8FromAnsi(h.HiveFile);
  switch (h.Source) {
    case HiveSource::Missing:
      if (!h.HiveFile.empty()) return h.Label + ": its hive " + file + " does not exist";
      return h.Label + ": no hive is loaded at HKEY_USERS\\" + h.Sid;
    case HiveSource::File:
      return h.Label + ": its hive " + file + " cannot be loaded: " + SystemMessage(static_cast<DWORD>(user.Code));
    case HiveSource::Loaded: break;
  }
  return h.Label + ": HKEY_USERS\\" + h.Sid + " cannot be opened: " + SystemMessage(static_cast<DWORD>(user.Code));
}

std::string HiveFileOf(const std::string& folder) {
  if (folder.empty()) return "";
  return folder + (folder.back() == '\\' ? "" : "\\") + "NTUSER.DAT";
}

std::vector<ProfileEntry> ReadProfileList() {
  std::vector<ProfileEntry> profiles;
  for (const std::string& sid : Subkeys(HKEY_LOCAL_MACHINE, kProfileList)) {
    tarnik::RegKey key;
    DWORD type = REG_NONE;
    std::string data;
    if (key.Open(HKEY_LOCAL_MACHINE, std::string(kProfileList) + "\\" + sid, KEY_QUERY_VALUE | KEY_WOW64_64KEY) !=
            ERROR_SUCCESS ||
        key.QueryData("ProfileImagePath", &type, &data) != ERROR_SUCCESS || !tarnik::IsStringType(type))
      continue;
    const std::string folder = Expand(tarnik::StringFromRegData(type, data));
    profiles.push_back({sid, folder, FileExists(HiveFileOf(folder))});
  }
  return profiles;
}

std::vector<std::string> LoadedHives() { return Subkeys(HKEY_USERS, ""); }

namespace {

// A text value of ProfileList, expanded; empty when there is none.
std::string ProfileListText(const char* name) {
  tarnik::RegKey key;
  DWORD type = REG_NONE;
  std::string data;
  if (key.Open(HKEY_LOCAL_MACHINE, kProfileList, KEY_QUERY_VALUE | KEY_WOW64_64KEY) != ERROR_SUCCESS ||
      key.QueryData(name, &type, &data) != ERROR_SUCCESS || !tarnik::IsStringType(type))
    return "";
  return Expand(tarnik::StringFromRegData(type, data));
}

}  // namespace

std::string DefaultProfileFolder() {
  char folder[MAX_PATH];
  DWORD size = sizeof folder;
  if (GetDefaultUserProfileDirectoryA(folder, &size)) return folder;
  // Where the system keeps the answer (some platforms do not implement the call): ProfileList's
  // Default from Windows Vista on, before it the DefaultUserProfile folder in ProfilesDirectory.
  const std::string vista = ProfileListText("Default");
  if (!vista.empty()) return vista;
  const std::string profiles = ProfileListText("ProfilesDirectory"), name = ProfileListText("DefaultUserProfile");
  return profiles.empty() || name.empty() ? std::string() : profiles + "\\" + name;
}

bool RunsAsSystem() {
  tarnik::UniqueKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  alignas(TOKEN_USER) BYTE buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system)) return false;
  const bool same = EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, system);
  FreeSid(system);
  return same;
}

void EnableHivePrivileges() {
  tarnik::UniqueKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.put())) return;
  for (const char* name : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
    TOKEN_PRIVILEGES privileges = {1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    if (LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
  }
}

MountedHive::~MountedHive() { Unmount(); }

MountedHive::MountedHive(MountedHive&& other) noexcept : name_(std::exchange(other.name_, std::string())) {}

MountedHive& MountedHive::operator=(MountedHive&& other) noexcept {
  if (this != &other) {
    Unmount();
    name_ = std::exchange(other.name_, std::string());
  }
  return *this;
}

LONG MountedHive::Mount(const std::string& name, const std::string& file) {
  Unmount();
  EnableHivePrivileges();
  const LONG code = RegLoadKeyA(HKEY_USERS, name.c_str(), file.c_str());
  if (code == ERROR_SUCCESS) name_ = name;
  return code;
}

void MountedHive::Unmount() {
  if (name_.empty()) return;
  RegUnLoadKeyA(HKEY_USERS, name_.c_str());
  name_.clear();
}

CurrentUserRedirect::~CurrentUserRedirect() { End(); }

LONG CurrentUserRedirect::Redirect(const std::string& name) {
  End();
  HKEY key = nullptr;
  LONG code = RegOpenKeyExA(HKEY_USERS, name.c_str(), 0, MAXIMUM_ALLOWED, &key);
  if (code != ERROR_SUCCESS) return code;
  code = RegOverridePredefKey(HKEY_CURRENT_USER, key);
  if (code != ERROR_SUCCESS) {
    RegCloseKey(key);
    return code;
  }
  key_ = key;
  return ERROR_SUCCESS;
}

void CurrentUserRedirect::End() {
  if (!key_) return;
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(key_);
  key_ = nullptr;
}

}  // namespace qordex
