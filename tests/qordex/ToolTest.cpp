// qordex end to end under Wine: the program copied with the DLL into a folder of its own,
// run as the Windows version of this test, its output parsed and the registry read with the
// Win32 API and the system's own registry tool (its exports
// are the registry editor's file format).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "CatalogueKeys.h"
#include "Handles.h"
#include "RegKey.h"
#include "CatalogueModel.h"
#include "CatalogueView.h"
#include "CommandLine.h"
#include "SharedState.h"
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
using Json = nlohmann::json;

bool Wow64() { return testbed::UnderWow64(); }

// Every item the catalogue lists, the boot-menu item among them: what every list of the tool names.
std::set<std::string> CatalogueIds() {
  std::set<std::string> ids;
  for (const qordex::ToolItem& item : qordex::ToolItems()) ids.insert(qordex::ItemId(item));
  return ids;
}
// The ids of a document's items.
std::set<std::string> IdsOf(const Json& items) {
  std::set<std::string> ids;
  for (const Json& item : items) ids.insert(item.value("id", "(no id)"));
  return ids;
}
template <typename Map>
std::set<std::string> KeysOf(const Map& map) {
  std::set<std::string> keys;
  for (const auto& [key, value] : map) keys.insert(key);
  return keys;
}

// Every key an item touches, in the model's order, and whether 64-bit Windows keeps it in two views.
struct TouchedKey {
  HKEY root;
  std::string key;
  bool redirected;
};
std::vector<TouchedKey> TouchedKeys() {
  std::vector<TouchedKey> keys;
  for (const testbed::ItemModel& item : testbed::CatalogueModel(testbed::ThisSystem()))
    for (const testbed::Touch& t : item.touches) {
      bool known = false;
      for (const TouchedKey& k : keys) known |= k.root == t.root && k.key == t.key;
      if (!known) keys.push_back({t.root, t.key, testbed::Redirected(t.root, t.key)});
    }
  return keys;
}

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

// The system's own text for an error code, as FormatMessage gives it, on one line.
std::string SystemText(DWORD code, const std::string& insert = "") {
  tarnik::UniqueLocal<char*> buffer;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<char*>(buffer.put()), 0, nullptr);
  std::string text = buffer ? buffer.get() : "";
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, insert);
  EXPECT_FALSE(text.empty()) << "the system has no message for " << code;
  return text + " (error " + std::to_string(code) + ")";
}

// A key whose DACL allows everyone no more than `allowed` while the guard lives (0: an empty
// DACL, which refuses every later open). The guard's own handle, opened before, puts the old
// DACL back.
class RestrictedKey {
 public:
  RestrictedKey(HKEY root, const char* key, DWORD allowed) {
    if (key_.Create(root, key, READ_CONTROL | WRITE_DAC) != ERROR_SUCCESS) return;
    DWORD size = 0;
    RegGetKeySecurity(key_.Handle(), DACL_SECURITY_INFORMATION, nullptr, &size);
    saved_.resize(size);
    if (RegGetKeySecurity(key_.Handle(), DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS) return;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    std::vector<char> acl(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone));
    InitializeAcl(reinterpret_cast<ACL*>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION);
    if (allowed) AddAccessAllowedAce(reinterpret_cast<ACL*>(acl.data()), ACL_REVISION, allowed, everyone);
    FreeSid(everyone);
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<ACL*>(acl.data()), FALSE);
    set_ = RegSetKeySecurity(key_.Handle(), DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
  }
  ~RestrictedKey() {
    if (set_) RegSetKeySecurity(key_.Handle(), DACL_SECURITY_INFORMATION, saved_.data());
  }
  RestrictedKey(const RestrictedKey&) = delete;
  RestrictedKey& operator=(const RestrictedKey&) = delete;
  bool Set() const { return set_; }

 private:
  tarnik::RegKey key_;
  std::vector<char> saved_;
  bool set_ = false;
};

// The file's version resource made to name another version: its fixed part patched in place.
void PatchVersion(const std::string& path, DWORD ms, DWORD ls) {
  std::string bytes = ReadAll(path);
  // VS_FIXEDFILEINFO: its signature, then its structure version 1.0.
  const size_t fixed = bytes.find(std::string("\xbd\x04\xef\xfe\x00\x00\x01\x00", 8));
  ASSERT_NE(std::string::npos, fixed) << path;
  std::memcpy(&bytes[fixed + 8], &ms, 4);
  std::memcpy(&bytes[fixed + 12], &ls, 4);
  WriteAll(path, bytes);
}

// This build's version, as its version resources name it: "1.0.0.0".
std::string BuildVersion() {
  const std::string text = ReadAll(testbed::BuildFolder() + "generated\\version.txt");
  return text.substr(0, text.find_first_of("\r\n")) + ".0";
}

// A backup file of one HKEY_CURRENT_USER value, as the tool writes it.
std::string OneValueBackup(const std::string& key, const std::string& valueLine) {
  return Utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + key + "]\r\n" + valueLine +
               "\r\n\r\n; end of backup: 1 entries\r\n");
}

// The system's reg, of the system's own bitness: a 32-bit program reaches the 64-bit one
// through sysnative. (C:\windows\regedit.exe started from a 32-bit program runs as 32-bit
// under Wine and does not see the 64-bit view.)
std::string NativeReg() { return Wow64() ? "C:\\windows\\sysnative\\reg.exe" : "C:\\windows\\system32\\reg.exe"; }

// True when the key exists and it and every key below it hold no value.
bool EmptyTree(HKEY root, const std::string& key, REGSAM view) {
  tarnik::RegKey h;
  if (h.Open(root, key, KEY_READ | view) != ERROR_SUCCESS) return false;
  DWORD values = 0;
  h.ValueCount(&values);
  bool empty = values == 0;
  // The test's keys have ASCII names.
  for (const std::wstring& name : h.SubKeyNames())
    empty = empty && EmptyTree(root, key + "\\" + std::string(name.begin(), name.end()), view);
  return empty;
}

// A registry editor's export (UTF-16) without the sections of keys that hold no value and have
// no key below them that does: such a key shows as a header line alone.
std::string WithoutEmptyKeys(const std::string& utf16) {
  std::wstring text(utf16.size() / 2, L'\0');
  std::memcpy(&text[0], utf16.data(), text.size() * 2);
  std::vector<std::wstring> blocks;
  for (size_t at = 0; at <= text.size();) {
    const size_t end = std::min(text.find(L"\r\n\r\n", at), text.size());
    blocks.push_back(text.substr(at, end - at));
    at = end + 4;
  }
  std::wstring kept;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::wstring& b = blocks[i];
    bool empty = b.size() > 2 && b[0] == L'[' && b.back() == L']' && b.find(L"\r\n") == std::wstring::npos;
    const std::wstring below = b.substr(0, b.size() - 1) + L"\\";
    for (size_t j = i + 1; empty && j < blocks.size(); ++j)
      empty = !(blocks[j].compare(0, below.size(), below) == 0 && blocks[j].find(L"\r\n") != std::wstring::npos);
    if (!empty) kept += (kept.empty() ? L"" : L"\r\n\r\n") + b;
  }
  return std::string(reinterpret_cast<const char*>(kept.data()), kept.size() * 2);
}

// The state of every touched key: whether it and its ancestors from the third level on exist,
// and the system's export of the key, view by view. With emptyAsAbsent a key that holds no
// value, nor any key below it, counts as absent, also inside an export: the registry editor's
// import of a backup may leave such a key where one did not exist.
std::string ExportTouchedKeys(const std::string& scratch, bool emptyAsAbsent = false) {
  std::string state;
  for (const TouchedKey& k : TouchedKeys()) {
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
      state += view.second + "\n" + (emptyAsAbsent ? WithoutEmptyKeys(bytes) : bytes) + "\n";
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
    if (version != "default") {
      versionSetting_ = std::make_unique<testbed::SavedValue>(
          HKCU, "Software\\Wine\\AppDefaults\\" + exe_.substr(folder_.size()), "Version");
      versionSetting_->Put(Value::Sz(kWine.at(version)));
    }
    ClearBackups();
  }

  void TearDown() override {
    // The system's cached copy of c:\boot.ini goes to the file before bootIni_ puts it back.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, testbed::BootIniFile::kPath);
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

  // A run with stdout and stderr apart (out: where stdout goes).
  testbed::RunResult RunSplit(const std::string& args, testbed::Stream out = testbed::Stream::Captured) {
    return testbed::RunProgram({"\"" + exe_ + "\" " + args, out, testbed::Stream::Captured});
  }

  // A command's JSON document: the whole of stdout, nothing on stderr.
  Json JsonOf(const std::string& args, DWORD exitCode = 0) {
    const testbed::RunResult r = RunSplit(args);
    EXPECT_EQ(exitCode, r.exitCode) << args << ": " << r.output << r.error;
    EXPECT_EQ("", r.error) << args;
    Json doc = Json::parse(r.output, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << args << ": " << r.output;
    if (doc.is_discarded()) return Json::object();
    EXPECT_EQ(1, doc.value("schema", 0)) << args;
    return doc;
  }

  Json Status(const std::string& options = "") { return JsonOf("status --json " + options); }

  static std::map<std::string, std::string> States(const Json& status) {
    std::map<std::string, std::string> states;
    for (const Json& item : status.at("items")) states[item.at("id")] = item.at("state");
    return states;
  }

  bool XpRun() const { return testbed::RunningAs() == "xp"; }

  // Every value and key the items touch, c:\boot.ini (restoring the boot-menu item below
  // version 6 writes it) and the state folder: journalled, and given back when the test ends.
  testbed::SavedCatalogue catalogue_;
  testbed::BootIniFile bootIni_;
  statefolder::Guard state_;
  std::unique_ptr<testbed::SavedValue> versionSetting_;
  std::string folder_, exe_;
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
  EXPECT_EQ(CatalogueIds(), KeysOf(rows)) << r.output;
  EXPECT_NE(std::string::npos, rows["2.6"].find("needs optimizing")) << rows["2.6"];
  EXPECT_NE(std::string::npos, rows["2.6"].find("Separate desktop process")) << rows["2.6"];
  EXPECT_NE(std::string::npos, rows["3.6"].find("optimized")) << rows["3.6"];
  EXPECT_EQ(std::string::npos, rows["3.6"].find("needs")) << rows["3.6"];
  EXPECT_NE(std::string::npos, rows["1.6"].find("Boot-menu timeout")) << rows["1.6"];
  EXPECT_NE(std::string::npos, r.output.find("\nmulti-OS: no")) << r.output;
  EXPECT_EQ(0u, r.output.find("OS: ")) << r.output;
}

// The words of each state in the text, by its word in JSON: one state, two renderings.
const std::map<std::string, std::string> kStateWords = {
    {"needs-optimizing", "needs optimizing"},
    {"optimized", "optimized"},
    {"drifted", "drifted from optimized"},
    {"not-checked", "not checked by this Windows"},
    {"not-acted-on", "not acted on by this Windows"},
    {"not-reached", "not reached for every user"},
};

// An item's row of status or check: its id, and the words of its state column.
bool ItemRowState(const std::string& line, std::string* id, std::string* state) {
  if (line.size() < 45 || line[0] < '1' || line[0] > '4' || line[1] != '.') return false;
  *id = line.substr(0, line.find(' '));
  *state = line.substr(15, 29);
  state->erase(state->find_last_not_of(' ') + 1);
  return true;
}

// status and check say the same state of every item in text and in JSON: the text's state
// column holds the words of the JSON's state, and check's text lists exactly the items its
// JSON does not call compliant, with the same words.
TEST_F(Tool, TextAndJsonGiveEveryItemTheSameState) {
  PrepareMixedState();
  const testbed::RunResult text = Run("status");
  ASSERT_EQ(0u, text.exitCode) << text.output;
  std::map<std::string, std::string> column;  // the state column of each item's row
  std::string id, state;
  for (const std::string& line : Lines(text.output))
    if (ItemRowState(line, &id, &state)) column[id] = state;
  std::map<std::string, std::string> named;  // the JSON's state of each item
  const Json status = JsonOf("status --json");
  for (const Json& item : status.at("items")) named[item.at("id")] = item.at("state");
  ASSERT_EQ(23u, named.size());
  EXPECT_EQ(named.size(), column.size()) << text.output;
  std::set<std::string> notCompliant;
  for (const auto& [item, word] : named) {
    ASSERT_TRUE(kStateWords.count(word)) << item << ": " << word;
    EXPECT_EQ(kStateWords.at(word), column[item]) << item;
    if (word == "needs-optimizing" || word == "drifted" || word == "not-reached") notCompliant.insert(item);
  }
  ASSERT_FALSE(notCompliant.empty()) << "the mixed state has items to optimize";

  const testbed::RunResult check = Run("check");
  EXPECT_EQ(1u, check.exitCode) << check.output;
  std::set<std::string> listed;
  for (const std::string& line : Lines(check.output))
    if (ItemRowState(line, &id, &state)) {
      listed.insert(id);
      EXPECT_EQ(column[id], state) << id;
    }
  EXPECT_EQ(notCompliant, listed) << check.output;
  const Json checked = JsonOf("check --json", 1);
  EXPECT_FALSE(checked.at("compliant").get<bool>());
  for (const Json& item : checked.at("items")) EXPECT_EQ(named[item.at("id")], item.at("state")) << item.dump();
}

// The advice is one answer everywhere: status names a word for every item, "recommended"
// selects exactly the items status calls so, and apply's plan marks every other item with the
// same word and a reason.
TEST_F(Tool, RecommendedSelectsWhatStatusRecommendsAndApplyMarksTheRest) {
  PrepareMixedState();
  const Json status = JsonOf("status --json");
  std::map<std::string, std::string> advice;
  Json recommended = Json::array();
  for (const Json& item : status.at("items")) {
    const std::string id = item.at("id"), word = item.at("advice");
    advice[id] = word;
    EXPECT_TRUE(word == "recommended" || word == "trade-off" || word == "not-recommended" || word == "no-effect" ||
                word == "not-known")
        << id << ": " << word;
    if (word == "recommended") recommended.push_back(id);
  }
  EXPECT_EQ(status.at("items").size(), advice.size()) << "an item named twice";
  EXPECT_TRUE(status.at("windows").at("family").is_string()) << status.at("windows").dump();

  Json planned = Json::array();
  const Json plan = JsonOf("apply recommended --what-if --json");
  for (const Json& item : plan.at("items")) planned.push_back(item.at("id"));
  EXPECT_EQ(recommended, planned) << plan.dump();
  // The document is held: a loop over a member of the temporary would read freed memory.
  const Json all = JsonOf("apply all --what-if --json");
  ASSERT_EQ(23u, all.at("items").size());
  for (const Json& item : all.at("items")) {
    const std::string id = item.at("id");
    EXPECT_EQ(advice[id], item.at("advice")) << id;
    EXPECT_EQ(advice[id] == "recommended", item.at("adviceReason").is_null()) << id << ": " << item.dump();
  }
  const testbed::RunResult text = Run("apply all --what-if");
  for (const auto& [id, word] : advice)
    EXPECT_EQ(word != "recommended", text.output.find("\n" + id + " not ") != std::string::npos ||
                                         text.output.find("\n" + id + " a trade-off") != std::string::npos ||
                                         text.output.find("\n" + id + " no effect") != std::string::npos)
        << id << ":\n" << text.output;
}

TEST_F(Tool, StatusJsonCarriesTheOSRecordTheStatesAndEveryValuePerView) {
  PrepareMixedState();
  const Json status = Status("--values");
  EXPECT_EQ(Wow64(), status.at("os").at("wow64"));
  EXPECT_EQ(XpRun() ? 5 : 6, status.at("os").at("major"));
  EXPECT_EQ(false, status.at("multiOS"));
  std::map<std::string, Json> items;
  for (const Json& item : status.at("items")) items[item.at("id")] = item;
  ASSERT_EQ(CatalogueIds(), KeysOf(items));
  const std::set<std::string> known = {"needs-optimizing", "optimized", "not-checked", "not-acted-on"};
  for (const auto& [id, item] : items) {
    EXPECT_TRUE(known.count(item.at("state"))) << id << ": " << item.at("state");
    EXPECT_FALSE(item.at("title").get<std::string>().empty()) << id;
  }
  EXPECT_EQ("needs-optimizing", items["2.6"].at("state"));
  EXPECT_EQ("desktop", items["2.6"].at("category"));
  // The class-key item acts on every system but 6.1.
  EXPECT_EQ(XpRun() ? "needs-optimizing" : "not-acted-on", items["2.5"].at("state"));
  // Item 3.2 is checked from Vista on only; below it the set still writes.
  EXPECT_EQ(XpRun() ? "not-checked" : "needs-optimizing", items["3.2"].at("state"));

  const Json& desktop = items["2.6"].at("values");
  ASSERT_EQ(1u, desktop.size());
  // The running account's value, named in its hive as every user's is.
  EXPECT_EQ("HKEY_USERS", desktop[0].at("root"));
  EXPECT_EQ(testbed::OwnSid() + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", desktop[0].at("key"));
  EXPECT_EQ("DesktopProcess", desktop[0].at("name"));
  EXPECT_TRUE(desktop[0].at("view").is_null()) << "one view of a user's hive";
  EXPECT_EQ(true, desktop[0].at("exists"));
  EXPECT_EQ("REG_DWORD", desktop[0].at("type"));
  EXPECT_EQ(0, desktop[0].at("data"));
  const Json& page = items["1.4"].at("values");
  ASSERT_EQ(3u, page.size());
  EXPECT_EQ("REG_BINARY", page[0].at("type"));
  EXPECT_EQ("01 00 02", page[0].at("data"));
  EXPECT_EQ("LargeSystemCache", page[1].at("name"));
  EXPECT_EQ(1, page[1].at("data"));
  EXPECT_FALSE(items["2.2"].at("values").empty());
  const Json& missing = items["3.6"].at("values").at(0);
  EXPECT_EQ(false, missing.at("exists"));
  EXPECT_TRUE(missing.at("type").is_null() && missing.at("data").is_null()) << missing;
  // The debugger item reads and writes both views under WOW64: two values with their own data.
  const Json& debug = items["3.3"].at("values");
  ASSERT_EQ(Wow64() ? 2u : 1u, debug.size());
  EXPECT_EQ("1", debug[0].at("data"));
  if (Wow64()) {
    EXPECT_EQ("32-bit", debug[0].at("view"));
    EXPECT_EQ(Path32(HKLM, kAeDebug), debug[0].at("path"));
    EXPECT_EQ("64-bit", debug[1].at("view"));
    EXPECT_EQ("2", debug[1].at("data"));
  } else {
    EXPECT_TRUE(debug[0].at("view").is_null());
  }
  EXPECT_EQ(XpRun(), items["3.1"].at("values").empty());  // Vista and later only
  EXPECT_EQ(status.at("os").at("bootTimeout"), items["1.6"].at("bootTimeout"));
}

// The x64 build runs without WOW64, yet its registry has two views: status names the view of
// every value in a redirected key as apply does, and leaves it null for keys of one view.
TEST_F(Tool, TheX64BuildNamesTheViewOfEveryValueAsApplyDoes) {
  if (wayback::Bin64Folder().empty()) GTEST_SKIP() << "no x64 build to run on this system";
  PrepareMixedState();
  const std::string x64 = wayback::CopyTool("qordex-tool-x64", wayback::Bin64Folder());
  auto document = [&](const std::string& args) {
    const testbed::RunResult r = testbed::RunProgram("\"" + x64 + "\" " + args);
    EXPECT_EQ(0u, r.exitCode) << args << ": " << r.output;
    const Json doc = Json::parse(r.output, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << args << ": " << r.output;
    return doc.is_discarded() ? Json::object() : doc;
  };
  const Json status = document("status --values --json"), plan = document("apply all --what-if --json");
  ASSERT_TRUE(status.contains("items") && plan.contains("values"));
  std::map<std::string, Json> planned;  // path\name -> the plan's view
  for (const Json& v : plan.at("values"))
    planned[v.at("path").get<std::string>() + "\\" + v.at("name").get<std::string>()] = v.at("view");
  size_t redirected = 0, compared = 0;
  for (const Json& item : status.at("items"))
    for (const Json& v : item.at("values")) {
      const std::string root = v.at("root"), key = v.at("key"), where = item.at("id").get<std::string>() + " " +
                                                                         v.at("path").get<std::string>();
      if ((root == "HKEY_LOCAL_MACHINE" && key.rfind("SOFTWARE\\", 0) == 0) ||
          (root == "HKEY_CLASSES_ROOT" && key.rfind("CLSID\\", 0) == 0)) {
        ++redirected;
        EXPECT_EQ("64-bit", v.at("view")) << where;
      } else {
        EXPECT_TRUE(v.at("view").is_null()) << where << ": one view of the key";
      }
      const auto p = planned.find(v.at("path").get<std::string>() + "\\" + v.at("name").get<std::string>());
      if (p == planned.end()) continue;
      ++compared;
      EXPECT_EQ(p->second, v.at("view")) << where << ": apply names the view so";
    }
  EXPECT_LT(0u, redirected);
  EXPECT_LT(0u, compared);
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

// The timeout comes back from the backup's comment line; a rollback leaves a timeout that
// already holds the backup's seconds alone, since a write would make a c:\boot.ini where the
// machine has none.
TEST_F(Tool, TheBootMenuTimeoutComesBackFromItsCommentLine) {
  if (!XpRun()) GTEST_SKIP() << "the boot-menu timeout lives in c:\\boot.ini below major version 6";
  bootIni_.Write("[boot loader]\r\ntimeout=12\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n");
  const std::string file = folder_ + "boot.reg";
  testbed::RunResult r = Run("restore 1.6 --backup \"" + file + "\"");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(30u, GetPrivateProfileIntA("boot loader", "timeout", -1, "C:\\boot.ini"));
  EXPECT_NE(std::string::npos, Ascii(ReadAll(file)).find("\r\n; boot-menu timeout: 12 seconds\r\n"));
  r = Run("rollback \"" + file + "\"");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(12u, GetPrivateProfileIntA("boot loader", "timeout", -1, "C:\\boot.ini"));

  // The backup made to hold 30 seconds, what the timeout reads without a c:\boot.ini.
  std::string bytes = ReadAll(file);
  const auto utf16 = [](const std::string& ascii) {
    std::string wide;
    for (char c : ascii) wide += std::string{c, '\0'};
    return wide;
  };
  const size_t at = bytes.find(utf16("; boot-menu timeout: 12 seconds"));
  ASSERT_NE(std::string::npos, at) << Ascii(bytes);
  bytes.replace(at, utf16("; boot-menu timeout: 12 seconds").size(), utf16("; boot-menu timeout: 30 seconds"));
  testbed::WriteFileBytes(file, bytes);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, testbed::BootIniFile::kPath);
  bootIni_.Remove();
  r = Run("rollback \"" + file + "\"");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  EXPECT_FALSE(bootIni_.Exists()) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("boot-menu timeout set to")) << r.output;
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
      {"restore 2.6 --values", "--values"},
      {"apply 2.6 --backup", "--backup"},
      {"status --what-if", "--what-if"},
      {"rollback", "FILE or --original"},
      {"rollback a.reg b.reg", "b.reg"},
      {"check 9.9", "'9.9'"},
      {"help nothing", "'nothing'"},
      // An empty or repeated option is a mistake, never the default or the last one.
      {"apply 2.6 --backup \"\"", "--backup: may not be empty"},
      {"rollback \"\"", "may not be empty"},
      {"apply 2.6 --no-backup --no-backup", "--no-backup given twice"},
      {"status --json --JSON", "--json given twice"},
      {"apply 2.6 --backup a.reg --backup b.reg", "--backup given twice"},
      {"apply 2.6 --force", "--force goes with --backup FILE"},
      {"--bogus", "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    const testbed::RunResult r = RunSplit(c.args);
    EXPECT_EQ(2u, r.exitCode) << c.args << ": " << r.error;
    EXPECT_EQ(1u, Lines(r.error).size()) << c.args << ": " << r.error;
    EXPECT_NE(std::string::npos, r.error.find(c.named)) << c.args << ": " << r.error;
    EXPECT_EQ(0u, r.error.find("qordex")) << c.args << ": " << r.error;
    EXPECT_NE(0u, r.error.find("qordex: qordex")) << c.args << ": " << r.error;
    // Nothing on stdout; with --json the failure's one document.
    if (std::string(c.args).find("--json") == std::string::npos) {
      EXPECT_EQ("", r.output) << c.args;
    } else {
      const Json doc = Json::parse(r.output, nullptr, false);
      EXPECT_FALSE(doc.is_discarded()) << c.args << ": " << r.output;
      if (!doc.is_discarded()) {
        EXPECT_EQ(2, doc.at("error").at("exitCode")) << c.args;
      }
    }
    EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess")) << c.args;
  }
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(StateFolder().c_str()));
  for (const qordex::Command& c : qordex::Commands()) {
    const std::string command = c.Name;
    // --version is an option, not a command word; help's own help is the overview, below.
    if (command.rfind("--", 0) == 0 || c.Id == qordex::Verb::Help) continue;
    for (const char* ask : {" --help", " -h", " /?"}) {
      const testbed::RunResult r = Run(std::string(command) + ask);
      EXPECT_EQ(0u, r.exitCode) << command << ask;
      EXPECT_EQ(0u, r.output.find(std::string("usage: qordex ") + command)) << command << ask << ": " << r.output;
    }
    const testbed::RunResult r = Run("help " + command);
    EXPECT_EQ(0u, r.output.find("usage: qordex " + command)) << command << ": " << r.output;
  }
  // The overview lists every item.
  const testbed::RunResult help = Run("--help");
  EXPECT_EQ(0u, help.exitCode);
  const testbed::RunResult list = Run("list");
  EXPECT_EQ(0u, list.exitCode);
  for (const std::string& line : Lines(list.output)) {
    EXPECT_NE(std::string::npos, help.output.find(line)) << line;
  }
  std::set<std::string> listed;
  for (const std::string& line : Lines(list.output)) {
    std::istringstream words(line);
    std::string id;
    words >> id;
    listed.insert(id);
  }
  EXPECT_EQ(CatalogueIds(), listed) << list.output;
  EXPECT_EQ(CatalogueIds().size(), Lines(list.output).size()) << list.output;
  const testbed::RunResult multi = Run("multios");
  EXPECT_EQ(0u, multi.exitCode);
  EXPECT_EQ("no", Lines(multi.output).at(0));
}

// The test's working folder while the guard lives: relative names on the tool's command line
// are read from it.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) {
    GetCurrentDirectoryA(MAX_PATH, saved_);
    set_ = SetCurrentDirectoryA(folder.c_str()) != FALSE;
  }
  ~WorkingFolder() { SetCurrentDirectoryA(saved_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  bool Set() const { return set_; }

 private:
  char saved_[MAX_PATH] = {};
  bool set_ = false;
};

// The names of the entries in a folder, one a line ("" when it is empty or missing).
std::string EntriesOf(const std::string& folder) {
  std::string names;
  WIN32_FIND_DATAA found;
  tarnik::UniqueFindHandle find(FindFirstFileA((folder + "*").c_str(), &found));
  if (!find) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names += name + "\n";
  } while (FindNextFileA(find.get(), &found));
  return names;
}

// A path as one quoted word of a command line: a backslash before the closing quote is doubled,
// or it would escape it.
std::string Quoted(const std::string& path) { return "\"" + path + (path.back() == '\\' ? "\\" : "") + "\""; }

// An option's value that reads as an option (the option swallowed), and a flag given a value
// (which would turn it off), are usage errors: the registry, the store and the working folder
// are left as they were, and no backup is written under any name.
TEST_F(Tool, AnOptionIsNoValueAndAFlagTakesNone) {
  const std::string cwd = folder_ + "cwd\\";
  CreateDirectoryA(cwd.c_str(), nullptr);
  WorkingFolder here(cwd);
  ASSERT_TRUE(here.Set()) << cwd;
  struct Case {
    const char* args;
    const char* named;
  } cases[] = {
      {"apply --backup --what-if 2.2", "--backup: its value '--what-if' reads as an option"},
      {"apply 2.2 --backup --json", "--backup: its value '--json'"},
      {"restore 2.2 --backup=--no-backup", "--backup: its value '--no-backup'"},
      {"apply 2.2 --backup -h", "--backup: its value '-h'"},
      {"apply 2.2 --backup /?", "--backup: its value '--help'"},
      {"rollback -- --original", "FILE: its value '--original'"},
      {"apply 2.2 --what-if=false", "--what-if takes no value ('--what-if=false')"},
      {"apply 2.2 --what-if=no", "--what-if takes no value"},
      {"apply 2.2 --WHAT-IF=0", "--what-if takes no value ('--WHAT-IF=0')"},
      {"apply 2.2 --json=1", "--json takes no value"},
      {"apply 2.2 --all-users=no", "--all-users takes no value"},
      {"apply 2.2 --backup b.reg --force=yes", "--force takes no value"},
      {"apply 2.2 --no-backup=0", "--no-backup takes no value"},
      {"rollback --original=yes", "--original takes no value"},
  };
  for (const Case& c : cases) {
    PutValue(HKCU, kDesktop, "MenuShowDelay", Value::Sz("400"));
    statefolder::Remove();
    const testbed::RunResult r = RunSplit(c.args);
    EXPECT_EQ(2u, r.exitCode) << c.args << ": " << r.error;
    EXPECT_EQ(1u, Lines(r.error).size()) << c.args << ": " << r.error;
    EXPECT_EQ(0u, r.error.find("qordex " + std::string(c.args).substr(0, std::string(c.args).find(' ')) + ": "))
        << c.args << ": " << r.error;
    EXPECT_NE(std::string::npos, r.error.find(c.named)) << c.args << ": " << r.error;
    // Nothing on stdout; with --json (even as the word refused) the failure's one document.
    if (std::string(c.args).find("--json") == std::string::npos) {
      EXPECT_EQ("", r.output) << c.args;
    } else {
      const Json doc = Json::parse(r.output, nullptr, false);
      const bool failure = !doc.is_discarded() && doc.contains("error") && doc.contains("done");
      EXPECT_TRUE(failure) << c.args << ": " << r.output;
      if (failure) {
        EXPECT_EQ(2, doc.at("error").at("exitCode")) << c.args;
        EXPECT_EQ(true, doc.at("done").at("nothingWritten")) << c.args;
      }
    }
    EXPECT_EQ(Value::Sz("400"), GetValue(HKCU, kDesktop, "MenuShowDelay")) << c.args;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(StateFolder().c_str())) << c.args;
    EXPECT_EQ("", EntriesOf(cwd)) << c.args << ": a backup named after the option";
  }
}

// A --backup that names an entry the store keeps, in any spelling (other case, \\?\, relative,
// a trailing backslash or dot), or a name of its unfinished writes, is refused before anything
// is written: a new store is not even made, and a store in use keeps its files, --force or not.
TEST_F(Tool, ABackupNeverTakesTheStoresOwnNames) {
  PrepareMixedState();
  const std::string store = StateFolder();  // "C:\ProgramData\TarnikS1\"
  const std::string bare = store.substr(0, store.size() - 1);
  std::string lower = bare;
  for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  const std::string parent = Folder(bare), name = bare.substr(parent.size());
  WorkingFolder here(parent);  // the relative spellings are read from the store's parent
  ASSERT_TRUE(here.Set()) << parent;
  struct Case {
    std::string backup;
    const char* why;
  };
  auto refused = [&](const Case& c, const std::string& more) {
    PutValue(HKCU, kDesktop, "MenuShowDelay", Value::Sz("400"));
    const testbed::RunResult r = RunSplit("apply 2.2 --backup " + Quoted(c.backup) + more);
    EXPECT_EQ(1u, r.exitCode) << c.backup << more << ": " << r.output << r.error;
    EXPECT_EQ(1u, Lines(r.error).size()) << c.backup << ": " << r.error;
    EXPECT_NE(std::string::npos, r.error.find("qordex: --backup " + c.backup + " " + c.why)) << c.backup << ": " << r.error;
    EXPECT_NE(std::string::npos, r.error.find("; no setting was changed and no backup written")) << c.backup << ": " << r.error;
    EXPECT_EQ(Value::Sz("400"), GetValue(HKCU, kDesktop, "MenuShowDelay")) << c.backup << more;
  };

  const Case fresh[] = {
      {bare, "is the tool's state folder"},
      {store, "is the tool's state folder"},
      {lower + ".", "is the tool's state folder"},
      {"\\\\?\\" + store + "backups", "is the state folder's folder of per-run backups"},
      {store + "BACKUPS\\", "is the state folder's folder of per-run backups"},
      {name + "\\backups", "is the state folder's folder of per-run backups"},
      {store + "Qordex.Lock", "is the state folder's lock"},
      {".\\" + name + "\\originals.reg", "is the record of originals"},
      {store + "backups\\mine.reg.partial", "ends in .partial"},
      {folder_ + "run.PARTIAL", "ends in .partial"},
  };
  for (const Case& c : fresh) {
    statefolder::Remove();
    refused(c, "");
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(store.c_str())) << c.backup << ": the store was made";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(c.backup.c_str())) << c.backup;
  }

  // A store in use: its folders, its lock and its record as they were.
  statefolder::Remove();
  ASSERT_EQ(0u, Run("apply 2.6").exitCode);
  const std::string entries = EntriesOf(store) + EntriesOf(store + "backups\\");
  const std::string record = ReadAll(store + "originals.reg");
  ASSERT_NE("", EntriesOf(store + "backups\\"));
  const Case used[] = {
      {bare, "is the tool's state folder"},
      {"\\\\?\\" + store + "backups\\", "is the state folder's folder of per-run backups"},
      {store + "backups\\..\\backups", "is the state folder's folder of per-run backups"},
      {name + "\\QORDEX.LOCK", "is the state folder's lock"},
      {store + "backups\\run.reg.partial", "ends in .partial"},
  };
  for (const Case& c : used) {
    for (const char* more : {"", " --force"}) refused(c, more);
    EXPECT_EQ(entries, EntriesOf(store) + EntriesOf(store + "backups\\")) << c.backup;
    EXPECT_EQ(record, ReadAll(store + "originals.reg")) << c.backup;
  }
}

TEST_F(Tool, AMissingOrForeignLibraryIsReportedByName) {
  DeleteFileA((folder_ + "TarnikS1.dll").c_str());
  testbed::RunResult r = Run("status");
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("cannot load " + folder_ + "TarnikS1.dll")) << r.output;

  // A library of the right name and version without the four exports.
  ASSERT_TRUE(CopyFileA("C:\\windows\\system32\\version.dll", (folder_ + "TarnikS1.dll").c_str(), FALSE));
  r = Run("apply 2.6");
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("this qordex is version " + BuildVersion())) << r.output;
  const std::string version = BuildVersion();
  DWORD part[4] = {};
  ASSERT_EQ(4, std::sscanf(version.c_str(), "%lu.%lu.%lu.%lu", &part[0], &part[1], &part[2], &part[3]));
  PatchVersion(folder_ + "TarnikS1.dll", part[0] << 16 | part[1], part[2] << 16 | part[3]);
  r = Run("apply 2.6");
  EXPECT_EQ(1u, r.exitCode) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("lacks the exports IsMutliOS QordexRestore QordexOpti QordexNeedOpti"))
      << r.output;
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(StateFolder().c_str()));
}

// ---- scripts: one JSON document per command, check's exit codes, Windows manners ----

// Every documented member of every command's document, with its type; absent facts are null.
TEST_F(Tool, EveryCommandsDocumentCarriesEveryDocumentedMember) {
  PrepareMixedState();
  ASSERT_EQ(0u, Run("apply 1.4 --no-backup").exitCode);
  enum Kind { Number, Text, TextOrNull, Bool, Array };
  struct Member {
    const char* pointer;
    Kind kind;
  };
  auto expect = [](const Json& doc, const std::vector<Member>& members, const std::string& what) {
    for (const Member& m : members) {
      const Json::json_pointer at(m.pointer);
      ASSERT_TRUE(doc.contains(at)) << what << ": no " << m.pointer << " in " << doc;
      const Json& v = doc.at(at);
      const bool ok = m.kind == Number       ? v.is_number_integer()
                      : m.kind == Text       ? v.is_string() && !v.get<std::string>().empty()
                      : m.kind == TextOrNull ? v.is_null() || (v.is_string() && !v.get<std::string>().empty())
                      : m.kind == Bool       ? v.is_boolean()
                                             : v.is_array();
      EXPECT_TRUE(ok) << what << " " << m.pointer << ": " << v;
    }
  };
  const std::vector<Member> common = {{"/schema", Number}, {"/command", Text}, {"/tool/version", Text}, {"/tool/build", Text}};
  const std::vector<Member> os = {
      {"/os/name", TextOrNull},       {"/os/edition", TextOrNull},
      {"/os/major", Number},          {"/os/minor", Number},
      {"/os/build", Number},          {"/os/servicePack", TextOrNull},
      {"/os/wow64", Bool},            {"/os/programFiles", TextOrNull},
      {"/os/components/commonControls", TextOrNull}, {"/os/components/browser", TextOrNull},
      {"/os/components/mailClient", TextOrNull},     {"/os/components/mediaPlayer", TextOrNull},
      {"/os/components/directX", TextOrNull},        {"/os/memoryMB", Number},
      {"/os/pageLockLimit", Number},  {"/os/bootTimeout", Number},
      {"/items", Array},              {"/multiOS", Bool}};
  std::vector<Member> item = {{"/id", Text},   {"/category", Text}, {"/categoryNumber", Number},
                              {"/item", Number}, {"/title", Text},  {"/state", Text}};
  const std::vector<Member> value = {{"/root", Text}, {"/key", Text}, {"/name", Text}, {"/path", Text}, {"/exists", Bool}};

  const Json status = Status("--values");
  expect(status, common, "status");
  expect(status, os, "status");
  EXPECT_EQ("status", status.at("command"));
  EXPECT_EQ(sizeof(void*) == 8 ? "x64" : "x86", status.at("tool").at("build"));
  // The page-lock limit is the one the page-lock item writes.
  const Json& pageLock = status.at("items").at(3);
  ASSERT_EQ("1.4", pageLock.at("id"));
  EXPECT_EQ(pageLock.at("values").at(0).at("data"), status.at("os").at("pageLockLimit"));
  for (const Json& i : status.at("items")) {
    expect(i, item, "status item");
    EXPECT_EQ(i.at("id"), std::to_string(i.at("categoryNumber").get<int>()) + "." + std::to_string(i.at("item").get<int>()));
    for (const Json& v : i.value("values", Json::array())) {
      expect(v, value, "status value");
      EXPECT_TRUE(v.at("view").is_null() || v.at("view") == "32-bit" || v.at("view") == "64-bit") << v;
      EXPECT_EQ(v.at("exists").get<bool>(), !v.at("type").is_null()) << v;
      EXPECT_EQ(v.at("exists").get<bool>(), !v.at("data").is_null()) << v;
    }
  }
  // The mail client is not installed in the test prefix: its version is null, not "".
  EXPECT_TRUE(status.at("os").at("components").at("mailClient").is_null());

  const Json check = JsonOf("check --json", 1);
  expect(check, common, "check");
  expect(check, {{"/compliant", Bool}, {"/needsOptimizing", Array}, {"/items", Array}}, "check");
  for (const Json& i : check.at("items")) expect(i, item, "check item");

  const Json multi = JsonOf("multios --json");
  expect(multi, common, "multios");
  expect(multi, {{"/multiOS", Bool}}, "multios");

  const Json list = JsonOf("list --json");
  expect(list, common, "list");
  ASSERT_EQ(CatalogueIds(), IdsOf(list.at("items")));
  item.pop_back();  // no state
  for (const Json& i : list.at("items")) {
    expect(i, item, "list item");
    EXPECT_FALSE(i.contains("state")) << i;
  }
}

// apply, restore and rollback as scripts read them: what changed, each value before and after,
// and whether reading it back found what was planned.
TEST_F(Tool, ChangesReportEachValueAndItsReadBackAsJson) {
  PrepareMixedState();
  const std::string file = folder_ + "run.reg";
  DeleteFileA(file.c_str());
  auto valueOf = [](const Json& doc, const std::string& name) {
    for (const Json& v : doc.at("values"))
      if (v.at("name") == name) return v;
    return Json();
  };
  auto expectMembers = [](const Json& doc) {
    for (const char* m : {"whatIf", "changed", "succeeded", "source", "backup", "recordChanged", "items", "values",
                          "keys", "bootTimeout"})
      EXPECT_TRUE(doc.contains(m)) << m << " in " << doc;
    for (const Json& v : doc.at("values"))
      for (const char* m : {"item", "root", "key", "name", "view", "path", "before", "planned", "after", "matched", "error"})
        EXPECT_TRUE(v.contains(m)) << m << " in " << v;
  };

  // A plan: nothing written, nothing read back, whether it would change something.
  Json plan = JsonOf("apply 2.6 --what-if --json");
  expectMembers(plan);
  EXPECT_EQ(true, plan.at("whatIf"));
  EXPECT_EQ(true, plan.at("changed"));
  EXPECT_TRUE(plan.at("succeeded").is_null());
  Json v = valueOf(plan, "DesktopProcess");
  EXPECT_EQ(0, v.at("before").at("data"));
  EXPECT_EQ(1, v.at("planned").at("data"));
  EXPECT_TRUE(v.at("after").is_null() && v.at("matched").is_null()) << v;
  EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess"));

  Json apply = JsonOf("apply 2.6 3.6 --json --backup \"" + file + "\"");
  expectMembers(apply);
  EXPECT_EQ("apply", apply.at("command"));
  EXPECT_EQ(false, apply.at("whatIf"));
  EXPECT_EQ(true, apply.at("changed"));
  EXPECT_EQ(true, apply.at("succeeded"));
  EXPECT_EQ(file, apply.at("backup"));
  EXPECT_TRUE(apply.at("source").is_null());
  ASSERT_EQ(2u, apply.at("items").size());
  for (const Json& item : apply.at("items")) EXPECT_EQ("optimized", item.at("state")) << item;
  v = valueOf(apply, "DesktopProcess");
  EXPECT_EQ("2.6", v.at("item"));
  EXPECT_EQ("REG_DWORD", v.at("before").at("type"));
  EXPECT_EQ(0, v.at("before").at("data"));
  EXPECT_EQ(1, v.at("after").at("data"));
  EXPECT_EQ(true, v.at("matched"));
  EXPECT_TRUE(v.at("error").is_null() && v.at("view").is_null()) << v;
  v = valueOf(apply, "NoLowDiskSpaceChecks");
  EXPECT_EQ(false, v.at("before").at("exists"));
  EXPECT_TRUE(v.at("before").at("data").is_null());
  EXPECT_EQ(1, v.at("after").at("data"));

  // Applied again: nothing changes, which is what a play's changed_when reads.
  Json again = JsonOf("apply 2.6 --json --no-backup");
  EXPECT_EQ(false, again.at("changed"));
  EXPECT_EQ(true, again.at("succeeded"));
  EXPECT_TRUE(again.at("backup").is_null());

  Json restore = JsonOf("restore 2.6 --json --no-backup");
  EXPECT_EQ("restore", restore.at("command"));
  EXPECT_EQ("needs-optimizing", restore.at("items").at(0).at("state"));
  EXPECT_EQ(0, valueOf(restore, "DesktopProcess").at("after").at("data"));

  // The way back, planned and then done.
  Json back = JsonOf("rollback \"" + file + "\" --what-if --json");
  EXPECT_EQ(true, back.at("whatIf"));
  EXPECT_EQ(file, back.at("source"));
  EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess"));
  back = JsonOf("rollback \"" + file + "\" --json");
  expectMembers(back);
  EXPECT_EQ("rollback", back.at("command"));
  EXPECT_EQ(true, back.at("succeeded"));
  v = valueOf(back, "NoLowDiskSpaceChecks");
  EXPECT_EQ(1, v.at("before").at("data"));
  EXPECT_EQ(false, v.at("after").at("exists"));
  EXPECT_EQ(true, v.at("matched"));
  EXPECT_EQ(Value::Absent(), GetValue(HKCU, kPolicies, "NoLowDiskSpaceChecks"));

  // The boot-menu item reports its timeout.
  const Json boot = JsonOf("apply 1.6 --what-if --json").at("bootTimeout");
  EXPECT_EQ("1.6", boot.at("item"));
  EXPECT_TRUE(boot.at("before").is_number_integer()) << boot;
  EXPECT_TRUE(boot.at("planned").is_null() || boot.at("planned").is_number_integer()) << boot;
  EXPECT_TRUE(boot.at("after").is_null() && boot.at("matched").is_null()) << boot;

  // A write that is refused: the value did not match, with the system's reason; exit 1.
  PutValue(HKCU, kPolicies, "NoLowDiskSpaceChecks", Value::Dword(0));
  WriteAll(folder_ + "one.reg", OneValueBackup(kPolicies, "\"NoLowDiskSpaceChecks\"=dword:00000001"));
  RestrictedKey refused(HKCU, kPolicies, KEY_READ);  // read, but not written
  ASSERT_TRUE(refused.Set());
  const testbed::RunResult r = RunSplit("rollback \"" + folder_ + "one.reg\" --json");
  EXPECT_EQ(1u, r.exitCode) << r.output << r.error;
  EXPECT_EQ(1u, Lines(r.error).size()) << r.output << r.error;
  const Json failed = Json::parse(r.output, nullptr, false);
  ASSERT_FALSE(failed.is_discarded()) << r.output;
  EXPECT_EQ(false, failed.at("succeeded"));
  v = valueOf(failed, "NoLowDiskSpaceChecks");
  EXPECT_EQ(false, v.at("matched"));
  EXPECT_EQ(0, v.at("after").at("data"));
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED), v.at("error"));
}

TEST_F(Tool, CheckExitsWithWhatDetectionScriptsExpect) {
  PrepareMixedState();
  // Needs optimizing: 1, and the items that do are listed on stdout.
  testbed::RunResult r = RunSplit("check");
  EXPECT_EQ(1u, r.exitCode) << r.output << r.error;
  std::set<std::string> listed;
  for (const std::string& line : Lines(r.output)) {
    EXPECT_NE(std::string::npos, line.find("needs optimizing")) << line;
    listed.insert(line.substr(0, line.find(' ')));
  }
  std::set<std::string> needing;
  for (const auto& [id, state] : States(Status()))
    if (state == "needs-optimizing") needing.insert(id);
  EXPECT_EQ(needing, listed);
  EXPECT_TRUE(listed.count("2.6"));
  const Json doc = JsonOf("check --json", 1);
  EXPECT_EQ(false, doc.at("compliant"));
  EXPECT_EQ(needing, doc.at("needsOptimizing").get<std::set<std::string>>());
  EXPECT_EQ(CatalogueIds(), IdsOf(doc.at("items")));

  // Items of the check's own choosing: one optimized, one this Windows does not act on.
  ASSERT_EQ(0u, Run("apply 2.6 --no-backup").exitCode);
  const std::string chosen = XpRun() ? "check 2.6" : "check 2.6 2.5";
  EXPECT_EQ(0u, RunSplit(chosen).exitCode);
  EXPECT_EQ(1u, RunSplit("check 2.6 3.6").exitCode);

  // Everything applied: 0.
  ASSERT_EQ(0u, Run("apply all --no-backup").exitCode);
  r = RunSplit("check");
  EXPECT_EQ(0u, r.exitCode) << r.output << r.error;
  const Json done = JsonOf("check --json", 0);
  EXPECT_EQ(true, done.at("compliant"));
  EXPECT_TRUE(done.at("needsOptimizing").empty());

  // A usage error: 2. Could not check (no library beside the tool): 3, and nothing on stdout.
  EXPECT_EQ(2u, RunSplit("check 7.7").exitCode);
  EXPECT_EQ(2u, RunSplit("check --values").exitCode);
  DeleteFileA((folder_ + "TarnikS1.dll").c_str());
  for (const char* args : {"check", "check --json"}) {
    r = RunSplit(args);
    EXPECT_EQ(3u, r.exitCode) << args << ": " << r.output << r.error;
    // Text: nothing on stdout; JSON: the failure's document (the test of --json failures).
    if (std::string(args) == "check") {
      EXPECT_EQ("", r.output) << args;
    }
    EXPECT_NE(std::string::npos, r.error.find("TarnikS1.dll")) << args << ": " << r.error;
  }
  // The failure's document says what was done: with no library nothing was written.
  r = RunSplit("apply 2.2 --json");
  const Json failure = Json::parse(r.output, nullptr, false);
  ASSERT_FALSE(failure.is_discarded()) << r.output << r.error;
  EXPECT_EQ(true, failure.at("done").at("nothingWritten")) << r.output;
  EXPECT_TRUE(failure.at("done").at("backup").is_null()) << r.output;
}

// A value the library's check does not read, set back by hand after apply: the item is
// drifted, check is not compliant (exit 1) and names the value, status shows it too.
TEST_F(Tool, CheckReportsDriftWhereTheLibrarysAnswerAndApplysPlanDisagree) {
  PrepareMixedState();
  ASSERT_EQ(0u, Run("apply all --no-backup").exitCode);
  ASSERT_EQ(0u, RunSplit("check").exitCode);
  const std::map<std::string, std::string> applied = States(Status());
  struct Case {
    const char* item;
    const char* key;
    const char* name;
    Value byHand;
  } cases[] = {
      {"1.4", kMemory, "LargeSystemCache", Value::Dword(1)},
      {"3.4", kReporting, "ShowUI", Value::Dword(1)},
      {"4.4", kTcpip, "TcpMaxDupAcks", Value::Absent()},
  };
  std::set<std::string> drifted;
  for (const Case& c : cases) {
    PutValue(HKLM, c.key, c.name, c.byHand);
    // Only an item the library answers for can disagree with the plan.
    if (applied.at(c.item) == "optimized") drifted.insert(c.item);
  }
  if (!XpRun()) {
    EXPECT_EQ(3u, drifted.size());
  }
  ASSERT_FALSE(drifted.empty());

  testbed::RunResult r = RunSplit("check");
  EXPECT_EQ(1u, r.exitCode) << r.output << r.error;
  for (const Case& c : cases) {
    if (!drifted.count(c.item)) continue;
    bool row = false;
    for (const std::string& line : Lines(r.output))
      row |= line.rfind(std::string(c.item) + " ", 0) == 0 && line.find("drifted") != std::string::npos;
    EXPECT_TRUE(row) << c.item << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find(std::string("\\") + c.name)) << c.item << ": " << r.output;
  }
  const Json doc = JsonOf("check --json", 1);
  EXPECT_EQ(false, doc.at("compliant"));
  EXPECT_EQ(drifted, doc.at("needsOptimizing").get<std::set<std::string>>());
  for (const Json& item : doc.at("items")) {
    const std::string id = item.at("id");
    EXPECT_EQ(drifted.count(id) ? "drifted" : applied.at(id), item.at("state")) << id;
    if (!drifted.count(id)) continue;
    ASSERT_TRUE(item.contains("drifted")) << item;
    ASSERT_EQ(1u, item.at("drifted").size()) << item;
    const Json& v = item.at("drifted").at(0);
    for (const Case& c : cases) {
      if (id == c.item) {
        EXPECT_EQ(c.name, v.at("name")) << v;
      }
    }
    EXPECT_NE(v.at("now"), v.at("planned")) << v;
  }
  for (const auto& [id, state] : States(Status())) EXPECT_EQ(drifted.count(id) ? "drifted" : applied.at(id), state) << id;
  const testbed::RunResult text = RunSplit("status");
  EXPECT_NE(std::string::npos, text.output.find("drifted")) << text.output;

  // The plan of apply changes exactly those values; after it, check is compliant again.
  const Json plan = JsonOf("apply all --what-if --json");
  std::set<std::string> planned;
  for (const Json& v : plan.at("values"))
    if (v.at("before") != v.at("planned")) planned.insert(v.at("item"));
  for (const std::string& id : drifted) EXPECT_TRUE(planned.count(id)) << id;
  ASSERT_EQ(0u, Run("apply all --no-backup").exitCode);
  EXPECT_EQ(0u, RunSplit("check").exitCode);
}

// Output that cannot be written is a failure: the command's failure code (check: 3), and one
// line on stderr that names the command and the write's reason, and says whether the change
// took: a command that changes nothing ends the line with the reason, a change that took says so.
TEST_F(Tool, OutputThatCannotBeWrittenFails) {
  PrepareMixedState();
  using testbed::Stream;
  struct Case {
    const char* args;
    Stream out;
    DWORD exitCode;
    const char* command;  // as the line names it
    const char* done;     // what the line says after the reason: exactly this, to its end
  } cases[] = {
      {"status --json", Stream::FullDisk, 1, "status", ""},
      {"list", Stream::None, 1, "list", ""},
      {"list --json", Stream::BrokenPipe, 1, "list", ""},
      {"check", Stream::FullDisk, 3, "check", ""},
      {"check --json", Stream::BrokenPipe, 3, "check", ""},
      {"apply 2.2 --json --no-backup", Stream::FullDisk, 1, "apply",
       "; the change was made, every value read back as planned"},
  };
  // The reason is the system's code of the write that failed: a full disk, no handle at all, and
  // a pipe nobody reads (Windows answers 232, Wine 233).
  const std::map<Stream, std::vector<DWORD>> kCodes = {{Stream::FullDisk, {ERROR_DISK_FULL}},
                                                       {Stream::None, {ERROR_INVALID_HANDLE}},
                                                       {Stream::BrokenPipe, {ERROR_NO_DATA, ERROR_PIPE_NOT_CONNECTED}}};
  for (const Case& c : cases) {
    const testbed::RunResult r = RunSplit(c.args, c.out);
    EXPECT_EQ(c.exitCode, r.exitCode) << c.args << ": " << r.error;
    const std::vector<std::string> lines = Lines(r.error);
    ASSERT_EQ(1u, lines.size()) << c.args << ": " << r.error;
    // The whole line, for one of the reasons the platform may give.
    std::vector<std::string> expected;
    for (DWORD code : kCodes.at(c.out))
      expected.push_back(std::string("qordex ") + c.command + ": the output could not be written: " +
                         SystemText(code) + c.done);
    EXPECT_NE(expected.end(), std::find(expected.begin(), expected.end(), lines[0]))
        << c.args << ": " << lines[0] << "\nexpected: " << expected[0];
  }
  // The apply did take.
  EXPECT_EQ("optimized", States(Status()).at("2.2"));
}

// With --json a failure is one JSON document on stdout too, with the exit code as documented.
TEST_F(Tool, EveryFailureWithJsonIsOneDocument) {
  const std::string dll = folder_ + "TarnikS1.dll";
  struct Case {
    std::string args;
    DWORD exitCode;
    const char* command;  // null: no command could be read
    std::string message;
    Json code;  // the system's error code, or null
  };
  auto check = [&](const Case& c) {
    const testbed::RunResult r = RunSplit(c.args);
    EXPECT_EQ(c.exitCode, r.exitCode) << c.args << ": " << r.output << r.error;
    EXPECT_EQ(1u, Lines(r.error).size()) << c.args << ": " << r.error;
    const Json doc = Json::parse(r.output, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << c.args << ": " << r.output;
    EXPECT_EQ(1, doc.value("schema", 0)) << c.args;
    EXPECT_EQ(c.command ? Json(c.command) : Json(), doc.at("command")) << c.args;
    ASSERT_TRUE(doc.contains("error")) << c.args << ": " << doc;
    const Json& e = doc.at("error");
    EXPECT_NE(std::string::npos, e.at("message").get<std::string>().find(c.message)) << c.args << ": " << e;
    EXPECT_EQ(c.code, e.at("code")) << c.args << ": " << e;
    EXPECT_EQ(c.exitCode, e.at("exitCode")) << c.args;
    EXPECT_TRUE(doc.at("done").is_object()) << c.args << ": " << doc;
  };
  check({"rollback \"" + folder_ + "missing.reg\" --json", 1, "rollback", SystemText(ERROR_FILE_NOT_FOUND),
         ERROR_FILE_NOT_FOUND});
  check({"status --json --bogus", 2, "status", "--bogus", Json()});
  check({"apply --json", 2, "apply", "no ITEM given", Json()});
  check({"frobnicate --json", 2, nullptr, "frobnicate", Json()});
  PatchVersion(dll, 0x00010007, 0);
  check({"status --json", 1, "status", "is version 1.7.0.0", Json()});
  DeleteFileA(dll.c_str());
  // The loader's reason is in the message; the library's failures carry no code of their own.
  check({"check --json", 3, "check", "TarnikS1.dll: " + SystemText(ERROR_FILE_NOT_FOUND, dll), Json()});
}

// The command line is read as UTF-16: a backup path of any characters works, and the backup's
// note holds them as given.
TEST_F(Tool, PathsAndNotesKeepTheirCharacters) {
  PrepareMixedState();
  const std::wstring folder = std::wstring(folder_.begin(), folder_.end()) + L"bdir\\";
  const std::wstring file = folder + L"\u00e9\u65e5.reg";
  const std::string name = "\xc3\xa9\xe6\x97\xa5.reg";  // the same in UTF-8
  // Made and removed with the wide forms: the ANSI ones cannot name the file.
  auto clear = [&] {
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
  };
  clear();
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  const std::string path = folder_ + "bdir\\" + name;
  testbed::RunResult r = RunSplit("apply 2.6 --backup \"" + path + "\"");
  EXPECT_EQ(0u, r.exitCode) << r.output << r.error;
  EXPECT_EQ(path, BackupPath(r.output)) << r.output;
  tarnik::UniqueFileHandle h(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(h) << "no backup at the path given";
  std::string bytes(1 << 16, '\0');
  DWORD n = 0;
  ReadFile(h.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &n, nullptr);
  h.reset();
  bytes.resize(n);
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  EXPECT_NE(std::wstring::npos, text.find(L"; qordex apply 2.6 --backup " + file + L", ")) << "the note as given";
  EXPECT_EQ(Value::Dword(1), GetValue(HKCU, kExplorer, "DesktopProcess"));
  r = RunSplit("rollback \"" + path + "\" --json");
  EXPECT_EQ(0u, r.exitCode) << r.output << r.error;
  const Json back = Json::parse(r.output, nullptr, false);
  ASSERT_FALSE(back.is_discarded()) << r.output;
  EXPECT_EQ(path, back.at("source"));
  EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess"));
  clear();
}

TEST_F(Tool, CommandsCategoriesAndAllInAnyCase) {
  PrepareMixedState();
  struct Case {
    const char* args;
    DWORD exitCode;
    DWORD desktopProcess;  // the state it leaves in item 2.6's value
  } cases[] = {
      {"Status", 0, 0},
      {"STATUS --JSON", 0, 0},
      {"APPLY DESKTOP --No-Backup", 0, 1},
      {"Restore Desktop --NO-BACKUP", 0, 0},
      {"apply ALL --no-backup", 0, 1},
      {"CHECK All", 0, 1},
      {"restore All --no-backup", 0, 0},
      {"Check Desktop", 1, 0},
      {"MultiOS", 0, 0},
      {"Help Apply", 0, 0},
  };
  for (const Case& c : cases) {
    const testbed::RunResult r = Run(c.args);
    EXPECT_EQ(c.exitCode, r.exitCode) << c.args << ": " << r.output;
    EXPECT_EQ(Value::Dword(c.desktopProcess), GetValue(HKCU, kExplorer, "DesktopProcess")) << c.args;
  }
}

// Text as the registry holds it, whatever its characters: UTF-8 when the output is redirected.
TEST_F(Tool, NonAsciiDataShowsAsItIs) {
  PrepareMixedState();
  const std::wstring wide = L"Gr\u00fc\u00dfe \u20ac";
  const std::string utf8 = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac";
  {
    tarnik::RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKCU, L"Control Panel\\Desktop", KEY_SET_VALUE));
    key.SetValue(L"WaitToKillAppTimeout", REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * 2));
  }
  const testbed::RunResult text = RunSplit("status --values");
  EXPECT_NE(std::string::npos, text.output.find("WaitToKillAppTimeout: REG_SZ \"" + utf8 + "\"")) << text.output;
  const Json status = Status("--values");
  EXPECT_EQ(utf8, status.at("items").at(0).at("values").at(0).at("data"));
}

TEST_F(Tool, ErrorsAreOneLineWithTheSystemsOwnText) {
  const std::string dll = folder_ + "TarnikS1.dll";
  struct Case {
    const char* what;
    std::string args;
    std::string message;
  };
  // Each case prepares the folder, then runs.
  auto check = [&](const Case& c) {
    const testbed::RunResult r = RunSplit(c.args);
    EXPECT_EQ(1u, r.exitCode) << c.what << ": " << r.output << r.error;
    EXPECT_EQ(1u, Lines(r.error).size()) << c.what << ": " << r.error;
    EXPECT_EQ(0u, r.error.find("qordex: ")) << c.what << ": " << r.error;
    EXPECT_EQ(std::string::npos, r.error.find("qordex: ", 1)) << c.what << ": the tool's name once: " << r.error;
    EXPECT_NE(std::string::npos, r.error.find(c.message)) << c.what << ": " << r.error;
  };
  check({"a missing backup", "rollback \"" + folder_ + "missing.reg\"",
         folder_ + "missing.reg: " + SystemText(ERROR_FILE_NOT_FOUND)});

  // The x64 build's library is refused by the x86 tool, and the x86 one by the x64 tool.
  const std::string other = testbed::BuildFolder() + (sizeof(void*) == 8 ? "bin\\" : "bin64\\") + "TarnikS1.dll";
  ASSERT_TRUE(CopyFileA(other.c_str(), dll.c_str(), FALSE));
  check({"a library of the other machine type", "status", "cannot load " + dll + ": " + SystemText(ERROR_BAD_EXE_FORMAT, dll)});

  // The library of another version: the tool names both.
  ASSERT_TRUE(CopyFileA((testbed::BinFolder() + "TarnikS1.dll").c_str(), dll.c_str(), FALSE));
  PatchVersion(dll, 0x00010007, 0);
  check({"a library of another version", "status", dll + " is version 1.7.0.0, this qordex is version " + BuildVersion()});
  check({"a library of another version", "apply 2.6", "is version 1.7.0.0"});
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((StateFolder() + "backups").c_str()));
  ASSERT_TRUE(CopyFileA((testbed::BinFolder() + "TarnikS1.dll").c_str(), dll.c_str(), FALSE));

  // A refused write: rollback to a key whose DACL is empty.
  PutValue(HKCU, kPolicies, "NoLowDiskSpaceChecks", Value::Dword(0));
  WriteAll(folder_ + "one.reg", OneValueBackup(kPolicies, "\"NoLowDiskSpaceChecks\"=dword:00000001"));
  for (DWORD allowed : {DWORD(0), DWORD(KEY_READ)}) {
    RestrictedKey refused(HKCU, kPolicies, allowed);
    ASSERT_TRUE(refused.Set());
    check({allowed ? "a refused write" : "a refused read", "rollback \"" + folder_ + "one.reg\"",
           SystemText(ERROR_ACCESS_DENIED)});
  }
  EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kPolicies, "NoLowDiskSpaceChecks"));
  ASSERT_EQ(0u, Run("rollback \"" + folder_ + "one.reg\"").exitCode) << "the key's DACL is back";
  EXPECT_EQ(Value::Dword(1), GetValue(HKCU, kPolicies, "NoLowDiskSpaceChecks"));
}

TEST_F(Tool, VersionNamesTheToolTheBuildAndTheLibrary) {
  const std::string version = BuildVersion();
  testbed::RunResult r = Run("--version");
  EXPECT_EQ(0u, r.exitCode);
  const std::vector<std::string> lines = Lines(r.output);
  ASSERT_EQ(2u, lines.size()) << r.output;
  EXPECT_EQ("qordex " + version + (sizeof(void*) == 8 ? " (x64)" : " (x86)"), lines[0]);
  EXPECT_EQ("TarnikS1.dll " + version, lines[1]);
  DeleteFileA((folder_ + "TarnikS1.dll").c_str());
  r = Run("--VERSION");
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_NE(std::string::npos, r.output.find("TarnikS1.dll not found")) << r.output;
}

}  // namespace

// explain reads nothing of the machine: every item's entry, for people and for scripts, and
// a change says when what it changed takes effect, as the entries have it.
TEST_F(Tool, ExplainGivesEveryItemsEntryAndAChangeSaysWhenItTakesEffect) {
  testbed::RunResult r = RunSplit("explain 1.4");
  EXPECT_EQ(0u, r.exitCode) << r.error;
  for (const char* part : {"1.4 I/O page-lock limit", "What it does:", "Read by:", "Takes effect:  after a restart",
                           "Who says so:", "https://"})
    EXPECT_NE(std::string::npos, r.output.find(part)) << part << " in\n" << r.output;
  EXPECT_EQ(2u, RunSplit("explain 9.9").exitCode);

  const Json all = JsonOf("explain --json");
  ASSERT_EQ(CatalogueIds(), IdsOf(all.at("items")));
  for (const Json& item : all.at("items")) {
    for (const char* member : {"id", "title", "does", "optimize", "restore", "windows", "takesEffect", "risks", "sources"})
      EXPECT_TRUE(item.contains(member)) << item.value("id", "?") << " lacks " << member;
    for (const Json& source : item.at("sources"))
      EXPECT_TRUE(source.contains("address") && source.contains("passage")) << item.value("id", "?");
  }

  // --windows: the advice of another family, named on the line after the title, and in JSON.
  const struct {
    const char* word;
    const char* family;  // the key JSON gives
    const char* named;   // the advice line names it so
    bool server;
  } families[] = {
      {"2000-xp-2003", "2000-xp-2003", "(Windows 2000, XP and Server 2003).", false},
      {"Vista-7-2008", "vista-7-2008", "(Windows Vista, 7, Server 2008 and 2008 R2).", false},
      {"8-2012-server", "8-2012", "(Windows 8, 8.1, Server 2012 and 2012 R2, a server).", true},
      {"10-on", "10-on", "(Windows 10, 11 and Server 2016 on).", false},
  };
  for (const auto& f : families) {
    r = RunSplit(std::string("explain 4.1 --windows ") + f.word);
    ASSERT_EQ(0u, r.exitCode) << f.word << ": " << r.error;
    const std::vector<std::string> lines = Lines(r.output);
    ASSERT_LE(2u, lines.size()) << r.output;
    EXPECT_EQ(0u, lines[1].find("Advice here:")) << f.word << ": " << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(f.named)) << f.word << ": " << lines[1];
    const Json advice = JsonOf(std::string("explain 4.1 --json --windows ") + f.word).at("items").at(0).at("advice");
    EXPECT_EQ(f.family, advice.at("family")) << f.word << ": " << advice.dump();
    EXPECT_EQ(f.server, advice.at("server")) << f.word << ": " << advice.dump();
  }
  r = RunSplit("explain 4.1 --windows 95");
  EXPECT_EQ(2u, r.exitCode);
  EXPECT_NE(std::string::npos, r.error.find("'95' (families: 2000-xp-2003, vista-7-2008, 8-2012, 10-on;")) << r.error;
  r = RunSplit("explain --windows 10-on-workstation --json");
  EXPECT_EQ(2u, r.exitCode);
  EXPECT_NE(std::string::npos, r.output.find("unknown Windows family '10-on-workstation'")) << "JSON too: " << r.output;

  // 4.1 takes effect after a restart, 2.2 at the next logon; a plan says nothing of it.
  PrepareMixedState();
  Run("restore 4.1 2.2 --no-backup");
  EXPECT_FALSE(JsonOf("apply 4.1 2.2 --what-if --json").contains("afterChange"));
  const Json applied = JsonOf("apply 4.1 2.2 --no-backup --json");
  EXPECT_EQ(true, applied.at("afterChange").at("restartNeeded")) << applied.dump();
  EXPECT_EQ(std::vector<std::string>{"4.1"}, applied.at("afterChange").at("restart").get<std::vector<std::string>>());
  EXPECT_EQ(std::vector<std::string>{"2.2"}, applied.at("afterChange").at("logon").get<std::vector<std::string>>());
  // Nothing left to change: nothing to wait for.
  r = RunSplit("apply 4.1 2.2 --no-backup");
  EXPECT_EQ(std::string::npos, r.output.find("Takes effect")) << r.output;
  Run("restore 4.1 2.2 --no-backup");
  r = RunSplit("apply 4.1 2.2 --no-backup");
  EXPECT_NE(std::string::npos, r.output.find("Takes effect after a restart: 4.1; at the next logon: 2.2.")) << r.output;
}
