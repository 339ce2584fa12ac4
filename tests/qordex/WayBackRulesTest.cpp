// The way back's decisions, fed made-up facts: when a change counts as taken, what its report
// lists, what a rollback of some items puts back, who may own and write the state folder, and
// how per-run backups are named.
#include <gtest/gtest.h>

// GCC 12 warns of brace-initialised tables of strings as if they were read uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>

#include "CatalogueKeys.h"
#include "ChangeResult.h"
#include "Report.h"
#include "StoreRules.h"
#include "WayBack.h"

namespace {

using namespace qordex;
using namespace testbed::keys;

ValueOutcome Outcome(const ValueState& before, const ValueState& planned, bool readBack, const ValueState& after,
                     LONG readError = ERROR_SUCCESS) {
  ValueOutcome v;
  v.Item = "2.6";
  v.Where = {HKCU, kExplorer, false};
  v.Name = "DesktopProcess";
  v.Before = before;
  v.Planned = planned;
  v.ReadBack = readBack;
  v.After = after;
  v.ReadError = readError;
  return v;
}

TEST(ChangeResult, SuccessIsWhatTheReadBackShows) {
  const ValueState zero = ValueState::Dword(0), one = ValueState::Dword(1);
  struct Case {
    const char* what;
    ValueOutcome value;
    bool matched;
  } cases[] = {
      {"took", Outcome(zero, one, true, one), true},
      {"unchanged and left so", Outcome(one, one, true, one), true},
      {"did not take", Outcome(zero, one, true, zero), false},
      {"another type", Outcome(zero, one, true, ValueState::Sz("1")), false},
      {"deleted as planned", Outcome(one, ValueState::Absent(), true, ValueState::Absent()), true},
      {"not deleted", Outcome(one, ValueState::Absent(), true, one), false},
      {"never read back", Outcome(zero, one, false, one), false},
      {"read back refused", Outcome(zero, one, true, one, ERROR_ACCESS_DENIED), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.matched, c.value.Matched()) << c.what;
    ChangeResult r;
    r.Values = {Outcome(zero, one, true, one), c.value};
    EXPECT_EQ(c.matched, r.Succeeded()) << c.what;
  }

  ValueOutcome boot = TimeoutOutcome("1.6", 30, 12);
  boot.ReadBack = true;
  boot.After = SecondsState(30);  // no boot store: nothing changed
  EXPECT_FALSE(boot.Matched());
  boot.After = SecondsState(12);
  EXPECT_TRUE(boot.Matched());
  boot = TimeoutOutcome("1.6", 30, std::nullopt);  // left as it is, and found so
  boot.ReadBack = true;
  boot.After = SecondsState(30);
  EXPECT_TRUE(boot.Matched());
  EXPECT_FALSE(boot.Changes());
  EXPECT_FALSE(boot.Written);

  ChangeResult keys;
  keys.Keys = {{{HKLM, kDfrg, false}, KeyOutcome::Kept, ERROR_SUCCESS, "it holds values of its own"}};
  EXPECT_TRUE(keys.Succeeded());
  keys.Keys.push_back({{HKLM, kLayout, false}, KeyOutcome::Failed, ERROR_ACCESS_DENIED, ""});
  EXPECT_FALSE(keys.Succeeded());
}

TEST(ChangeResult, TheReportNamesWhatDidNotTakeAndSetsOnlyWhatWasReadBack) {
  ChangeResult r;
  r.Command = "rollback";
  r.Values = {Outcome(ValueState::Dword(0), ValueState::Dword(1), true, ValueState::Dword(1)),
              Outcome(ValueState::Dword(0), ValueState::Dword(1), true, ValueState::Dword(0))};
  r.Values[1].Where = {HKLM, kAeDebug, true};
  r.Values[1].Name = "Auto";
  r.Values[1].Item = "3.3";
  r.TwoViews = true;
  ValueOutcome boot = TimeoutOutcome("1.6", 30, 12);
  boot.ReadBack = true;
  boot.After = SecondsState(30);
  r.Values.push_back(boot);
  const std::string text = ChangeText(ReportOf(r, {}));
  EXPECT_NE(std::string::npos, text.find("put back 1 value\n")) << text;
  EXPECT_NE(std::string::npos,
            text.find("did not take: 3.3 HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug\\Auto "
                      "(64-bit view): holds REG_DWORD 0 (0x00000000), should hold REG_DWORD 1 (0x00000001)\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("did not take: 1.6 boot-menu timeout: holds 30 seconds, should hold 12 seconds"))
      << text;
  EXPECT_EQ(std::string::npos, text.find("set to")) << text;
  r.Values.back().After = SecondsState(12);
  EXPECT_NE(std::string::npos, ChangeText(ReportOf(r, {})).find("boot-menu timeout set to 12 seconds\n"));
}

TEST(ChangeResult, ValuesAreNamedByTheItemThatWritesThem) {
  EXPECT_EQ("2.6", ItemOfValue({HKCU, kExplorer, false}, "desktopprocess"));
  EXPECT_EQ("3.3", ItemOfValue({HKLM, kAeDebug, true}, "Auto"));
  EXPECT_EQ("3.3", ItemOfValue({HKLM, kAeDebug, false}, "Auto"));
  EXPECT_EQ("", ItemOfValue({HKLM, kAeDebug, false}, "Debugger"));
}

// ---- a rollback of some items ----

// A backup as sorted lines, one per entry: "absent key PATH", "PATH\\Name (view): STATE",
// "boot-menu timeout 30".
std::vector<std::string> Entries(const Backup& b) {
  std::vector<std::string> lines;
  for (const Place& k : b.RemovedKeys) lines.push_back("absent key " + EditorPath(k, true));
  for (const BackupValue& v : b.Values) lines.push_back(ValueText(v.Where, v.Name, true) + ": " + DescribeValue(v.Prior));
  if (b.BootTimeout) lines.push_back("boot-menu timeout " + std::to_string(*b.BootTimeout));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A record of a 64-bit system: a user's own values (1.1, 2.2, 2.6) and a key of that user's
// that was absent (3.6); a key absent in the 64-bit view that holds one item's values (3.4);
// a key absent that holds four items' values, of which the record names two (4.1, 4.2: the
// others' were first written below the key the tool had made); the boot-menu timeout.
TEST(RollbackOfItems, PutsBackTheItemsValuesAndRemovesOnlyKeysTheyFillAlone) {
  const std::string user = "S-1-5-21-1-2-3-1001";
  const Place desktop = InUserHive(user, {HKCU, kDesktop, false});
  const Place explorer = InUserHive(user, {HKCU, kExplorer, false});
  const Place policies = InUserHive(user, {HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies", false});
  const Place userPolicy = InUserHive(user, {HKCU, kPolicies, false});
  const Place pcHealth{HKLM, "SOFTWARE\\Microsoft\\PCHealth", true}, reporting{HKLM, kReporting, true};
  const Place tcpip{HKLM, kTcpip, false};
  const ValueState absent = ValueState::Absent();
  Backup record;
  record.Notes = {L"qordex: each value's state before the tool first changed it"};
  record.RemovedKeys = {policies, pcHealth, tcpip};
  record.Values = {{desktop, "WaitToKillAppTimeout", ValueState::Sz("20000")},
                   {desktop, "MenuShowDelay", ValueState::Sz("400")},
                   {explorer, "DesktopProcess", ValueState::Dword(0)},
                   {userPolicy, "NoLowDiskSpaceChecks", absent},
                   {reporting, "DoReport", absent},
                   {reporting, "ShowUI", absent},
                   {tcpip, "DefaultTTL", absent},
                   {tcpip, "EnablePMTUDiscovery", absent}};
  record.BootTimeout = 30;
  const KeySet keys = CatalogueKeys(true);
  const std::string userPath = "HKEY_USERS\\" + user + "\\";
  const std::string tcpipPath = "HKEY_LOCAL_MACHINE\\" + std::string(kTcpip) + "\\";
  const std::string reportingPath = "HKEY_LOCAL_MACHINE\\" + std::string(kReporting) + "\\";
  const std::string menuDelay = userPath + kDesktop + "\\MenuShowDelay: REG_SZ \"400\"";
  const std::string ttl = tcpipPath + "DefaultTTL: absent";
  struct Case {
    const char* what;
    std::vector<std::string> items;
    std::vector<std::string> entries;  // as Entries names them, in any order
  } cases[] = {
      {"one value of a key that holds others", {"2.2"}, {menuDelay}},
      {"the boot-menu timeout only with its item", {"1.6"}, {"boot-menu timeout 30"}},
      {"an item the record holds nothing of", {"2.4"}, {}},
      {"a user's key that only the item fills", {"3.6"},
       {"absent key " + userPath + "Software\\Microsoft\\Windows\\CurrentVersion\\Policies",
        userPath + kPolicies + "\\NoLowDiskSpaceChecks: absent"}},
      {"a key of one item, in the 64-bit view", {"3.4"},
       {"absent key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth",
        reportingPath + "DoReport (64-bit view): absent", reportingPath + "ShowUI (64-bit view): absent"}},
      {"one item of a key that holds four: the key stays", {"4.1"}, {ttl}},
      {"an item the record holds only by its absent key", {"4.3"}, {tcpipPath + "Tcp1323Opts: absent"}},
      {"an item of two values held by the key", {"4.4", "2.2"},
       {menuDelay, tcpipPath + "SackOpts: absent", tcpipPath + "TcpMaxDupAcks: absent"}},
      {"every item of the key: it goes", {"4.1", "4.2", "4.3", "4.4"},
       {"absent key " + tcpipPath.substr(0, tcpipPath.size() - 1), ttl, tcpipPath + "EnablePMTUDiscovery: absent"}},
  };
  for (const Case& c : cases) {
    const Backup part = BackupOfItems(record, c.items, keys);
    std::vector<std::string> expected = c.entries;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Entries(part)) << c.what;
    EXPECT_EQ(record.Notes, part.Notes) << c.what;
  }
  // Every item: the whole record.
  std::vector<std::string> all;
  for (const ToolItem& item : ToolItems()) all.push_back(ItemId(item));
  EXPECT_EQ(Entries(record), Entries(BackupOfItems(record, all, keys)));
}

TEST(RollbackOfItems, TheItemsABackupHoldsIncludeThoseBelowItsAbsentKeys) {
  Backup b;
  b.RemovedKeys = {{HKLM, kTcpip, false}};
  b.Values = {{InUserHive("S-1-5-21-1-2-3-1001", {HKCU, kExplorer, false}), "DesktopProcess", ValueState::Dword(0)}};
  const KeySet keys = CatalogueKeys(true);
  EXPECT_EQ((std::vector<std::string>{"2.6", "4.1", "4.2", "4.3", "4.4"}), ItemsHeld(b, keys));
  b.BootTimeout = 30;
  b.RemovedKeys.clear();
  EXPECT_EQ((std::vector<std::string>{"1.6", "2.6"}), ItemsHeld(b, keys));
  EXPECT_EQ((std::vector<std::string>{}), ItemsHeld(Backup(), keys));
}

// ---- who may own and write the state ----

SecurityFacts Facts(const std::string& owner, std::vector<AceFacts> aces, bool hasDacl = true) {
  SecurityFacts f;
  f.Owner = owner;
  f.HasDacl = hasDacl;
  f.Aces = std::move(aces);
  return f;
}

TEST(StateAccess, OnlyAdministratorsAndSystemOwnOrWrite) {
  const std::string admin = "S-1-5-21-1-2-3-500", user = "S-1-5-21-1-2-3-1001";
  const BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  const AceFacts adminsFull{ACCESS_ALLOWED_ACE_TYPE, inherit, FILE_ALL_ACCESS, kAdministratorsSid};
  const AceFacts systemFull{ACCESS_ALLOWED_ACE_TYPE, inherit, FILE_ALL_ACCESS, kSystemSid};
  const DWORD readOnly = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  struct Case {
    const char* what;
    SecurityFacts facts;
    const char* problem;  // empty: accepted
  } cases[] = {
      {"the folder the tool makes", Facts(kAdministratorsSid, {adminsFull, systemFull}), ""},
      {"owned by SYSTEM", Facts(kSystemSid, {systemFull}), ""},
      {"owned by the administrator running", Facts(admin, {systemFull, {0, inherit, FILE_ALL_ACCESS, admin}}), ""},
      {"everyone may read", Facts(kAdministratorsSid, {adminsFull, {0, inherit, readOnly, "S-1-1-0"}}), ""},
      {"a write denied to users", Facts(kAdministratorsSid, {adminsFull, {ACCESS_DENIED_ACE_TYPE, 0, GENERIC_ALL, "S-1-5-32-545"}}), ""},
      {"owned by another user", Facts(user, {adminsFull}), "owned by S-1-5-21-1-2-3-1001"},
      {"no owner", Facts("", {adminsFull}), "owned by no one"},
      {"a null DACL", Facts(kAdministratorsSid, {}, false), "no access list"},
      {"everyone may write", Facts(kAdministratorsSid, {adminsFull, {0, inherit, FILE_ALL_ACCESS, "S-1-1-0"}}), "S-1-1-0"},
      {"users may add files", Facts(kAdministratorsSid, {adminsFull, {0, 0, FILE_ADD_FILE, "S-1-5-32-545"}}), "S-1-5-32-545"},
      {"users may delete", Facts(kAdministratorsSid, {adminsFull, {0, 0, DELETE, "S-1-5-32-545"}}), "S-1-5-32-545"},
      {"users may change the DACL", Facts(kAdministratorsSid, {adminsFull, {0, 0, WRITE_DAC, "S-1-5-32-545"}}), "S-1-5-32-545"},
      {"generic write", Facts(kAdministratorsSid, {adminsFull, {0, 0, GENERIC_WRITE, user}}), user.c_str()},
      {"inherited by the files only", Facts(kAdministratorsSid, {adminsFull, {0, INHERIT_ONLY_ACE | OBJECT_INHERIT_ACE, FILE_WRITE_DATA, "S-1-3-0"}}), "S-1-3-0"},
      {"an entry of another kind", Facts(kAdministratorsSid, {adminsFull, {ACCESS_ALLOWED_CALLBACK_ACE_TYPE, 0, GENERIC_ALL, "(an entry of kind 9)"}}), "kind 9"},
  };
  for (const Case& c : cases) {
    const std::string problem = AccessProblem(c.facts, admin);
    if (!*c.problem)
      EXPECT_EQ("", problem) << c.what;
    else
      EXPECT_NE(std::string::npos, problem.find(c.problem)) << c.what << ": " << problem;
  }
  // A user who is no administrator is not trusted with their own folder.
  EXPECT_NE("", AccessProblem(Facts(user, {systemFull, {0, inherit, FILE_ALL_ACCESS, user}}), ""));
}

TEST(StateAccess, PerRunNamesSortByTime) {
  SYSTEMTIME t = {};
  t.wYear = 2024, t.wMonth = 5, t.wDay = 1, t.wHour = 10, t.wMinute = 15, t.wSecond = 0;
  EXPECT_EQ("qordex-20240501-101500-001.reg", PerRunName(t, 1));
  std::vector<std::string> names = {PerRunName(t, 10), PerRunName(t, 2), PerRunName(t, 1)};
  t.wSecond = 1;
  names.insert(names.begin(), PerRunName(t, 1));
  t.wMonth = 12, t.wSecond = 0;
  names.insert(names.begin(), PerRunName(t, 3));
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ((std::vector<std::string>{"qordex-20240501-101500-001.reg", "qordex-20240501-101500-002.reg",
                                      "qordex-20240501-101500-010.reg", "qordex-20240501-101501-001.reg",
                                      "qordex-20241201-101500-003.reg"}),
            sorted);
}

// --backup never names an entry the store keeps (found by the store's identity checks), nor a
// file of the name its unfinished writes have, which the next run would delete.
TEST(StateAccess, ABackupNeverTakesTheStoresOwnNames) {
  const struct {
    StoreEntry entry;
    const char* file;
    const char* problem;  // empty: accepted
  } cases[] = {
      {StoreEntry::None, "C:\\backups\\run.reg", ""},
      {StoreEntry::None, "C:\\ProgramData\\TarnikS1\\backups\\mine.reg", ""},
      {StoreEntry::None, "C:\\backups\\run.partial.reg", ""},
      {StoreEntry::None, "C:\\backups\\partial", ""},
      {StoreEntry::None, "C:\\backups\\.partia", ""},
      {StoreEntry::Record, "C:\\ProgramData\\TarnikS1\\originals.reg", "is the record of originals"},
      {StoreEntry::Folder, "C:\\ProgramData\\TarnikS1", "is the tool's state folder"},
      {StoreEntry::BackupsFolder, "C:\\ProgramData\\TarnikS1\\backups", "folder of per-run backups"},
      {StoreEntry::Lock, "C:\\ProgramData\\TarnikS1\\qordex.lock", "is the state folder's lock"},
      {StoreEntry::None, "C:\\ProgramData\\TarnikS1\\backups\\run.reg.4242.partial", "ends in .partial"},
      {StoreEntry::None, "C:\\backups\\run.PARTIAL", "ends in .partial"},
      {StoreEntry::None, "C:\\backups\\run.Partial. .", "ends in .partial"},
      {StoreEntry::None, "C:\\backups\\run.partial\\", "ends in .partial"},
      {StoreEntry::None, ".partial", "ends in .partial"},
  };
  for (const auto& c : cases) {
    const std::string problem = BackupTargetProblem(c.entry, c.file);
    if (!*c.problem)
      EXPECT_EQ("", problem) << c.file;
    else
      EXPECT_NE(std::string::npos, problem.find(c.problem)) << c.file << ": " << problem;
  }
}

}  // namespace
