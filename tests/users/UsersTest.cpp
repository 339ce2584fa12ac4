// The users a run reaches: which profiles count and how each hive is reached (a table), and
// under Wine a profile's hive file loaded for a run, HKEY_CURRENT_USER redirected into it and
// put back, whatever path the code leaves by.
#include <gtest/gtest.h>

#include "RegKey.h"
#include "SharedState.h"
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
      {"the default profile's hive loaded already (by another run) is used there", {"TarnikS1.DefaultProfile"},
       "C:\\Users\\Default", true,
       "S-1-5-21-1-2-3-1001=file:C:\\Users\\ann\\NTUSER.DAT S-1-5-21-1-2-3-1002=file:C:\\Users\\bob\\NTUSER.DAT "
       "S-1-5-21-1-2-3-1003=missing:C:\\Users\\cy\\NTUSER.DAT default profile=loaded "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, Describe(qordex::PlanUsers(profiles, c.loaded, c.defaultFolder, c.defaultExists)))
        << c.name;
}

// A hive file as the platform's RegSaveKey writes it (and so as its RegLoadKey reads it), made
// from a scratch key under HKEY_USERS that holds one value.
std::string MakeHiveFile(const std::string& name) {
  const std::string scratch = "TarnikS1.TestScratch";
  testbed::DeleteKeyTree(HKEY_USERS, scratch);
  testbed::PutValue(HKEY_USERS, scratch + "\\Software\\TarnikTest", "Mark", testbed::Value::Dword(7));
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string file = std::string(temp) + name;
  DeleteFileA(file.c_str());
  qordex::EnableHivePrivileges();
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_USERS, scratch.c_str(), 0, KEY_READ, &key));
  EXPECT_EQ(ERROR_SUCCESS, RegSaveKeyA(key, file.c_str(), nullptr));
  RegCloseKey(key);
  testbed::DeleteKeyTree(HKEY_USERS, scratch);
  return file;
}

TEST(UserHives, AHiveFileLoadedForTheRunTakesTheLibrarysWritesThroughTheCurrentUser) {
  const std::string file = MakeHiveFile("tarnik-test-hive.dat");
  const std::string sid = "S-1-5-21-7-7-7-1001";
  testbed::SavedValue own(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written");
  {
    qordex::MountedHive hive;
    ASSERT_EQ(ERROR_SUCCESS, hive.Mount(sid, file));
    EXPECT_EQ(testbed::Value::Dword(7), testbed::GetValue(HKEY_USERS, sid + "\\Software\\TarnikTest", "Mark"));
    {
      qordex::CurrentUserRedirect redirect;
      ASSERT_EQ(ERROR_SUCCESS, redirect.Redirect(sid));
      testbed::PutValue(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written", testbed::Value::Dword(1));
    }
    EXPECT_EQ(testbed::Value::Dword(1), testbed::GetValue(HKEY_USERS, sid + "\\Software\\TarnikTest", "Written"));
    EXPECT_EQ(own.Original(), testbed::GetValue(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written"))
        << "the process's own hive was written while redirected, or is still redirected";
  }
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, sid)) << "the hive is still loaded after the run";
  DeleteFileA(file.c_str());
}

TEST(UserHives, AMissingHiveFileIsNamedByItsCodeAndLoadsNothing) {
  qordex::MountedHive hive;
  EXPECT_TRUE(tarnik::IsNotFound(hive.Mount("S-1-5-21-7-7-7-1002", "C:\\users\\nobody-here\\NTUSER.DAT")));
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, "S-1-5-21-7-7-7-1002"));
}

TEST(UserHives, ARedirectionToAKeyThatIsNotThereLeavesTheCurrentUserAlone) {
  testbed::SavedValue own(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written");
  qordex::CurrentUserRedirect redirect;
  EXPECT_NE(ERROR_SUCCESS, redirect.Redirect("S-1-5-21-7-7-7-1003"));
  own.Put(testbed::Value::Dword(5));
  EXPECT_EQ(testbed::Value::Dword(5), testbed::GetValue(HKEY_CURRENT_USER, "Software\\TarnikTest", "Written"));
}

TEST(UserHives, TheTestBedsUserIsAPersonNotTheSystem) { EXPECT_FALSE(qordex::RunsAsSystem()); }

}  // namespace
