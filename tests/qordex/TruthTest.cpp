// Corners where the tool must say what is true and touch only what it should: registry links
// below a key rollback removes, the record's path in other case, a timeout that needs no
// write, a --backup file that appears while the run waits for the lock, and the store's
// leftovers and words.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <thread>

#include "CatalogueKeys.h"
#include "Handles.h"
#include "RegKey.h"
#include "WayBackSupport.h"

namespace {

using testbed::GetValue;
using testbed::PutValue;
using testbed::Value;
using namespace testbed::keys;
using Json = nlohmann::json;

std::wstring WideAscii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A registry link at HKCU\path to HKCU\target (volatile: it never outlives the wineserver).
LONG PlantLink(const std::string& path, const std::string& target) {
  tarnik::RegKey link;
  const LONG r = link.Create(HKEY_CURRENT_USER, WideAscii(path), KEY_ALL_ACCESS | KEY_CREATE_LINK,
                             REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE);
  if (r != ERROR_SUCCESS) return r;
  const std::wstring to = L"\\Registry\\User\\" + WideAscii(testbed::OwnSid() + "\\" + target);
  return link.SetValue(L"SymbolicLinkValue", REG_LINK, to.c_str(), static_cast<DWORD>(to.size() * sizeof(wchar_t)));
}

// Deletes the link itself, never its target.
void RemoveLink(const std::string& path) {
  tarnik::RegKey link;
  if (link.Open(HKEY_CURRENT_USER, WideAscii(path), DELETE | KEY_READ, REG_OPTION_OPEN_LINK) != ERROR_SUCCESS) return;
  using NtDeleteKeyFn = LONG(WINAPI*)(HANDLE);
  const auto deleteKey =
      reinterpret_cast<NtDeleteKeyFn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
  if (deleteKey) deleteKey(link.Handle());
}

class Truth : public testing::Test {
 protected:
  void SetUp() override {
    const std::string version = testbed::RunningAs();
    exe_ = wayback::CopyTool("qordex-truth-test", testbed::BinFolder());
    if (version == "xp") {
      // The program sees XP through a name of its own.
      const std::string named = exe_.substr(0, exe_.size() - 4) + "_truth_xp.exe";
      ASSERT_TRUE(CopyFileA(exe_.c_str(), named.c_str(), FALSE));
      exe_ = named;
      PutValue(HKCU, "Software\\Wine\\AppDefaults\\qordex_truth_xp.exe", "Version", Value::Sz("winxp"));
    }
    folder_ = exe_.substr(0, exe_.find_last_of('\\') + 1);
    store_ = statefolder::Path();
  }
  testbed::RunResult Run(const std::string& args) const { return testbed::RunProgram("\"" + exe_ + "\" " + args); }
  static std::string Head() { return "Windows Registry Editor Version 5.00\r\n\r\n"; }

  wayback::SharedStateGuard shared_;
  std::string exe_, folder_, store_;
};

// ---- registry links below a key that rollback removes ----

TEST_F(Truth, ARegistryLinkBelowAKeyToRemoveIsKeptNamedAndNotFollowed) {
  const std::string target = "Software\\QordexTruthLinkTarget";
  struct Case {
    const char* what;
    std::string link;    // where the link is planted
    bool targetValues;   // the target holds a value of its own (else only an empty subkey)
  } cases[] = {
      {"a link below the key, to a key with values", std::string(kPolicies) + "\\planted", true},
      {"a link below the key, to a key with an empty subkey", std::string(kPolicies) + "\\planted", false},
      {"the key itself a link", kPolicies, true},
  };
  const std::string removed = "HKEY_USERS\\" + testbed::OwnSid() + "\\" + kPolicies;
  const std::string file = folder_ + "absent-policies.reg";
  wayback::WriteAll(file, wayback::Utf16(Head() + "; key absent before: " + removed + "\r\n\r\n; end of backup: 1 entry\r\n"));
  for (const Case& c : cases) {
    testbed::DeleteKeyTree(HKCU, kPolicies, 0);
    testbed::DeleteKeyTree(HKCU, target, 0);
    if (c.targetValues) PutValue(HKCU, target, "OwnValue", Value::Dword(7));
    ASSERT_EQ(ERROR_SUCCESS, tarnik::RegKey().Create(HKCU, target + "\\Below", KEY_READ));
    const LONG planted = PlantLink(c.link, target);
    if (planted != ERROR_SUCCESS) {
      testbed::DeleteKeyTree(HKCU, target, 0);
      GTEST_SKIP() << "the platform does not make registry links (error " << planted << ")";
    }
    // The link leads to the target: its subkey is seen through it.
    ASSERT_EQ(ERROR_SUCCESS, tarnik::RegKey().Open(HKCU, c.link + "\\Below", KEY_READ)) << c.what;
    const testbed::RunResult r = Run("rollback \"" + file + "\"");
    const std::string linkPath = "HKEY_USERS\\" + testbed::OwnSid() + "\\" + c.link;
    RemoveLink(c.link);
    EXPECT_EQ(0u, r.exitCode) << c.what << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find("kept " + removed + ": " + linkPath + " is a registry link"))
        << c.what << ": " << r.output;
    // The link's target is whole.
    EXPECT_EQ(ERROR_SUCCESS, tarnik::RegKey().Open(HKCU, target + "\\Below", KEY_READ)) << c.what;
    if (c.targetValues) {
      EXPECT_EQ(Value::Dword(7), GetValue(HKCU, target, "OwnValue")) << c.what;
    }
    testbed::DeleteKeyTree(HKCU, target, 0);
  }
  testbed::DeleteKeyTree(HKCU, kPolicies, 0);
}

// ---- the record's path, a timeout left alone, a --backup file made meanwhile ----

TEST_F(Truth, BackupOntoTheRecordsPathInOtherCaseIsRefusedBeforeTheRecordExists) {
  statefolder::Remove();
  std::string upper = store_ + "originals.reg";
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  const Value before = GetValue(HKCU, kExplorer, "DesktopProcess");
  const testbed::RunResult r = Run("apply 2.6 --backup \"" + upper + "\"");
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("is the record of originals")) << r.output;
  EXPECT_EQ(before, GetValue(HKCU, kExplorer, "DesktopProcess"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((store_ + "originals.reg").c_str()));
}

TEST_F(Truth, RollbackOfTheTimeoutItHoldsWritesNoBootIniBelowVersionSix) {
  if (testbed::RunningAs() != "xp") GTEST_SKIP() << "the boot-menu timeout lives in c:\\boot.ini below major version 6";
  const std::string saved = wayback::ReadAll("C:\\boot.ini");
  const bool existed = GetFileAttributesA("C:\\boot.ini") != INVALID_FILE_ATTRIBUTES;
  DeleteFileA("C:\\boot.ini");
  const testbed::RunResult status = Run("status --json");
  ASSERT_EQ(0u, status.exitCode) << status.output;
  const int seconds = Json::parse(status.output)["os"]["bootTimeout"].get<int>();
  const std::string file = folder_ + "same-timeout.reg";
  wayback::WriteAll(file, wayback::Utf16(Head() + "; boot-menu timeout: " + std::to_string(seconds) +
                                         " seconds\r\n\r\n; end of backup: 1 entry\r\n"));
  const testbed::RunResult r = Run("rollback \"" + file + "\"");
  const bool made = GetFileAttributesA("C:\\boot.ini") != INVALID_FILE_ATTRIBUTES;
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, "C:\\boot.ini");
  DeleteFileA("C:\\boot.ini");
  if (existed) wayback::WriteAll("C:\\boot.ini", saved);
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_FALSE(made) << "rollback of a timeout of " << seconds << " seconds, which it holds, wrote c:\\boot.ini: "
                     << r.output;
}

// The run checks --backup's path before it waits for the lock; a file made there while it
// waits is kept as well, and the run fails.
TEST_F(Truth, AFileMadeAtTheBackupPathWhileTheRunWaitsForTheLockIsKept) {
  const std::string target = folder_ + "appears.reg";
  DeleteFileA(target.c_str());
  ASSERT_EQ(0u, Run("apply 2.6 --no-backup").exitCode);
  ASSERT_EQ(0u, Run("restore 2.6 --no-backup").exitCode);
  const Value before = GetValue(HKCU, kExplorer, "DesktopProcess");
  tarnik::UniqueFileHandle held(CreateFileA((store_ + "qordex.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_ALWAYS, 0, nullptr));
  ASSERT_TRUE(held);
  testbed::RunResult r;
  std::thread run([&] { r = Run("apply 2.6 --backup \"" + target + "\""); });
  // Whenever the file comes (before or after the run's first check), it must stay as made.
  Sleep(2000);
  wayback::WriteAll(target, "made by another program");
  held.reset();
  run.join();
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(target + " exists")) << r.output;
  EXPECT_EQ("made by another program", wayback::ReadAll(target));
  EXPECT_EQ(before, GetValue(HKCU, kExplorer, "DesktopProcess"));
  DeleteFileA(target.c_str());
}

// ---- the store's leftovers and its words ----

TEST_F(Truth, LeftoversOfAnInterruptedRunAreRemovedUnderTheLock) {
  ASSERT_EQ(0u, Run("restore 2.6 --no-backup").exitCode);
  statefolder::Remove();
  ASSERT_EQ(0u, Run("apply 2.6").exitCode);
  const std::vector<std::string> leftovers = {store_ + "originals.reg.4242.partial",
                                              store_ + "backups\\qordex-20260101-000000-001.reg.4243.partial"};
  for (const std::string& file : leftovers) wayback::WriteAll(file, "cut off");
  const std::string notOurs = store_ + "kept.partial";  // a folder of that name is no write of the tool's
  ASSERT_TRUE(CreateDirectoryA(notOurs.c_str(), nullptr));
  const testbed::RunResult r = Run("restore 2.6");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  for (const std::string& file : leftovers) EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file.c_str())) << file;
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(notOurs.c_str()));
  RemoveDirectoryA(notOurs.c_str());
}

TEST_F(Truth, EveryRefusalOfTheStoreNamesItsRealCause) {
  std::string folder = store_;
  folder.pop_back();
  {
    // The store's path is a file.
    statefolder::Remove();
    wayback::WriteAll(folder, "not a folder");
    const testbed::RunResult r = Run("apply 2.6");
    DeleteFileA(folder.c_str());
    EXPECT_EQ(1u, r.exitCode) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(folder + " is a file, not the folder")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("move it aside")) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("Invalid name")) << r.output;
  }
  {
    // Refused after the lock was made: the lock is written, no setting and no backup.
    statefolder::Remove();
    ASSERT_EQ(0u, Run("apply 2.6").exitCode);
    ASSERT_EQ(0u, Run("restore 2.6 --no-backup").exitCode);
    wayback::WriteAll(store_ + "originals.reg", "not a record");
    const Value before = GetValue(HKCU, kExplorer, "DesktopProcess");
    const testbed::RunResult r = Run("apply 2.6");
    EXPECT_EQ(1u, r.exitCode) << r.output;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((store_ + "qordex.lock").c_str()));
    EXPECT_EQ(std::string::npos, r.output.find("nothing was written")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("no setting was changed and no backup written")) << r.output;
    EXPECT_EQ(before, GetValue(HKCU, kExplorer, "DesktopProcess"));
  }
}

TEST_F(Truth, ASecondRollbackToTheOriginalsSaysInTextAndJsonThatNothingChanged) {
  ASSERT_EQ(0u, Run("restore 2.6 --no-backup").exitCode);
  statefolder::Remove();
  ASSERT_EQ(0u, Run("apply 2.6").exitCode);
  testbed::RunResult r = Run("rollback --original");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("put back 1 value")) << r.output;
  r = Run("rollback --original");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("put back 1 value")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("nothing to put back")) << r.output;
  r = Run("rollback --original --json");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_FALSE(Json::parse(r.output)["changed"].get<bool>()) << r.output;
}

// Beside the x86 tool, the x64 library is refused by --version as by every other command.
TEST_F(Truth, VersionRefusesTheLibraryOfTheOtherBuild) {
  const std::string bin64 = wayback::Bin64Folder();
  if (bin64.empty()) GTEST_SKIP() << "no x64 build to run on this system";
  const std::string exe = wayback::CopyTool("qordex-truth-other-build", testbed::BinFolder());
  const std::string folder = exe.substr(0, exe.find_last_of('\\') + 1);
  ASSERT_TRUE(CopyFileA((bin64 + "TarnikS1.dll").c_str(), (folder + "TarnikS1.dll").c_str(), FALSE));
  for (const char* command : {"--version", "status"}) {
    const testbed::RunResult r = testbed::RunProgram("\"" + exe + "\" " + command);
    EXPECT_EQ(1u, r.exitCode) << command << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find("cannot load " + folder + "TarnikS1.dll: ")) << command << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find("(error 193)")) << command << ": " << r.output;
  }
}

// ---- the store's checks, whatever the spelling of a path ----

// Sets a DACL from its text form; Wine keeps none, it changes the file's Unix mode instead.
DWORD SetDacl(const std::string& path, const char* sddl) {
  tarnik::UniqueLocal<PSECURITY_DESCRIPTOR> sd;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, sd.put(), nullptr))
    return GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted);
  return SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                               nullptr);
}

// A backup that would put 7 into DesktopProcess.
std::string PlantedBackup() {
  return wayback::Utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer]\r\n"
                        "\"DesktopProcess\"=dword:00000007\r\n\r\n; end of backup: 1 entry\r\n");
}

TEST_F(Truth, NoSpellingOfAPathReachesAroundTheStoresChecks) {
  const char kLinks[] = "C:\\qordex-links\\";
  if (GetFileAttributesA("y:\\") == INVALID_FILE_ATTRIBUTES || GetFileAttributesA(kLinks) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the links of store_links.sh are not in this prefix";
  statefolder::Remove();
  ASSERT_EQ(0u, Run("restore 2.6 --no-backup").exitCode);
  ASSERT_EQ(0u, Run("apply 2.6").exitCode);
  ASSERT_EQ(0u, Run("restore 2.6 --no-backup").exitCode);
  const Value before = GetValue(HKCU, kExplorer, "DesktopProcess");
  const std::string open = store_ + "backups\\open.reg";
  wayback::WriteAll(open, PlantedBackup());
  ASSERT_EQ(ERROR_SUCCESS, SetDacl(open, "D:P(A;;FA;;;WD)(A;;FA;;;SY)(A;;FA;;;BA)"));
  const std::string tail = store_.substr(3) + "backups\\open.reg";  // "ProgramData\\TarnikS1\\backups\\open.reg"
  std::string lower = open;
  for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  for (const std::string& spelling : {open, "\\\\?\\" + open, "y:\\" + tail, std::string(kLinks) + "store\\backups\\open.reg", lower}) {
    const testbed::RunResult r = Run("rollback \"" + spelling + "\"");
    EXPECT_EQ(1u, r.exitCode) << spelling << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find("grants write access to S-1-1-0")) << spelling << ": " << r.output;
    EXPECT_EQ(before, GetValue(HKCU, kExplorer, "DesktopProcess")) << spelling;
  }
  // The record's path spelled through the other drive letter is still the record.
  {
    const testbed::RunResult r = Run("apply 2.6 --backup \"y:\\" + store_.substr(3) + "originals.reg\"");
    EXPECT_EQ(1u, r.exitCode) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("is the record of originals")) << r.output;
  }
  // A link planted in the store, as a backup and as the record itself: the folders that hold
  // them are moved in for the run and out again.
  wayback::WriteAll("C:\\qordex-links-outside\\planted.reg", PlantedBackup());
  std::string folder = store_;
  folder.pop_back();
  struct Case {
    const char* what;
    std::string parked, in, planted, command;
  } cases[] = {
      {"a backup that is a link", std::string(kLinks) + "parked-backups", folder + "\\backups",
       store_ + "backups\\planted.reg", "rollback \"" + store_ + "backups\\planted.reg\""},
      {"the record a link", std::string(kLinks) + "parked-store", folder, store_ + "originals.reg", "rollback --original"},
  };
  for (const Case& c : cases) {
    const std::string aside = folder + ".aside";
    ASSERT_TRUE(MoveFileA(c.in.c_str(), aside.c_str())) << c.what << ": error " << GetLastError();
    ASSERT_TRUE(MoveFileA(c.parked.c_str(), c.in.c_str())) << c.what << ": error " << GetLastError();
    const testbed::RunResult r = Run(c.command);
    ASSERT_TRUE(MoveFileA(c.in.c_str(), c.parked.c_str())) << c.what << ": error " << GetLastError();
    ASSERT_TRUE(MoveFileA(aside.c_str(), c.in.c_str())) << c.what << ": error " << GetLastError();
    EXPECT_EQ(1u, r.exitCode) << c.what << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find("refused " + c.planted + ": it is a link to")) << c.what << ": " << r.output;
    EXPECT_EQ(before, GetValue(HKCU, kExplorer, "DesktopProcess")) << c.what;
  }
  DeleteFileA(open.c_str());
}

}  // namespace
