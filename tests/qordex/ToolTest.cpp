// qordex end to end under Wine: the program copied with the DLL into a folder of its own,
// run as the Windows version of this test, its output parsed and the registry read with the
// Win32 API and the system's own registry tool (its exports
// are the registry editor's file format).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "JsonRead.h"
#include "CatalogueKeys.h"
#include "StateFolder.h"
#include "TestBed.h"
#include "WayBackSupport.h"

namespace {

using testbed::GetValue;
using testbed::kView32;
using testbed::kView64;
using testbed::PutValue;
using testbed::Value;
using wayback::Lines;
using wayback::ReadAll;
using wayback::Utf16;
using wayback::WriteAll;

using namespace testbed::keys;


bool Wow64() { return testbed::UnderWow64(); }

// Every key an item touches, with the 64-bit editor's path of each view it lives in.
struct TouchedKey {
  HKEY root;
  const char* key;
  bool redirected;
};
const TouchedKey kTouchedKeys[] = {
    {HKCU, kDesktop, false},    {HKLM, kMemory, false},    {HKLM, kPriority, false},   {HKLM, kWinlogon, true},
    {HKCR, kMenuClass, true},   {HKCU, kExplorer, false},  {HKCU, kAdvanced, false},   {HKLM, kDfrg, true},
    {HKLM, kLayout, true},      {HKLM, kAeDebug, true},    {HKLM, kReporting, true},   {HKLM, kFileSystem, false},
    {HKCU, kPolicies, false},   {HKLM, kTcpip, false},     {HKLM, kNetBT, false},      {HKLM, kWorkstation, false},
};

std::string RootName(HKEY root) {
  return root == HKLM ? "HKEY_LOCAL_MACHINE" : root == HKCU ? "HKEY_CURRENT_USER" : "HKEY_CLASSES_ROOT";
}

// The path of the 32-bit copy as the 64-bit registry editor shows it (checked against Wine).
std::string Path32(HKEY root, const std::string& key) {
  if (root == HKLM) return RootName(root) + "\\SOFTWARE\\Wow6432Node" + key.substr(8);
  return RootName(root) + "\\Wow6432Node\\" + key;
}

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

std::string Ascii(const std::string& utf16) {
  std::string s;
  for (size_t i = 2; i + 1 < utf16.size(); i += 2) s += utf16[i];
  return s;
}

// The system's reg, of the system's own bitness: a 32-bit program reaches the 64-bit one
// through sysnative. (C:\windows\regedit.exe started from a 32-bit program runs as 32-bit
// under Wine and does not see the 64-bit view.)
std::string NativeReg() { return Wow64() ? "C:\\windows\\sysnative\\reg.exe" : "C:\\windows\\system32\\reg.exe"; }

// True when the key exists and it and every key below it hold no value.
bool EmptyTree(HKEY root, const std::string& key, REGSAM view) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0, values = 0;
  RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  bool empty = values == 0;
  for (DWORD i = 0; empty && i < subkeys; ++i) {
    char name[256];
    DWORD length = sizeof name;
    if (RegEnumKeyExA(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      empty = EmptyTree(root, key + "\\" + name, view);
  }
  RegCloseKey(h);
  return empty;
}

// The state of every touched key: whether it and its ancestors from the third level on exist,
// and the system's export of the key, view by view. With emptyAsAbsent a key that holds no
// value, nor any key below it, counts as absent: the registry editor's import of a backup
// may leave such a key where one did not exist.
std::string ExportTouchedKeys(const std::string& scratch, bool emptyAsAbsent = false) {
  std::string state;
  for (const TouchedKey& k : kTouchedKeys) {
    std::vector<std::pair<REGSAM, std::string>> views = {{Wow64() ? kView64 : 0, RootName(k.root) + "\\" + k.key}};
    if (Wow64() && k.redirected) views.push_back({kView32, Path32(k.root, k.key)});
    for (const auto& view : views) {
      const std::string key = k.key;
      for (size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1))
        state += key.substr(0, at) + (testbed::KeyExists(k.root, key.substr(0, at), view.first) &&
                                              !(emptyAsAbsent && EmptyTree(k.root, key.substr(0, at), view.first))
                                          ? " +\n"
                                          : " -\n");
      if (!testbed::KeyExists(k.root, key, view.first) || (emptyAsAbsent && EmptyTree(k.root, key, view.first))) {
        state += view.second + " absent\n";
        continue;
      }
      const std::string file = scratch + "export.reg";
      DeleteFileA(file.c_str());
      const testbed::RunResult r = testbed::RunProgram(NativeReg() + " export \"" + view.second + "\" \"" + file + "\" /y");
      EXPECT_EQ(0u, r.exitCode) << view.second << ": " << r.output;
      const std::string bytes = ReadAll(file);
      EXPECT_FALSE(bytes.empty()) << view.second;
      state += view.second + "\n" + bytes + "\n";
    }
  }
  return state;
}

// A machine state with values of every kind: optimized and not, of other types than the
// catalogue writes, missing values and missing keys.
void PrepareMixedState() {
  const REGSAM own = 0;
  PutValue(HKCU, kDesktop, "WaitToKillAppTimeout", Value::Sz("20000"));
  PutValue(HKCU, kDesktop, "HungAppTimeout", Value::Raw(REG_EXPAND_SZ, "%SystemRoot%\\" + std::string(70, 'x') + '\0'));
  PutValue(HKCU, kDesktop, "AutoEndTasks", Value::Absent());
  PutValue(HKCU, kDesktop, "MenuShowDelay", Value::Sz("400"));
  PutValue(HKLM, kMemory, "IoPageLockLimit", Value::Raw(REG_BINARY, std::string("\x01\x00\x02", 3)));
  PutValue(HKLM, kMemory, "LargeSystemCache", Value::Dword(1));
  PutValue(HKLM, kMemory, "DisablePagingExecutive", Value::Dword(0));
  PutValue(HKLM, kPriority, "Win32PrioritySeparation", Value::Dword(2));
  PutValue(HKLM, kPriority, "Win32PriorityControl", Value::Absent());
  PutValue(HKLM, kWinlogon, "AutoRestartShell", Value::Dword(0), own);
  PutValue(HKCR, kMenuClass, "MenuShowDelay", Value::Absent(), own);
  PutValue(HKCU, kExplorer, "DesktopProcess", Value::Dword(0));
  PutValue(HKCU, kAdvanced, "AlwaysShowMenu", Value::Absent());
  PutValue(HKLM, kAeDebug, "Auto", Value::Sz("1"), own);
  if (Wow64()) PutValue(HKLM, kAeDebug, "Auto", Value::Sz("2"), kView64);
  PutValue(HKLM, kFileSystem, "NtfsDisableLastAccessUpdate", Value::Raw(REG_SZ, std::string("1\0", 2)));
  PutValue(HKCU, kPolicies, "NoLowDiskSpaceChecks", Value::Absent());
  PutValue(HKLM, kTcpip, "DefaultTTL", Value::Dword(128));
  for (const char* name : {"EnablePMTUDiscovery", "EnablePMTUBHDetect", "Tcp1323Opts", "TcpMaxDupAcks"})
    PutValue(HKLM, kTcpip, name, Value::Absent());
  PutValue(HKLM, kTcpip, "SackOpts", Value::Sz("1"));
  for (REGSAM view : {own, kView64}) {
    testbed::DeleteKeyTree(HKLM, "SOFTWARE\\Microsoft\\Dfrg", view);
    testbed::DeleteKeyTree(HKLM, kLayout, view);
    testbed::DeleteKeyTree(HKLM, "SOFTWARE\\Microsoft\\PCHealth", view);
  }
  testbed::DeleteKeyTree(HKLM, kNetBT);
  testbed::DeleteKeyTree(HKLM, kWorkstation);
}

class Tool : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "qordex-tool-test\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    const std::string version = testbed::RunningAs();
    exe_ = folder_ + (version == "default" ? "qordex.exe" : "qordex_" + version + ".exe");
    ASSERT_TRUE(CopyFileA((testbed::BinFolder() + "qordex.exe").c_str(), exe_.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((testbed::BinFolder() + "TarnikS1.dll").c_str(), (folder_ + "TarnikS1.dll").c_str(), FALSE));
    // The program sees the Windows version this test runs as.
    static const std::map<std::string, std::string> kWine = {{"xp", "winxp"}, {"2000", "win2k"}, {"vista", "vista"},
                                                            {"7", "win7"},   {"10", "win10"}};
    if (version != "default")
      PutValue(HKCU, "Software\\Wine\\AppDefaults\\" + exe_.substr(folder_.size()), "Version",
               Value::Sz(kWine.at(version)));
    ClearBackups();
    // Restoring the boot-menu item below version 6 writes c:\boot.ini; the prefix gets back
    // the file as it was (or its absence) when the test ends.
    bootIniExisted_ = GetFileAttributesA("C:\\boot.ini") != INVALID_FILE_ATTRIBUTES;
    bootIni_ = ReadAll("C:\\boot.ini");
  }

  void TearDown() override {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "C:\\boot.ini");
    SetFileAttributesA("C:\\boot.ini", FILE_ATTRIBUTE_NORMAL);
    if (bootIniExisted_)
      WriteAll("C:\\boot.ini", bootIni_);
    else
      DeleteFileA("C:\\boot.ini");
  }

  // The tool's state (record of originals, per-run backups) lives in the prefix's state folder.
  void ClearBackups() {
    statefolder::Remove();
    for (const char* file : {"restore.reg", "good.reg", "boot.reg", "bad.reg"}) DeleteFileA((folder_ + file).c_str());
  }
  static std::string StateFolder() { return statefolder::Path(); }

  testbed::RunResult Run(const std::string& args) { return testbed::RunProgram("\"" + exe_ + "\" " + args); }

  // The path after "backup: " in an apply or restore's output.
  static std::string BackupPath(const std::string& output) {
    for (const std::string& line : Lines(output))
      if (line.rfind("backup: ", 0) == 0) return line.substr(8);
    return "";
  }

  jsonread::Value Status(const std::string& options = "") {
    const testbed::RunResult r = Run("status --json " + options);
    EXPECT_EQ(0u, r.exitCode) << r.output;
    jsonread::Value v;
    std::string error;
    EXPECT_TRUE(jsonread::Parse(r.output, &v, &error)) << error << "\n" << r.output;
    return v;
  }

  static std::map<std::string, std::string> States(const jsonread::Value& status) {
    std::map<std::string, std::string> states;
    for (const jsonread::Value& item : status["items"].items) states[item["id"].text] = item["state"].text;
    return states;
  }

  bool XpRun() const { return testbed::RunningAs() == "xp"; }

  statefolder::Guard state_;
  std::string folder_, exe_;
  bool bootIniExisted_ = false;
  std::string bootIni_;
};

// ---- status ----

TEST_F(Tool, StatusTextListsEveryItemWithItsState) {
  PrepareMixedState();
  PutValue(HKCU, kPolicies, "NoLowDiskSpaceChecks", Value::Dword(1));
  const testbed::RunResult r = Run("status");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  std::map<std::string, std::string> rows;
  for (const std::string& line : Lines(r.output))
    if (line.size() > 4 && line[0] >= '1' && line[0] <= '4' && line[1] == '.') rows[line.substr(0, line.find(' '))] = line;
  EXPECT_EQ(23u, rows.size()) << r.output;
  EXPECT_NE(std::string::npos, rows["2.6"].find("needs optimizing")) << rows["2.6"];
  EXPECT_NE(std::string::npos, rows["2.6"].find("Separate desktop process")) << rows["2.6"];
  EXPECT_NE(std::string::npos, rows["3.6"].find("optimized")) << rows["3.6"];
  EXPECT_EQ(std::string::npos, rows["3.6"].find("needs")) << rows["3.6"];
  EXPECT_NE(std::string::npos, rows["1.6"].find("Boot-menu timeout")) << rows["1.6"];
  EXPECT_NE(std::string::npos, r.output.find("\nmulti-OS: no")) << r.output;
  EXPECT_EQ(0u, r.output.find("OS: ")) << r.output;
}

TEST_F(Tool, StatusJsonCarriesTheOSRecordTheStatesAndEveryValuePerView) {
  PrepareMixedState();
  const jsonread::Value status = Status("--values");
  EXPECT_EQ(Wow64(), status["os"]["wow64"].boolean);
  EXPECT_EQ(XpRun() ? 5 : 6, static_cast<int>(status["os"]["major"].number));
  EXPECT_EQ(jsonread::Value::Bool, status["multiOS"].kind);
  EXPECT_FALSE(status["multiOS"].boolean);
  std::map<std::string, const jsonread::Value*> items;
  for (const jsonread::Value& item : status["items"].items) items[item["id"].text] = &item;
  ASSERT_EQ(23u, items.size());
  const std::set<std::string> known = {"needs-optimizing", "optimized", "not-checked", "not-acted-on"};
  for (const auto& [id, item] : items) {
    EXPECT_TRUE(known.count((*item)["state"].text)) << id << ": " << (*item)["state"].text;
    EXPECT_FALSE((*item)["title"].text.empty()) << id;
  }
  EXPECT_EQ("needs-optimizing", (*items["2.6"])["state"].text);
  EXPECT_EQ("desktop", (*items["2.6"])["category"].text);
  // The class-key item acts on every system but 6.1.
  EXPECT_EQ(XpRun() ? "needs-optimizing" : "not-acted-on", (*items["2.5"])["state"].text);
  // Item 3.2 is checked from Vista on only; below it the set still writes.
  EXPECT_EQ(XpRun() ? "not-checked" : "needs-optimizing", (*items["3.2"])["state"].text);

  const jsonread::Value& desktop = (*items["2.6"])["values"];
  ASSERT_EQ(1u, desktop.items.size());
  EXPECT_EQ("HKEY_CURRENT_USER", desktop.items[0]["root"].text);
  EXPECT_EQ("DesktopProcess", desktop.items[0]["name"].text);
  EXPECT_TRUE(desktop.items[0]["exists"].boolean);
  EXPECT_EQ("REG_DWORD", desktop.items[0]["type"].text);
  EXPECT_EQ(0, desktop.items[0]["data"].number);
  const jsonread::Value& page = (*items["1.4"])["values"];
  ASSERT_EQ(3u, page.items.size());
  EXPECT_EQ("REG_BINARY", page.items[0]["type"].text);
  EXPECT_EQ("01 00 02", page.items[0]["data"].text);
  EXPECT_EQ("LargeSystemCache", page.items[1]["name"].text);
  EXPECT_EQ(1, page.items[1]["data"].number);
  EXPECT_FALSE((*items["2.2"])["values"].items.empty());
  EXPECT_FALSE((*items["3.6"])["values"].items.at(0)["exists"].boolean);
  // The debugger item reads and writes both views under WOW64: two values with their own data.
  const jsonread::Value& debug = (*items["3.3"])["values"];
  ASSERT_EQ(Wow64() ? 2u : 1u, debug.items.size());
  EXPECT_EQ("1", debug.items[0]["data"].text);
  if (Wow64()) {
    EXPECT_EQ("32-bit", debug.items[0]["view"].text);
    EXPECT_EQ(Path32(HKLM, kAeDebug), debug.items[0]["path"].text);
    EXPECT_EQ("64-bit", debug.items[1]["view"].text);
    EXPECT_EQ("2", debug.items[1]["data"].text);
  }
  EXPECT_EQ(XpRun(), (*items["3.1"])["values"].items.empty());  // Vista and later only
  EXPECT_TRUE(items["1.6"]->Has("bootTimeout"));
}

// ---- apply and restore ----

TEST_F(Tool, ApplyAndRestoreByItemCategoryAndAll) {
  PrepareMixedState();
  testbed::RunResult r = Run("apply 2.6 --no-backup");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("2.6   optimized")) << r.output;
  EXPECT_EQ(Value::Dword(1), GetValue(HKCU, kExplorer, "DesktopProcess"));
  EXPECT_EQ(Value::Sz("400"), GetValue(HKCU, kDesktop, "MenuShowDelay"));  // 2.2 untouched
  EXPECT_EQ(Value::Absent(), GetValue(HKCU, kPolicies, "NoLowDiskSpaceChecks"));

  r = Run("restore desktop --no-backup");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess"));
  EXPECT_EQ(Value::Absent(), GetValue(HKCU, kDesktop, "MenuShowDelay"));
  EXPECT_EQ(Value::Sz("20000"), GetValue(HKCU, kDesktop, "WaitToKillAppTimeout"));  // a system item

  r = Run("apply all --no-backup");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  for (const auto& [id, state] : States(Status())) EXPECT_NE("needs-optimizing", state) << id;
  EXPECT_EQ(Value::Dword(1), GetValue(HKCU, kPolicies, "NoLowDiskSpaceChecks"));

  r = Run("restore all --no-backup");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  const std::map<std::string, std::string> states = States(Status());
  EXPECT_EQ("needs-optimizing", states.at("3.6"));
  EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kPolicies, "NoLowDiskSpaceChecks"));
  EXPECT_EQ(Value::Absent(), GetValue(HKLM, kTcpip, "DefaultTTL"));
}

// What --what-if plans is what the apply then leaves, value by value and view by view.
TEST_F(Tool, WhatIfShowsWhatTheChangeLeavesAndWritesNothing) {
  for (const char* verb : {"apply", "restore"}) {
    PrepareMixedState();
    ClearBackups();
    const std::string before = ExportTouchedKeys(folder_);
    const testbed::RunResult plan = Run(std::string(verb) + " all --what-if");
    ASSERT_EQ(0u, plan.exitCode) << plan.output;
    EXPECT_EQ(before, ExportTouchedKeys(folder_)) << verb;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(StateFolder().c_str())) << verb;

    std::map<std::string, std::string> planned;
    for (const std::string& line : Lines(plan.output)) {
      const size_t arrow = line.find(" -> "), colon = line.find(": ");
      if (line.rfind("      ", 0) == 0 && arrow != std::string::npos && line.find("boot-menu") == std::string::npos)
        planned[line.substr(6, colon - 6)] = line.substr(arrow + 4);
    }
    EXPECT_GE(planned.size(), 20u) << plan.output;
    ASSERT_EQ(0u, Run(std::string(verb) + " all --no-backup").exitCode);
    const testbed::RunResult values = Run("status --values");
    std::map<std::string, std::string> now;
    for (const std::string& line : Lines(values.output)) {
      const size_t colon = line.find(": ");
      if (line.rfind("      ", 0) == 0 && colon != std::string::npos) now[line.substr(6, colon - 6)] = line.substr(colon + 2);
    }
    for (const auto& [value, state] : planned) EXPECT_EQ(state, now[value]) << verb << " " << value;
  }
}

// ---- the backup round trip ----

TEST_F(Tool, RollbackAndImportBringBackTheExportByteForByte) {
  PrepareMixedState();
  const std::string before = ExportTouchedKeys(folder_);
  const std::string beforeWithoutEmptyKeys = ExportTouchedKeys(folder_, true);

  testbed::RunResult r = Run("apply all");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  const std::string backup = BackupPath(r.output);
  ASSERT_FALSE(backup.empty()) << r.output;
  EXPECT_EQ(StateFolder() + "backups\\", Folder(backup));
  EXPECT_EQ(0u, Ascii(ReadAll(backup)).find("Windows Registry Editor Version 5.00\r\n"));
  ASSERT_NE(before, ExportTouchedKeys(folder_));
  r = Run("rollback \"" + backup + "\"");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(before, ExportTouchedKeys(folder_)) << "rollback FILE";

  // The system's own importer (the 64-bit one under WOW64) reads the same file.
  ASSERT_EQ(0u, Run("apply all --no-backup").exitCode);
  r = testbed::RunProgram(NativeReg() + " import \"" + backup + "\"");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(beforeWithoutEmptyKeys, ExportTouchedKeys(folder_, true)) << "reg import";

  // Applying twice saves optimized values in the second run's file, never in the originals.
  ASSERT_EQ(0u, Run("apply all").exitCode);
  r = Run("apply all");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  ASSERT_EQ(0u, Run("restore all").exitCode);
  r = Run("rollback --original");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(before, ExportTouchedKeys(folder_)) << "rollback --original";

  // Restore, then roll back its own file.
  r = Run("restore all --backup \"" + folder_ + "restore.reg\"");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  ASSERT_EQ(0u, Run("rollback \"" + folder_ + "restore.reg\"").exitCode);
  EXPECT_EQ(before, ExportTouchedKeys(folder_)) << "rollback of a restore";
}

TEST_F(Tool, TheBootMenuTimeoutComesBackFromItsCommentLine) {
  if (!XpRun()) GTEST_SKIP() << "the boot-menu timeout lives in c:\\boot.ini below major version 6";
  WriteAll("C:\\boot.ini", "[boot loader]\r\ntimeout=12\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n");
  const std::string file = folder_ + "boot.reg";
  testbed::RunResult r = Run("restore 1.6 --backup \"" + file + "\"");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(30u, GetPrivateProfileIntA("boot loader", "timeout", -1, "C:\\boot.ini"));
  EXPECT_NE(std::string::npos, Ascii(ReadAll(file)).find("\r\n; boot-menu timeout: 12 seconds\r\n"));
  r = Run("rollback \"" + file + "\"");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(12u, GetPrivateProfileIntA("boot loader", "timeout", -1, "C:\\boot.ini"));
}

// ---- bad input ----

TEST_F(Tool, RefusesABadBackupBeforeWritingAnything) {
  PrepareMixedState();
  // A whole, good backup to cut up.
  testbed::RunResult r = Run("restore all --backup \"" + folder_ + "good.reg\"");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  const std::string good = ReadAll(folder_ + "good.reg");
  PrepareMixedState();
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer]\r\n"
                           "\"DesktopProcess\"=dword:00000007\r\n\r\n";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"plain text", "just some text\r\n"},
      {"ANSI registry file", head + "; end of backup: 1 entries\r\n"},
      {"old header", Utf16("REGEDIT4\r\n\r\n" + head.substr(head.find('[')) + "; end of backup: 1 entries\r\n")},
      {"cut in half", good.substr(0, good.size() / 2 & ~size_t(1))},
      {"cut before the end line", good.substr(0, good.rfind(std::string("\0;", 2)) + 1)},
      {"key outside", Utf16(head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\exefile\\shell\\open\\command]\r\n"
                                   "\"Auto\"=\"evil\"\r\n\r\n; end of backup: 2 entries\r\n")},
      {"value outside", Utf16(head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"
                                     "\"Debugger\"=\"evil.exe\"\r\n\r\n; end of backup: 2 entries\r\n")},
      {"removal outside", Utf16(head + "[-HKEY_CURRENT_USER\\Software\\Microsoft]\r\n\r\n; end of backup: 2 entries\r\n")},
  };
  const Value debugger = GetValue(HKLM, kAeDebug, "Debugger");
  for (const Case& c : cases) {
    const std::string file = folder_ + "bad.reg";
    WriteAll(file, c.bytes);
    r = Run("rollback \"" + file + "\"");
    EXPECT_EQ(1u, r.exitCode) << c.what << ": " << r.output;
    EXPECT_EQ(1u, Lines(r.output).size()) << c.what << ": " << r.output;
    EXPECT_EQ(0u, r.output.find("qordex: refused ")) << c.what << ": " << r.output;
    EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess")) << c.what;
    EXPECT_EQ(debugger, GetValue(HKLM, kAeDebug, "Debugger")) << c.what;
    EXPECT_TRUE(testbed::KeyExists(HKCU, "Software\\Microsoft")) << c.what;
  }
  r = Run("rollback \"" + folder_ + "missing.reg\"");
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("missing.reg")) << r.output;

  // A damaged record of originals stops apply before its backup and before any change.
  WriteAll(StateFolder() + "originals.reg", good.substr(0, good.size() / 2 & ~size_t(1)));
  r = Run("apply 2.6");
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("originals.reg")) << r.output;
  EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess"));
}

TEST_F(Tool, UsageErrorsExitWithTwoAndChangeNothing) {
  PrepareMixedState();
  struct Case {
    const char* args;
    const char* named;
  } cases[] = {
      {"", "no command"},
      {"optimise 2.6", "'optimise'"},
      {"apply", "no ITEM"},
      {"apply 2.6 2.1", "'2.1'"},
      {"apply 2.6 desktops", "'desktops'"},
      {"restore 2.6 --json", "'--json'"},
      {"apply 2.6 --backup", "--backup needs a FILE"},
      {"status --what-if", "'--what-if'"},
      {"rollback", "FILE or --original"},
  };
  for (const Case& c : cases) {
    const testbed::RunResult r = Run(c.args);
    EXPECT_EQ(2u, r.exitCode) << c.args << ": " << r.output;
    EXPECT_EQ(1u, Lines(r.output).size()) << c.args << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.named)) << c.args << ": " << r.output;
    EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess")) << c.args;
  }
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(StateFolder().c_str()));
  for (const char* command : {"status", "apply", "restore", "multios", "rollback"}) {
    const testbed::RunResult r = Run(std::string(command) + " --help");
    EXPECT_EQ(0u, r.exitCode) << command;
    EXPECT_EQ(0u, r.output.find(std::string("usage: qordex ") + command)) << command << ": " << r.output;
  }
  const testbed::RunResult multi = Run("multios");
  EXPECT_EQ(0u, multi.exitCode);
  EXPECT_EQ("no", Lines(multi.output).at(0));
}

TEST_F(Tool, AMissingOrForeignLibraryIsReportedByName) {
  DeleteFileA((folder_ + "TarnikS1.dll").c_str());
  testbed::RunResult r = Run("status");
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("cannot load " + folder_ + "TarnikS1.dll")) << r.output;

  // A library of the right name without the four exports.
  ASSERT_TRUE(CopyFileA("C:\\windows\\system32\\version.dll", (folder_ + "TarnikS1.dll").c_str(), FALSE));
  r = Run("apply 2.6");
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("lacks the exports IsMutliOS QordexRestore QordexOpti QordexNeedOpti"))
      << r.output;
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(StateFolder().c_str()));
}

}  // namespace
