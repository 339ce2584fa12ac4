// The way back end to end under Wine: one record of the machine's own values, kept whole by
// runs at the same time and by both builds; backups that write over nothing; imports that
// delete nothing the tool did not put there; every write read back.
#include <gtest/gtest.h>

#include "CatalogueKeys.h"
#include "Handles.h"
#include "RegKey.h"
#include "WayBackSupport.h"

namespace {

using testbed::GetValue;
using testbed::PutValue;
using testbed::Value;
using namespace testbed::keys;
using wayback::Lines;

const char kPoliciesRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies";
const char kTaskManagerPolicy[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// The system's reg of the system's own bitness (the 64-bit one under WOW64).
std::string NativeReg() {
  return testbed::UnderWow64() ? "C:\\windows\\sysnative\\reg.exe" : "C:\\windows\\system32\\reg.exe";
}

std::string BackupPath(const std::string& output) {
  for (const std::string& line : Lines(output))
    if (line.rfind("backup: ", 0) == 0) return line.substr(8);
  return "";
}

// True when the output has the line, whole.
bool HasLine(const std::string& output, const std::string& line) {
  for (const std::string& l : Lines(output))
    if (l == line) return true;
  return false;
}

// The snapshot without the key entries at or below the key that holds a foreign value: that
// key stays, with what others put in it; its catalogue values are compared still.
wayback::Snapshot WithoutKeysOf(wayback::Snapshot snapshot, const std::string& kept) {
  for (auto it = snapshot.begin(); it != snapshot.end();)
    if (it->first.rfind(kept, 0) == 0 && it->first.find(" : ") == std::string::npos)
      it = snapshot.erase(it);
    else
      ++it;
  return snapshot;
}

class WayBack : public testing::Test {
 protected:
  void SetUp() override {
    x86_ = wayback::CopyTool("qordex-wayback-x86", testbed::BinFolder());
    if (!wayback::Bin64Folder().empty()) x64_ = wayback::CopyTool("qordex-wayback-x64", wayback::Bin64Folder());
  }

  // A machine whose items all need the tool, with keys missing where the catalogue creates them.
  void FreshMachine() {
    ASSERT_EQ(0u, Run(x86_, "restore all --no-backup").exitCode);
    for (REGSAM view : {testbed::kView32, testbed::kView64}) {
      testbed::DeleteKeyTree(HKLM, "SOFTWARE\\Microsoft\\Dfrg", testbed::UnderWow64() ? view : 0);
      testbed::DeleteKeyTree(HKLM, "SOFTWARE\\Microsoft\\PCHealth", testbed::UnderWow64() ? view : 0);
    }
    testbed::DeleteKeyTree(HKCU, kPoliciesRoot);
    testbed::DeleteKeyTree(HKLM, kNetBT);
    statefolder::Remove();
  }

  testbed::RunResult Run(const std::string& exe, const std::string& args) {
    return testbed::RunProgram("\"" + exe + "\" " + args);
  }
  std::string Line(const std::string& exe, const std::string& args) { return "\"" + exe + "\" " + args; }

  wayback::SharedStateGuard shared_;
  std::string x86_, x64_;
};

// Two runs at once, of disjoint and of overlapping selections: each value's first state
// enters the record exactly once, so the record brings every value back.
TEST_F(WayBack, RunsAtTheSameTimeLeaveACompleteRecord) {
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"apply system desktop --no-backup", "apply service network --no-backup"},
      {"apply all", "apply desktop service"},
      {"apply network 2.6", "restore all"},
  };
  for (int round = 0; round < 3; ++round)
    for (const auto& [first, second] : pairs) {
      FreshMachine();
      const wayback::Snapshot before = wayback::TakeSnapshot();
      const std::vector<testbed::RunResult> runs = wayback::RunTogether({Line(x86_, first), Line(x86_, second)});
      EXPECT_EQ(0u, runs[0].exitCode) << first << ": " << runs[0].output;
      EXPECT_EQ(0u, runs[1].exitCode) << second << ": " << runs[1].output;
      const testbed::RunResult back = Run(x86_, "rollback --original");
      ASSERT_EQ(0u, back.exitCode) << back.output;
      EXPECT_EQ("", wayback::Differences(before, wayback::TakeSnapshot()))
          << "round " << round << ": " << first << " | " << second;
    }
}

TEST_F(WayBack, ABackupNeverWritesOverTheRecordOrAnExistingFile) {
  FreshMachine();
  ASSERT_EQ(0u, Run(x86_, "apply 2.6 --no-backup").exitCode);
  const std::string record = statefolder::Path() + "originals.reg";
  const std::string recorded = wayback::ReadAll(record);
  ASSERT_FALSE(recorded.empty());
  ASSERT_EQ(0u, Run(x86_, "restore 2.6 --no-backup").exitCode);
  const Value desktop = GetValue(HKCU, kExplorer, "DesktopProcess");

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string existing = std::string(temp) + "qordex-wayback-existing.reg";
  const std::string readOnly = std::string(temp) + "qordex-wayback-readonly.reg";
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  wayback::WriteAll(existing, "keep me");
  wayback::WriteAll(readOnly, "keep me too");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  std::string lower = record;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  char shortName[MAX_PATH] = {};
  GetShortPathNameA(record.c_str(), shortName, MAX_PATH);
  struct Case {
    std::string args;
    const char* why;
  } cases[] = {
      {"--backup \"" + record + "\"", "record of originals"},
      {"--backup \"" + record + "\" --force", "record of originals"},
      {"--backup \"" + lower + "\" --force", "record of originals"},
      {"--backup \"" + statefolder::Path() + "backups\\..\\.\\originals.reg\" --force", "record of originals"},
      {"--backup \"" + std::string(shortName) + "\" --force", "record of originals"},
      {"--backup \"" + existing + "\"", "exists"},
      {"--backup \"" + readOnly + "\"", "exists"},
  };
  for (const Case& c : cases) {
    const testbed::RunResult r = Run(x86_, "apply 2.6 " + c.args);
    EXPECT_EQ(1u, r.exitCode) << c.args << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.why)) << c.args << ": " << r.output;
    EXPECT_EQ(recorded, wayback::ReadAll(record)) << c.args;
    EXPECT_EQ(desktop, GetValue(HKCU, kExplorer, "DesktopProcess")) << c.args;
  }
  EXPECT_EQ("keep me", wayback::ReadAll(existing));
  EXPECT_EQ("keep me too", wayback::ReadAll(readOnly));

  // --force replaces the user's own file, and only that.
  const testbed::RunResult forced = Run(x86_, "apply 2.6 --backup \"" + existing + "\" --force");
  EXPECT_EQ(0u, forced.exitCode) << forced.output;
  EXPECT_EQ(0u, wayback::ReadAll(existing).find(wayback::Utf16("Windows Registry Editor Version 5.00")));
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(readOnly.c_str());
  DeleteFileA(existing.c_str());

  // A run that changes nothing writes no per-run file.
  statefolder::Remove();
  ASSERT_EQ(0u, Run(x86_, "apply 2.6").exitCode);
  const testbed::RunResult again = Run(x86_, "apply 2.6");
  EXPECT_EQ(0u, again.exitCode) << again.output;
  EXPECT_EQ("", BackupPath(again.output)) << again.output;
}

// Values that others put in a key the backup lists as missing survive the registry editor's
// import of that backup and the tool's rollback of it.
TEST_F(WayBack, ImportAndRollbackKeepWhatOthersPutInAMissingKey) {
  FreshMachine();
  const wayback::Snapshot before = wayback::TakeSnapshot();
  const testbed::RunResult applied = Run(x86_, "apply all");
  ASSERT_EQ(0u, applied.exitCode) << applied.output;
  const std::string backup = BackupPath(applied.output);
  ASSERT_FALSE(backup.empty()) << applied.output;
  EXPECT_EQ(std::string::npos, wayback::ReadAll(backup).find(wayback::Utf16("[-").substr(2)));
  PutValue(HKCU, kTaskManagerPolicy, "DisableTaskMgr", Value::Dword(1));
  PutValue(HKLM, kNetBT, "ForeignValue", Value::Sz("theirs"));

  for (const std::string& how : {NativeReg() + " import \"" + backup + "\"", Line(x86_, "rollback \"" + backup + "\"")}) {
    const testbed::RunResult r = testbed::RunProgram(how);
    EXPECT_EQ(0u, r.exitCode) << how << ": " << r.output;
    EXPECT_EQ(Value::Dword(1), GetValue(HKCU, kTaskManagerPolicy, "DisableTaskMgr")) << how;
    EXPECT_EQ(Value::Sz("theirs"), GetValue(HKLM, kNetBT, "ForeignValue")) << how;
    EXPECT_EQ(Value::Absent(), GetValue(HKCU, kPolicies, "NoLowDiskSpaceChecks")) << how;
    wayback::Snapshot now = wayback::TakeSnapshot();
    // The import may leave keys it created, empty; the foreign values keep theirs.
    for (auto& [name, value] : now)
      if (value == Value::Sz("key") && !before.at(name).exists) value = Value::Absent();
    EXPECT_EQ("", wayback::Differences(before, now)) << how;
    ASSERT_EQ(0u, Run(x86_, "apply all --no-backup").exitCode);
  }
}

// Both builds share one record: whichever applies first records the originals, and a
// rollback by either build returns every value of both views. The sequence of the closing
// note: two x86 runs at once, an x64 apply, a foreign value, an import, the rollback.
TEST_F(WayBack, BothBuildsShareOneRecordAndEitherRollsBack) {
  if (x64_.empty()) GTEST_SKIP() << "no x64 build to run on this system";
  for (const std::string& rollbackBy : {x86_, x64_}) {
    FreshMachine();
    const wayback::Snapshot before = wayback::TakeSnapshot();
    std::printf("== x86 apply system desktop | x86 apply service network, at once\n");
    const std::vector<testbed::RunResult> runs =
        wayback::RunTogether({Line(x86_, "apply system desktop"), Line(x86_, "apply service network")});
    for (const testbed::RunResult& r : runs) {
      EXPECT_EQ(0u, r.exitCode) << r.output;
      std::printf("%s(exit %lu)\n", r.output.c_str(), r.exitCode);
    }
    testbed::RunResult r = Run(x64_, "apply all");
    EXPECT_EQ(0u, r.exitCode) << r.output;
    std::printf("== x64 apply all\n%s(exit %lu)\n", r.output.c_str(), r.exitCode);
    PutValue(HKCU, kTaskManagerPolicy, "DisableTaskMgr", Value::Dword(1));
    const std::string firstBackup = BackupPath(runs[1].output);
    r = testbed::RunProgram(NativeReg() + " import \"" + firstBackup + "\"");
    EXPECT_EQ(0u, r.exitCode) << r.output;
    std::printf("== reg import %s\n(exit %lu)\n", firstBackup.c_str(), r.exitCode);
    r = Run(rollbackBy, "rollback --original");
    EXPECT_EQ(0u, r.exitCode) << r.output;
    std::printf("== %s rollback --original\n%s(exit %lu)\n", rollbackBy == x64_ ? "x64" : "x86", r.output.c_str(),
                r.exitCode);
    const std::string kept = std::string("HKCU\\") + kPoliciesRoot;
    EXPECT_EQ("", wayback::Differences(WithoutKeysOf(before, kept), WithoutKeysOf(wayback::TakeSnapshot(), kept)))
        << "rolled back by " << rollbackBy;
    EXPECT_NE(std::string::npos, r.output.find("kept HKEY_USERS\\" + testbed::OwnSid() + "\\" + kPoliciesRoot)) << r.output;
    EXPECT_EQ(Value::Dword(1), GetValue(HKCU, kTaskManagerPolicy, "DisableTaskMgr"));
    r = Run(x64_, "apply 2.6 --backup \"" + statefolder::Path() + "originals.reg\" --force");
    EXPECT_EQ(1u, r.exitCode) << r.output;
    std::printf("== x64 apply 2.6 --backup originals.reg --force\n%s(exit %lu)\n", r.output.c_str(), r.exitCode);
  }
}

// A key that refuses the write: the apply reads back what it holds, names the item and fails.
TEST_F(WayBack, AnApplyThatDidNotTakeFailsAndNamesTheItem) {
  struct Case {
    const char* what;
    const char* sddl;  // the key's DACL while the apply runs
    const char* said;
    bool recordWritten;
  } cases[] = {
      {"an empty DACL", "D:", "cannot read 3.6 ", false},
      {"read only", "D:(A;;KR;;;WD)", "did not take: 3.6 ", true},
  };
  // The running account's values are named in its hive.
  const std::string own = "HKEY_USERS\\" + testbed::OwnSid() + "\\";
  for (const Case& c : cases) {
    FreshMachine();
    PutValue(HKCU, kPolicies, "NoLowDiskSpaceChecks", Value::Dword(0));
    {
      // The key's own security, given back however the case ends.
      struct KeySecurity {
        tarnik::RegKey key;
        std::string saved;
        KeySecurity() {
          key.Open(HKCU, kPolicies, READ_CONTROL | WRITE_DAC);
          DWORD size = 0;
          RegGetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION, nullptr, &size);
          saved.resize(size);
          RegGetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION, &saved[0], &size);
        }
        ~KeySecurity() { RegSetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION, &saved[0]); }
      } security;
      ASSERT_NE(nullptr, security.key.Handle());
      tarnik::UniqueLocal<PSECURITY_DESCRIPTOR> sd;
      using Convert = BOOL(WINAPI*)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
      const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleA("advapi32.dll"), "ConvertStringSecurityDescriptorToSecurityDescriptorA")));
      ASSERT_TRUE(convert && convert(c.sddl, 1, sd.put(), nullptr)) << c.what;
      ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(security.key.Handle(), DACL_SECURITY_INFORMATION, sd.get())) << c.what;
      const testbed::RunResult r = Run(x86_, "apply 3.6");
      std::printf("== apply 3.6, its key with %s\n%s(exit %lu)\n", c.what, r.output.c_str(), r.exitCode);
      EXPECT_EQ(1u, r.exitCode) << c.what << ": " << r.output;
      EXPECT_NE(std::string::npos, r.output.find(c.said + own)) << c.what << ": " << r.output;
      EXPECT_EQ(c.recordWritten, GetFileAttributesA((statefolder::Path() + "originals.reg").c_str()) !=
                                     INVALID_FILE_ATTRIBUTES)
          << c.what;
    }
    EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kPolicies, "NoLowDiskSpaceChecks")) << c.what;
  }
}

TEST_F(WayBack, RollbackWhatIfShowsThePlanAndWritesNothing) {
  FreshMachine();
  testbed::RunResult r = Run(x86_, "rollback --original --what-if");
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("no record of originals yet")) << r.output;
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(statefolder::Path().c_str()));

  ASSERT_EQ(0u, Run(x86_, "apply 2.6 --no-backup").exitCode);
  const wayback::Snapshot applied = wayback::TakeSnapshot();
  r = Run(x86_, "rollback --original --what-if");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("\\Explorer\\DesktopProcess: REG_DWORD 1 (0x00000001) -> REG_DWORD 0 (0x00000000)"))
      << r.output;
  EXPECT_EQ("", wayback::Differences(applied, wayback::TakeSnapshot()));
}

// A rollback of some items puts back their values as the record holds them and nothing else;
// planned, it writes nothing; the record stays as it is.
TEST_F(WayBack, ARollbackOfItemsPutsBackOnlyTheirValues) {
  FreshMachine();
  PutValue(HKCU, kDesktop, "MenuShowDelay", Value::Sz("400"));
  const Value desktop = GetValue(HKCU, kExplorer, "DesktopProcess");
  const wayback::Snapshot before = wayback::TakeSnapshot();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string file = std::string(temp) + "qordex-wayback-items.reg";
  DeleteFileA(file.c_str());
  ASSERT_EQ(0u, Run(x86_, "apply 2.2 2.6 --backup \"" + file + "\"").exitCode);
  ASSERT_EQ(Value::Sz("0"), GetValue(HKCU, kDesktop, "MenuShowDelay"));
  ASSERT_EQ(Value::Dword(1), GetValue(HKCU, kExplorer, "DesktopProcess"));
  const std::string recordPath = statefolder::Path() + "originals.reg";
  const std::string record = wayback::ReadAll(recordPath);
  const wayback::Snapshot applied = wayback::TakeSnapshot();

  testbed::RunResult r = Run(x86_, "rollback --original 2.2 --what-if");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("\\Control Panel\\Desktop\\MenuShowDelay: REG_SZ \"0\" -> REG_SZ \"400\""))
      << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("DesktopProcess")) << r.output;
  EXPECT_EQ("", wayback::Differences(applied, wayback::TakeSnapshot()));

  // 2.4 was never applied: named, and no failure.
  r = Run(x86_, "rollback --original 2.2 2.4");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_TRUE(HasLine(r.output, "put back 1 value")) << r.output;
  EXPECT_TRUE(HasLine(r.output, "2.4: the record holds nothing of it")) << r.output;
  EXPECT_EQ(Value::Sz("400"), GetValue(HKCU, kDesktop, "MenuShowDelay"));
  EXPECT_EQ(Value::Dword(1), GetValue(HKCU, kExplorer, "DesktopProcess"));
  EXPECT_EQ(record, wayback::ReadAll(recordPath));

  // The rest comes back with the whole record, which still holds 2.2's original too.
  r = Run(x86_, "rollback --original");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ("", wayback::Differences(before, wayback::TakeSnapshot()));
  EXPECT_EQ(record, wayback::ReadAll(recordPath));

  // A run's backup, of one item: FILE comes first, the items after it.
  ASSERT_EQ(0u, Run(x86_, "apply 2.2 2.6 --no-backup").exitCode);
  r = Run(x86_, "rollback \"" + file + "\" 2.6");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(desktop, GetValue(HKCU, kExplorer, "DesktopProcess"));
  EXPECT_EQ(Value::Sz("0"), GetValue(HKCU, kDesktop, "MenuShowDelay"));
  DeleteFileA(file.c_str());
}

// A key the record lists as absent goes with a rollback of items only when every catalogue
// value below it is theirs; else their values there are deleted and the key stays.
TEST_F(WayBack, ARollbackOfItemsRemovesAnAbsentKeyOnlyWhenItsValuesAreAllTheirs) {
  FreshMachine();
  const wayback::Snapshot before = wayback::TakeSnapshot();
  ASSERT_EQ(0u, Run(x86_, "apply 3.1 3.4 3.6 --no-backup").exitCode);
  const std::vector<REGSAM> views =
      testbed::UnderWow64() ? std::vector<REGSAM>{testbed::kView32, testbed::kView64} : std::vector<REGSAM>{0};
  for (REGSAM view : views) ASSERT_TRUE(testbed::KeyExists(HKLM, "SOFTWARE\\Microsoft\\PCHealth", view));

  // PCHealth holds 3.4's values alone: it goes, in every view; 3.1's and 3.6's stay.
  testbed::RunResult r = Run(x86_, "rollback --original 3.4");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_TRUE(HasLine(r.output, "removed HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth")) << r.output;
  for (REGSAM view : views) EXPECT_FALSE(testbed::KeyExists(HKLM, "SOFTWARE\\Microsoft\\PCHealth", view)) << view;
  EXPECT_EQ(Value::Sz("Y"), GetValue(HKLM, kDfrg, "Enable"));
  EXPECT_EQ(Value::Dword(1), GetValue(HKCU, kPolicies, "NoLowDiskSpaceChecks"));
  r = Run(x86_, "rollback --original");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ("", wayback::Differences(before, wayback::TakeSnapshot()));

  // A record that lists the key of four items (4.1 to 4.4) as absent, naming two of them.
  ASSERT_EQ(0u, Run(x86_, "apply 4.1 4.2 --no-backup").exitCode);
  const Value pmtu = GetValue(HKLM, kTcpip, "EnablePMTUDiscovery"), bhDetect = GetValue(HKLM, kTcpip, "EnablePMTUBHDetect");
  ASSERT_TRUE(pmtu.exists && bhDetect.exists);
  PutValue(HKLM, kTcpip, "Tcp1323Opts", Value::Dword(1));
  const std::string tcpip = std::string("HKEY_LOCAL_MACHINE\\") + kTcpip;
  wayback::WriteAll(statefolder::Path() + "originals.reg",
                    wayback::Utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                                                "; key absent before: " + tcpip + "\r\n\r\n"
                                                "[" + tcpip + "]\r\n"
                                                "\"DefaultTTL\"=-\r\n\"EnablePMTUDiscovery\"=-\r\n"
                                                "\"EnablePMTUBHDetect\"=-\r\n\r\n"
                                                "; end of backup: 4 entries\r\n"));
  // 4.1 alone: its value goes; 4.2's (named by the record) and 4.3's (below the key) stay.
  r = Run(x86_, "rollback --original 4.1");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("Tcpip\\Parameters:")) << r.output;
  EXPECT_EQ(Value::Absent(), GetValue(HKLM, kTcpip, "DefaultTTL"));
  EXPECT_EQ(pmtu, GetValue(HKLM, kTcpip, "EnablePMTUDiscovery"));
  EXPECT_EQ(bhDetect, GetValue(HKLM, kTcpip, "EnablePMTUBHDetect"));
  EXPECT_EQ(Value::Dword(1), GetValue(HKLM, kTcpip, "Tcp1323Opts"));
  // 4.3, which the record holds only by the key: its value goes, the key stays.
  r = Run(x86_, "rollback --original 4.3");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(Value::Absent(), GetValue(HKLM, kTcpip, "Tcp1323Opts"));
  EXPECT_EQ(pmtu, GetValue(HKLM, kTcpip, "EnablePMTUDiscovery"));
  // The four: the key would go, but the system's own values keep it.
  ASSERT_TRUE(GetValue(HKLM, kTcpip, "Hostname").exists);
  r = Run(x86_, "rollback --original 4.1 4.2 4.3 4.4");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("kept " + tcpip + ": ")) << r.output;
  EXPECT_EQ(Value::Absent(), GetValue(HKLM, kTcpip, "EnablePMTUDiscovery"));
  EXPECT_TRUE(testbed::KeyExists(HKLM, kTcpip));
}

// A run that cannot get the lock (another holds it) says so and writes nothing.
TEST_F(WayBack, ARunThatCannotGetTheLockWritesNothing) {
  FreshMachine();
  ASSERT_EQ(0u, Run(x86_, "apply 2.6 --no-backup").exitCode);
  ASSERT_EQ(0u, Run(x86_, "restore 2.6 --no-backup").exitCode);
  const std::string record = wayback::ReadAll(statefolder::Path() + "originals.reg");
  const Value desktop = GetValue(HKCU, kExplorer, "DesktopProcess");
  tarnik::UniqueFileHandle held(CreateFileA((statefolder::Path() + "qordex.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                                            0, nullptr, OPEN_ALWAYS, 0, nullptr));
  ASSERT_TRUE(held);
  const testbed::RunResult r = Run(x86_, "apply 2.6");
  held.reset();
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("another qordex run holds the lock")) << r.output;
  EXPECT_EQ(desktop, GetValue(HKCU, kExplorer, "DesktopProcess"));
  EXPECT_EQ(record, wayback::ReadAll(statefolder::Path() + "originals.reg"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((statefolder::Path() + "backups").c_str()));
}

TEST_F(WayBack, TheBootMenuTimeoutIsSetOnlyWhereItReadsBack) {
  FreshMachine();
  const std::string file = statefolder::Path() + "..\\qordex-wayback-boot.reg";
  struct Case {
    const char* seconds;
    DWORD exitCode;
    const char* said;
  } cases[] = {
      {"-5", 1, "qordex: refused "},
      {"99999999999", 1, "qordex: refused "},
      // No boot store under Wine: the write does not take, and the read back says so.
      {"12", 1, "did not take: 1.6 boot-menu timeout: holds 30 seconds, should hold 12 seconds"},
  };
  for (const Case& c : cases) {
    wayback::WriteAll(file, wayback::Utf16(std::string("Windows Registry Editor Version 5.00\r\n\r\n") +
                                               "; boot-menu timeout: " + c.seconds + " seconds\r\n\r\n"
                                               "; end of backup: 1 entries\r\n"));
    const testbed::RunResult r = Run(x86_, "rollback \"" + file + "\"");
    EXPECT_EQ(c.exitCode, r.exitCode) << c.seconds << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.said)) << c.seconds << ": " << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("set to")) << c.seconds << ": " << r.output;
  }
  DeleteFileA(file.c_str());
}

// The catalogue's guard is journalled: where a program dies before its guards end, the next
// program's UndoLeftovers puts every value back and removes the keys that were absent.
TEST(SavedCatalogue, WhatADeadProgramChangedIsPutBackByTheNext) {
  const wayback::Snapshot before = wayback::TakeSnapshot();
  {
    statefolder::Guard folder;
    // Never ended, as in a program that died mid-test.
    static_cast<void>(new testbed::SavedCatalogue());
    PutValue(HKCU, kPolicies, "NoLowDiskSpaceChecks", Value::Dword(7));
    PutValue(HKLM, kTcpip, "DefaultTTL", Value::Absent());
    int created = 0;
    for (const testbed::CatalogueSpot& s : testbed::CatalogueSpots())
      if (s.name.empty() && !testbed::KeyExists(s.root, s.key, s.view) && created++ < 2)
        PutValue(s.root, s.key, "left by a test", Value::Sz("x"), s.view);
    ASSERT_NE("", wayback::Differences(before, wayback::TakeSnapshot()));
  }
  EXPECT_LT(0, testbed::UndoLeftovers());
  EXPECT_EQ("", wayback::Differences(before, wayback::TakeSnapshot()));
}

}  // namespace
