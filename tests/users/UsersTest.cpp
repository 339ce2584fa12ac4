// The users a run reaches: which profiles count and how each hive is reached (a table), and
// under Wine a profile's hive file loaded for a run, HKEY_CURRENT_USER redirected into it and
// put back, whatever path the code leaves by.
#include <gtest/gtest.h>

#include <windows.h>

#include "ProcessUser.h"
#include "RegKey.h"
#include "SharedState.h"
#include "Text.h"
#include "Users.h"

namespace {

using qordex::HiveSource;
using qordex::ProfileEntry;
using qordex::UserHive;

std::string Describe(const std::vector<UserHive>& users) {
  std::string text;
  for (const UserHive& u : users) {
    const char* how = u.Source == HiveSource::Loaded ? "loaded" : u.Source == HiveSource::File ? "file" : "missing";
    text += u.Label + "=" + how + (u.HiveFile.empty() ? "" : ":" + u.HiveFile) + " ";
  }
  return text;
}

TEST(PlanUsers, EveryPersonsProfileOnceAndTheDefaultProfileLast) {
  const std::vector<ProfileEntry> profiles = {
      {"S-1-5-18", "C:\\windows\\system32\\config\\systemprofile", true},  // LocalSystem: no person's
      {"S-1-5-19", "C:\\windows\\ServiceProfiles\\LocalService", true},
      {"S-1-5-20", "C:\\windows\\ServiceProfiles\\NetworkService", true},
      {"S-1-5-21-1-2-3-1001", "C:\\Users\\ann", true},   // logged on: its hive is loaded
      {"S-1-5-21-1-2-3-1002", "C:\\Users\\bob\\", true},  // not logged on: its file is loaded
      {"S-1-5-21-1-2-3-1003", "C:\\Users\\cy", false},   // its file is gone
  };
  const struct {
    const char* name;
    std::vector<std::string> loaded;
    std::string defaultFolder;
    bool defaultExists;
    std::string expected;
  } cases[] = {
      {"one logged on", {"S-1-5-21-1-2-3-1001", "S-1-5-18", ".DEFAULT"}, "C:\\Users\\Default", true,
       "S-1-5-21-1-2-3-1001=loaded S-1-5-21-1-2-3-1002=file:C:\\Users\\bob\\NTUSER.DAT "
       "S-1-5-21-1-2-3-1003=missing:C:\\Users\\cy\\NTUSER.DAT default profile=file:C:\\Users\\Default\\NTUSER.DAT "},
      {"loaded SIDs compare without regard to case", {"s-1-5-21-1-2-3-1002"}, "", false,
       "S-1-5-21-1-2-3-1001=file:C:\\Users\\ann\\NTUSER.DAT S-1-5-21-1-2-3-1002=loaded "
       "S-1-5-21-1-2-3-1003=missing:C:\\Users\\cy\\NTUSER.DAT "},
      {"a default profile without its hive", {}, "C:\\Users\\Default", false,
       "S-1-5-21-1-2-3-1001=file:C:\\Users\\ann\\NTUSER.DAT S-1-5-21-1-2-3-1002=file:C:\\Users\\bob\\NTUSER.DAT "
       "S-1-5-21-1-2-3-1003=missing:C:\\Users\\cy\\NTUSER.DAT default profile=missing:C:\\Users\\Default\\NTUSER.DAT "},
      // A hive under a name of the tool's own is no logged-on user's: an interrupted run left
      // it, and it is unloaded before the users are planned.
      {"hives under the tool's names count for no user", {"TarnikS1.DefaultProfile", "TarnikS1.S-1-5-21-1-2-3-1002"},
       "C:\\Users\\Default", true,
       "S-1-5-21-1-2-3-1001=file:C:\\Users\\ann\\NTUSER.DAT S-1-5-21-1-2-3-1002=file:C:\\Users\\bob\\NTUSER.DAT "
       "S-1-5-21-1-2-3-1003=missing:C:\\Users\\cy\\NTUSER.DAT default profile=file:C:\\Users\\Default\\NTUSER.DAT "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, Describe(qordex::PlanUsers(profiles, c.loaded, c.defaultFolder, c.defaultExists)))
        << c.name;
}

// Only an account's SID names a user's hive; a profile's path is absolute; the system's
// expansion of a path keeps what it cannot expand.
TEST(ProfileList, OnlyAccountSidsAndAbsolutePathsAreUsers) {
  const struct {
    const char* name;
    bool account;
  } sids[] = {
      {"S-1-5-21-1-2-3-1001", true},
      {"S-1-5-21-3623811015-3361044348-30300820-1013", true},
      {"S-1-12-1-1234-5678-9012-3456", true},  // a directory account
      {"S-1-5-21-1-2-3-1001.bak", false},      // left after a profile failed to load
      {"S-1-5-21-1-2-3-1001_Classes", false},
      {"S-1-5-21-1-2-3-1001 ", false},
      {".DEFAULT", false},
      {"S-1-5-18", false},
      {"S-1-5-21-1-2-3", false},              // a domain, no account
      {"S-1-5-21-1-2-3-4294967296", false},  // more than 32 bits
      {"S-1-5-21-1--3-1001", false},
      {"s-1-5-21-1-2-3-1001", false},
      {"S-1-5-21-1-2-3-1\xc3\xa9", false},
      {"", false},
  };
  for (const auto& c : sids) EXPECT_EQ(c.account, qordex::IsAccountSid(c.name)) << "\"" << c.name << "\"";

  const struct {
    const wchar_t* path;
    bool absolute;
  } paths[] = {
      {L"C:\\Users\\ann", true}, {L"c:/Users/ann", true}, {L"\\\\server\\share\\ann", true},
      {L"Users\\ann", false},     {L"C:Users\\ann", false}, {L"\\Users\\ann", false},
      {L"\\\\server", false},      {L"%SystemDrive%\\Users\\ann", false}, {L"", false},
  };
  for (const auto& c : paths) EXPECT_EQ(c.absolute, qordex::IsAbsolutePath(c.path)) << qordex::Utf8(c.path);

  const std::vector<std::pair<std::wstring, std::wstring>> env = {{L"SystemDrive", L"C:"}, {L"USERPROFILE", L"X:\\me"}};
  const struct {
    const wchar_t* text;
    const wchar_t* expanded;
  } texts[] = {
      {L"%SystemDrive%\\Users\\ann", L"C:\\Users\\ann"},
      {L"%systemdrive%\\Users\\ann", L"C:\\Users\\ann"},
      {L"%Unknown%\\ann", L"%Unknown%\\ann"},
      {L"100%\\%SystemDrive%", L"100%\\C:"},
      {L"%SystemDrive", L"%SystemDrive"},
      {L"%%SystemDrive%", L"%C:"},
  };
  for (const auto& c : texts) EXPECT_EQ(std::wstring(c.expanded), qordex::ExpandWith(c.text, env)) << qordex::Utf8(c.text);
}

// A hive file that holds one value.
std::string MakeHiveFile(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string file = std::string(temp) + name;
  testbed::MakeHiveFile(file, [](const std::string& key) {
    testbed::PutValue(HKEY_USERS, key + "\\Software\\TarnikTest", "Mark", testbed::Value::Dword(7));
  });
  return file;
}

TEST(UserHives, AHiveFileLoadedForTheRunTakesTheLibrarysWritesThroughTheCurrentUser) {
  const std::string file = MakeHiveFile("tarnik-test-hive.dat");
  const std::string sid = "S-1-5-21-7-7-7-1001";
  testbed::SavedValue own(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written");
  {
    qordex::MountedHive hive;
    ASSERT_EQ(ERROR_SUCCESS, hive.Mount(sid, file));
    // Under the tool's own name, never the user's SID, which is a logged-on user's.
    EXPECT_EQ("TarnikS1." + sid, hive.Key());
    EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, sid));
    const std::string mount = hive.Key();
    EXPECT_EQ(testbed::Value::Dword(7), testbed::GetValue(HKEY_USERS, mount + "\\Software\\TarnikTest", "Mark"));
    {
      qordex::CurrentUserRedirect redirect;
      ASSERT_EQ(ERROR_SUCCESS, redirect.Redirect(sid));
      testbed::PutValue(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written", testbed::Value::Dword(1));
    }
    EXPECT_EQ(testbed::Value::Dword(1), testbed::GetValue(HKEY_USERS, mount + "\\Software\\TarnikTest", "Written"));
    EXPECT_EQ(own.Original(), testbed::GetValue(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written"))
        << "the process's own hive was written while redirected, or is still redirected";
  }
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, "TarnikS1." + sid)) << "the hive is still loaded after the run";
  DeleteFileA(file.c_str());
}

// A process that ends without unwinding (an error that left the library, Ctrl+C) first lets
// go of every hive it loaded and of the redirection, through one call.
TEST(UserHives, LettingGoNowUnloadsEveryHiveTheProcessLoaded) {
  const std::string file = MakeHiveFile("tarnik-test-hive-now.dat");
  const std::string sid = "S-1-5-21-7-7-7-1004";
  testbed::SavedValue own(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written");
  qordex::MountedHive hive;
  ASSERT_EQ(ERROR_SUCCESS, hive.Mount(sid, file));
  qordex::CurrentUserRedirect redirect;
  ASSERT_EQ(ERROR_SUCCESS, redirect.Redirect(sid));
  qordex::LetGoOfHivesNow();
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, hive.Key())) << "still loaded after letting go";
  own.Put(testbed::Value::Dword(3));
  EXPECT_EQ(testbed::Value::Dword(3), testbed::GetValue(HKEY_USERS, testbed::OwnSid() + "\\Software\\TarnikTest", "Written"))
      << "HKEY_CURRENT_USER is still redirected";
  DeleteFileA(file.c_str());
}

TEST(UserHives, AMissingHiveFileIsNamedByItsCodeAndLoadsNothing) {
  qordex::MountedHive hive;
  EXPECT_TRUE(tarnik::IsNotFound(hive.Mount("S-1-5-21-7-7-7-1002", "C:\\users\\nobody-here\\NTUSER.DAT")));
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, "TarnikS1.S-1-5-21-7-7-7-1002"));
}

TEST(UserHives, ARedirectionToAKeyThatIsNotThereLeavesTheCurrentUserAlone) {
  testbed::SavedValue own(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written");
  qordex::CurrentUserRedirect redirect;
  EXPECT_NE(ERROR_SUCCESS, redirect.Redirect("S-1-5-21-7-7-7-1003"));
  own.Put(testbed::Value::Dword(5));
  EXPECT_EQ(testbed::Value::Dword(5), testbed::GetValue(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written"));
}

// The system's text of a well-known SID.
std::string WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  if (!CreateWellKnownSid(type, nullptr, sid, &size)) return "";
  return tarnik::SidText(sid);
}

// The account of a run is the process token's user, the account the system names for the
// user's own name: the prefix's one user, a person's account, which is no LocalSystem. RunsAsSystem compares that
// text with LocalSystem's; the system writes LocalSystem's SID as that text, and no other
// account a service runs as, nor a group a person's token holds, as it.
TEST(UserHives, TheTestBedsUserIsAPersonNotTheSystem) {
  const std::string own = tarnik::ProcessUserSid();
  char user[256];
  DWORD userSize = sizeof user;
  ASSERT_TRUE(GetUserNameA(user, &userSize));
  BYTE named[SECURITY_MAX_SID_SIZE];
  char domain[256];
  DWORD namedSize = sizeof named, domainSize = sizeof domain;
  SID_NAME_USE use;
  ASSERT_TRUE(LookupAccountNameA(nullptr, user, named, &namedSize, domain, &domainSize, &use)) << user;
  EXPECT_EQ(tarnik::SidText(named), own) << user;
  EXPECT_TRUE(qordex::IsAccountSid(own)) << own;
  EXPECT_FALSE(qordex::RunsAsSystem()) << own;

  const struct {
    const char* name;
    WELL_KNOWN_SID_TYPE type;
    bool system;
  } accounts[] = {
      {"LocalSystem", WinLocalSystemSid, true},
      {"LocalService", WinLocalServiceSid, false},
      {"NetworkService", WinNetworkServiceSid, false},
      {"Administrators", WinBuiltinAdministratorsSid, false},
      {"Users", WinBuiltinUsersSid, false},
  };
  for (const auto& a : accounts) {
    const std::string text = WellKnownSid(a.type);
    ASSERT_NE("", text) << a.name;
    EXPECT_EQ(a.system, text == "S-1-5-18") << a.name << ": " << text;
    EXPECT_NE(own, text) << a.name;
  }
}

}  // namespace
