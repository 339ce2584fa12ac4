// The users whose per-user settings a run reaches. A per-user item lives in each user's own
// hive; run as LocalSystem (or asked for every user), the tool treats it once per user: each
// profile whose hive is loaded (HKEY_USERS\<SID>), each other profile's NTUSER.DAT loaded for
// the run, and the default profile, from which new users' hives are made. The library is
// reached through the process's HKEY_CURRENT_USER, redirected to that user's hive meanwhile.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qordex {

// One profile as the system lists it under ProfileList.
struct ProfileEntry {
  std::string Sid;
  std::string Folder;           // the profile's folder, expanded
  bool HiveFileExists = false;  // Folder\NTUSER.DAT exists
};

// How a user's hive is reached.
enum class HiveSource {
  Loaded,    // already loaded under HKEY_USERS\<SID>: the user is logged on, or the hive is in use
  File,      // loaded from its file for the run, unloaded after
  Missing,   // no hive can be reached: its file does not exist
};

// One user a per-user item is treated for.
struct UserHive {
  std::string Sid;       // the key under HKEY_USERS it is (or will be) loaded at
  std::string Label;     // the SID, or "default profile"
  std::string HiveFile;  // for File and Missing: the file
  HiveSource Source = HiveSource::Missing;
};

// Where the default profile's hive is loaded for a run: it has no SID of its own.
extern const char kDefaultProfileKey[];

// One user of an all-users run and whether the run reached the user's hive.
struct UserReach {
  UserHive Hive;
  LONG Code = ERROR_SUCCESS;  // why the hive was not reached; ERROR_SUCCESS: reached

  bool Reached() const { return Code == ERROR_SUCCESS; }
};
// Why a user was not reached, naming the user: "S-1-5-21-...: its hive C:\Users\x\NTUSER.DAT
// does not exist" and the like (UTF-8).
std::string UserProblem(const UserReach& user);

// True for the SIDs of the system's own service accounts (LocalSystem, LocalService,
// NetworkService), whose hives belong to no person.
bool IsServiceAccount(const std::string& sid);

// Every user a run reaches, in the order given and then the default profile: each listed
// profile that is no service account, through its loaded hive when loadedSids holds it, else
// through its file. defaultFolder empty: the system names no default profile. The default
// profile's hive already loaded at kDefaultProfileKey (by another run) is used where it is.
std::vector<UserHive> PlanUsers(const std::vector<ProfileEntry>& profiles, const std::vector<std::string>& loadedSids,
                                const std::string& defaultFolder, bool defaultHiveExists);

// The platform's facts for PlanUsers.
std::vector<ProfileEntry> ReadProfileList();
std::vector<std::string> LoadedHives();
std::string DefaultProfileFolder();
// "Folder\NTUSER.DAT".
std::string HiveFileOf(const std::string& folder);

// True when the process runs as LocalSystem.
bool RunsAsSystem();

// Enables the backup and restore privileges that loading, unloading and saving a hive need:
// an administrator's token holds them, disabled.
void EnableHivePrivileges();

// A hive file loaded under HKEY_USERS for as long as this object lives.
class MountedHive {
 public:
  MountedHive() = default;
  ~MountedHive();
  MountedHive(MountedHive&& other) noexcept;
  MountedHive& operator=(MountedHive&& other) noexcept;
  MountedHive(const MountedHive&) = delete;
  MountedHive& operator=(const MountedHive&) = delete;

  // Loads file at HKEY_USERS\name (enabling the privileges it needs), after unloading the hive this object held, if any. The Win32 code
  // (ERROR_SHARING_VIOLATION: the hive is in use elsewhere).
  LONG Mount(const std::string& name, const std::string& file);
  void Unmount();

 private:
  std::string name_;
};

// While it lives, the process's HKEY_CURRENT_USER is HKEY_USERS\name: every read and write
// of the process through HKEY_CURRENT_USER, the library's included, lands in that hive.
// Process-wide: nothing else may use HKEY_CURRENT_USER meanwhile.
class CurrentUserRedirect {
 public:
  CurrentUserRedirect() = default;
  ~CurrentUserRedirect();
  CurrentUserRedirect(const CurrentUserRedirect&) = delete;
  CurrentUserRedirect& operator=(const CurrentUserRedirect&) = delete;

  // Ends a redirection this object made, then redirects. The Win32 code; on failure
  // HKEY_CURRENT_USER is the process's own.
  LONG Redirect(const std::string& name);
  void End();

 private:
  HKEY key_ = nullptr;
};

}  // namespace qordex
