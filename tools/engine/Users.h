// The users whose per-user settings a run reaches. A per-user item lives in each user's own
// hive; run as LocalSystem (or asked for every user), the tool treats it once per user: each
// profile whose hive is loaded (HKEY_USERS\<SID>), each other profile's NTUSER.DAT loaded for
// the run, and the default profile, from which new users' hives are made. The library is
// reached through the process's HKEY_CURRENT_USER, redirected to that user's hive meanwhile.
//
// A hive the tool loads from its file lies under a name of the tool's own
// (HKEY_USERS\TarnikS1.<SID>, the default profile's at HKEY_USERS\TarnikS1.DefaultProfile),
// never under the user's SID: HKEY_USERS\<SID> is a logged-on user's hive, and a hive under a
// name of the tool's own with no run holding the store's lock is one an interrupted run left.
// The values in such a hive are still named HKEY_USERS\<SID>\... (RegAccess reaches them where
// the hive lies), so that one user has one name in every record and backup.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "HiveNames.h"

namespace qordex {

// One profile as the system lists it under ProfileList, once the entry was accepted.
struct ProfileEntry {
  std::string Sid;              // the entry's name: an account's SID
  std::string Folder;           // the profile's folder, expanded with the system's environment (UTF-8)
  bool HiveFileExists = false;  // Folder\NTUSER.DAT exists
};

// A ProfileList entry the tool does not treat, and why: "S-1-5-21-...-1001.bak: not an
// account's SID" (UTF-8).
struct SkippedProfile {
  std::string Name;
  std::string Why;
};

// How a user's hive is reached.
enum class HiveSource {
  Loaded,    // already loaded under HKEY_USERS\<SID>: the user is logged on, or the hive is in use
  File,      // loaded from its file for the run (under the tool's own name), unloaded after
  Missing,   // no hive can be reached: its file does not exist
};

// One user a per-user item is treated for.
struct UserHive {
  std::string Sid;       // the user's name under HKEY_USERS in records and backups
  std::string Label;     // the SID, or "default profile"
  std::string HiveFile;  // for File and Missing: the file (UTF-8)
  HiveSource Source = HiveSource::Missing;
};

// One user of an all-users run and whether the run reached the user's hive and values.
struct UserReach {
  UserHive Hive;
  LONG Code = ERROR_SUCCESS;  // why the hive was not reached; ERROR_SUCCESS: reached
  std::string Why;            // why the user's values were left alone although its hive was reached

  bool Reached() const { return Code == ERROR_SUCCESS && Why.empty(); }
};
// Why a user was not reached, naming the user: "S-1-5-21-...: its hive C:\Users\x\NTUSER.DAT
// does not exist" and the like (UTF-8).
std::string UserProblem(const UserReach& user);

// True for an absolute path a hive can be loaded from: "X:\..." or "\\server\share\...".
bool IsAbsolutePath(const std::wstring& path);
// text with each %NAME% that env names replaced by its value (names without regard to case);
// every other % is kept, as the system's own expansion keeps it.
std::wstring ExpandWith(const std::wstring& text, const std::vector<std::pair<std::wstring, std::wstring>>& env);

// Every user a run reaches, in the order given and then the default profile: each listed
// profile that is no service account, through its loaded hive when loadedKeys (the keys
// under HKEY_USERS) holds its SID, else through its file. defaultFolder empty: the system
// names no default profile.
std::vector<UserHive> PlanUsers(const std::vector<ProfileEntry>& profiles, const std::vector<std::string>& loadedKeys,
                                const std::string& defaultFolder, bool defaultHiveExists);

// The platform's facts for PlanUsers: ProfileList (read with the wide calls; an entry whose
// name is no account's SID or whose path is not absolute is skipped and named, the service
// accounts' without a word), the keys under HKEY_USERS, the default profile's folder.
std::vector<ProfileEntry> ReadProfileList(std::vector<SkippedProfile>* skipped);
std::vector<std::string> LoadedHives();
std::string DefaultProfileFolder();
// "Folder\NTUSER.DAT".
std::string HiveFileOf(const std::string& folder);

// True when the process runs as LocalSystem (tarnik::ProcessUserSid names the account).
bool RunsAsSystem();

// Enables the backup and restore privileges that loading, unloading and saving a hive need:
// an administrator's token holds them, disabled.
void EnableHivePrivileges();

// Unloads every hive under a name of the tool's own (an interrupted run's): only for the
// holder of the store's lock, under which every run loads its hives. A key of such a name
// that is no hive (a load that failed can leave one) is removed when empty.
void UnloadLeftoverHives();
// Ends every redirection of HKEY_CURRENT_USER and unloads every hive this process loaded:
// for a process that ends before its objects can (an error that left the library, a stop).
void LetGoOfHivesNow();

// A user's hive file loaded under HKEY_USERS, at the tool's own name for the user, for as long
// as this object lives; the user's values are reached there meanwhile (RegAccess).
class MountedHive {
 public:
  MountedHive() = default;
  ~MountedHive();
  MountedHive(MountedHive&& other) noexcept;
  MountedHive& operator=(MountedHive&& other) noexcept;
  MountedHive(const MountedHive&) = delete;
  MountedHive& operator=(const MountedHive&) = delete;

  // Loads file (UTF-8, any length) at HKEY_USERS\MountKeyOf(user), enabling the privileges it
  // needs, after unloading the hive this object held, if any. The Win32 code
  // (ERROR_SHARING_VIOLATION: the hive is in use elsewhere).
  LONG Mount(const std::string& user, const std::string& file);
  void Unmount();
  // The key under HKEY_USERS the hive lies at; empty when none is loaded.
  const std::string& Key() const { return key_; }

 private:
  std::string user_, key_;
};

// While it lives, the process's HKEY_CURRENT_USER is HKEY_USERS\key: every read and write
// of the process through HKEY_CURRENT_USER, the library's included, lands in that hive.
// Process-wide: nothing else may use HKEY_CURRENT_USER meanwhile.
class CurrentUserRedirect {
 public:
  CurrentUserRedirect() = default;
  ~CurrentUserRedirect();
  CurrentUserRedirect(const CurrentUserRedirect&) = delete;
  CurrentUserRedirect& operator=(const CurrentUserRedirect&) = delete;

  // Ends a redirection this object made, then redirects to the hive where the user's values
  // are reached (UserKey). The Win32 code; on failure HKEY_CURRENT_USER is the process's own.
  LONG Redirect(const std::string& user);
  void End();

 private:
  HKEY key_ = nullptr;  // the redirection this object made, owned by the process-wide record of it
};

}  // namespace qordex
