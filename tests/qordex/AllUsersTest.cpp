// Per-user items for every user. First the pure parts: places under HKEY_USERS in the
// backup format and the catalogue's key set, and an item's status over its users. Then qordex
// --all-users end to end under Wine, in a prefix given test profiles: ProfileList entries in
// HKLM's 64-bit view, hives made under HKEY_USERS or saved to NTUSER.DAT files, one profile
// without its file, and a default profile named by ProfileList's Default (Wine's
// GetDefaultUserProfileDirectory answers nothing).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>

#include "CatalogueKeys.h"
#include "ChangeResult.h"
#include "Handles.h"
#include "RegKey.h"
#include "RegFormat.h"
#include "SharedState.h"
#include "StateFolder.h"
#include "TestBed.h"
#include "Text.h"
#include "Users.h"
#include "WayBackSupport.h"

namespace {

using qordex::ItemStatus;
using qordex::Place;
using testbed::Value;
using Json = nlohmann::json;
using namespace testbed::keys;

const char kUserA[] = "S-1-5-21-1-2-3-1001";

TEST(UserPlaces, AUsersKeyIsTheCurrentUsersKeyInThatUsersHive) {
  const qordex::KeySet keys = qordex::CatalogueKeys(true);
  const struct {
    const char* path;
    bool parsed, catalogueKey, mayRemove;
  } cases[] = {
      {"HKEY_USERS\\S-1-5-21-1-2-3-1001\\Control Panel\\Desktop", true, true, true},
      {"HKEY_USERS\\TarnikS1.DefaultProfile\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", true, true, true},
      // As deep as HKCU\Software\Microsoft\Windows: removable; one level less is not.
      {"HKEY_USERS\\S-1-5-21-1-2-3-1001\\Software\\Microsoft\\Windows", true, false, true},
      {"HKEY_USERS\\S-1-5-21-1-2-3-1001\\Software\\Microsoft", true, false, false},
      {"HKEY_USERS\\S-1-5-21-1-2-3-1001", true, false, false},
      // Only a person's hive: no service account's (.DEFAULT is LocalSystem's), no classes hive.
      {"HKEY_USERS\\S-1-5-18\\Control Panel\\Desktop", true, false, false},
      {"HKEY_USERS\\.DEFAULT\\Control Panel\\Desktop", true, false, false},
      {"HKEY_USERS\\S-1-5-21-1-2-3-1001_Classes\\Control Panel\\Desktop", true, false, false},
      // A machine key is no user's.
      {"HKEY_USERS\\S-1-5-21-1-2-3-1001\\SYSTEM\\CurrentControlSet\\Control\\FileSystem", true, false, false},
      {"HKEY_CURRENT_CONFIG\\Software", false, false, false},
  };
  for (const auto& c : cases) {
    Place place;
    ASSERT_EQ(c.parsed, qordex::PlaceFromEditorPath(c.path, true, &place)) << c.path;
    if (!c.parsed) continue;
    EXPECT_EQ(HKEY_USERS, place.Root) << c.path;
    EXPECT_EQ(c.path, qordex::EditorPath(place, true)) << c.path;
    EXPECT_EQ(c.catalogueKey, keys.Find(place) != nullptr) << c.path;
    EXPECT_EQ(c.mayRemove, keys.MayRemove(place)) << c.path;
  }
  const Place desktop = qordex::InUserHive(kUserA, {HKEY_CURRENT_USER, kDesktop, false});
  EXPECT_STREQ("MenuShowDelay", keys.NameAt(desktop, "menushowdelay"));
  EXPECT_EQ("2.2", qordex::ItemOfValue(desktop, "MenuShowDelay"));
}

// Two users' values of one catalogue value and an absent key in a user's hive survive the
// file: each keeps its user, and the record of originals keeps each user's first value.
TEST(UserPlaces, TheBackupNamesEachUsersValuesUnderHkeyUsers) {
  const Place a = qordex::InUserHive(kUserA, {HKEY_CURRENT_USER, kDesktop, false});
  const Place def = qordex::InUserHive(qordex::kDefaultProfileKey, {HKEY_CURRENT_USER, kDesktop, false});
  const Place policies = qordex::InUserHive(kUserA, {HKEY_CURRENT_USER, kPolicies, false});
  qordex::Backup run;
  run.Values = {{a, "MenuShowDelay", qordex::ValueState::Sz("400")},
                {def, "MenuShowDelay", qordex::ValueState::Sz("250")},
                {policies, "NoLowDiskSpaceChecks", qordex::ValueState::Absent()}};
  run.RemovedKeys = {policies};
  qordex::Backup record;
  qordex::MergeOriginals(&record, run);
  const std::string bytes = qordex::FormatBackup(record, true);
  std::string ascii;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) ascii += bytes[i];
  EXPECT_NE(std::string::npos, ascii.find("[HKEY_USERS\\S-1-5-21-1-2-3-1001\\Control Panel\\Desktop]\r\n"
                                          "\"MenuShowDelay\"=\"400\""))
      << ascii;
  EXPECT_NE(std::string::npos, ascii.find("[HKEY_USERS\\TarnikS1.DefaultProfile\\Control Panel\\Desktop]")) << ascii;
  EXPECT_NE(std::string::npos,
            ascii.find("; key absent before: HKEY_USERS\\S-1-5-21-1-2-3-1001\\" + std::string(kPolicies)))
      << ascii;

  qordex::Backup parsed;
  std::string why;
  ASSERT_TRUE(qordex::ParseBackup(bytes, qordex::CatalogueKeys(true), &parsed, &why)) << why << "\n" << ascii;
  ASSERT_EQ(3u, parsed.Values.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(qordex::SamePlace(record.Values[i].Where, parsed.Values[i].Where)) << i;
    EXPECT_EQ(record.Values[i].Prior, parsed.Values[i].Prior) << i;
  }
  ASSERT_EQ(1u, parsed.RemovedKeys.size());
  EXPECT_TRUE(qordex::SamePlace(policies, parsed.RemovedKeys[0]));

  // A user's value the catalogue does not name is refused as any other.
  const std::string foreign = wayback::Utf16(
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\S-1-5-21-1-2-3-1001\\Control Panel\\Desktop]\r\n"
      "\"Wallpaper\"=\"x\"\r\n\r\n; end of backup: 1 entry\r\n");
  EXPECT_FALSE(qordex::ParseBackup(foreign, qordex::CatalogueKeys(true), &parsed, &why));
  EXPECT_NE(std::string::npos, why.find("outside the catalogue's values")) << why;
}

TEST(UserPlaces, AnItemsStatusOverItsUsersIsCompliantOnlyWhenEveryUserIs) {
  const std::optional<ItemStatus> kNone;
  const struct {
    std::vector<std::optional<ItemStatus>> users;
    ItemStatus expected;
  } cases[] = {
      {{ItemStatus::Optimized, ItemStatus::Optimized}, ItemStatus::Optimized},
      {{ItemStatus::Optimized, ItemStatus::NeedsOptimizing}, ItemStatus::NeedsOptimizing},
      {{ItemStatus::Optimized, kNone}, ItemStatus::NotReached},
      {{kNone, ItemStatus::NeedsOptimizing}, ItemStatus::NeedsOptimizing},
      {{ItemStatus::NotActedOn, ItemStatus::NotActedOn}, ItemStatus::NotActedOn},
      // A user's drifted item counts over a user not reached, a user needing it over both.
      {{ItemStatus::Optimized, ItemStatus::Drifted}, ItemStatus::Drifted},
      {{kNone, ItemStatus::Drifted}, ItemStatus::Drifted},
      {{ItemStatus::Drifted, ItemStatus::NeedsOptimizing}, ItemStatus::NeedsOptimizing},
      {{}, ItemStatus::NotReached},  // no user at all: never compliant
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(cases[i].expected, qordex::OverUsers(cases[i].users)) << "case " << i;
    EXPECT_EQ(cases[i].expected == ItemStatus::Optimized || cases[i].expected == ItemStatus::NotActedOn,
              qordex::Complies(qordex::OverUsers(cases[i].users)))
        << "case " << i;
  }
}

// ---- qordex --all-users under Wine ----

constexpr char kProfileList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The per-user items' values as optimize leaves them, as (key, name) -> state.
std::map<std::pair<std::string, std::string>, Value> OptimizedValues() {
  std::map<std::pair<std::string, std::string>, Value> values;
  for (const qordex::ToolItem& item : qordex::ToolItems()) {
    if (!qordex::PerUser(item)) continue;
    // As Windows 7, the test bed's default: every per-user item acts there.
    for (const qordex::PlannedState& p : qordex::PlannedStates(item, true, {"", 6, false, 0}))
    {
      // The test bed reads text with the ANSI calls; the plan holds it as the registry does, UTF-16.
      std::string data = p.After.Data;
      if (p.After.Type == REG_SZ) {
        data.clear();
        for (size_t i = 0; i < p.After.Data.size(); i += 2) data += p.After.Data[i];
      }
      values[{p.What.Where.Key, p.What.Name}] = {p.After.Exists, p.After.Type, data};
    }
  }
  return values;
}

// Every per-user value in the hive at HKEY_USERS\user, one line each.
std::string UserValues(const std::string& user) {
  std::string text;
  for (const auto& v : OptimizedValues())
    text += v.first.first + "\\" + v.first.second + " = " +
            testbed::Describe(testbed::GetValue(HKEY_USERS, user + "\\" + v.first.first, v.first.second)) + "\n";
  return text;
}

// True when every per-user value in the hive is as optimize leaves it.
bool OptimizedIn(const std::string& user) {
  for (const auto& v : OptimizedValues())
    if (testbed::GetValue(HKEY_USERS, user + "\\" + v.first.first, v.first.second) != v.second) return false;
  return true;
}

// A user's own settings, none of them optimized: menu delay and shutdown wait of its own.
void PutOwnValues(HKEY root, const std::string& key, int n) {
  testbed::PutValue(root, key + "\\" + kDesktop, "MenuShowDelay", Value::Sz(std::to_string(400 - 50 * n)));
  testbed::PutValue(root, key + "\\" + kDesktop, "WaitToKillAppTimeout", Value::Sz(std::to_string(20000 + n)));
  testbed::PutValue(root, key + "\\" + kDesktop, "AutoEndTasks", Value::Sz("0"));
  testbed::PutValue(root, key + "\\" + kExplorer, "DesktopProcess", Value::Dword(0));
}

// The record of originals as ASCII text.
std::string RecordText() {
  const std::string record = wayback::ReadAll(statefolder::Path() + "originals.reg");
  std::string ascii;
  for (size_t i = 2; i + 1 < record.size(); i += 2) ascii += record[i];
  return ascii;
}

// The value lines of a key's section in the record, "" when it has none.
std::string Section(const std::string& record, const std::string& key) {
  const size_t at = record.find("[" + key + "]\r\n");
  if (at == std::string::npos) return "";
  const size_t start = record.find('\n', at) + 1;
  return record.substr(start, record.find("\r\n\r\n", start) - start);
}

std::string TempPath(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + name;
}

// A test profile: its ProfileList entry (removed at the end) and its folder under C:\users.
struct TestProfile {
  std::string Sid, Folder;
  std::unique_ptr<testbed::CreatedKey> Entry;
};

class AllUsers : public testing::Test {
 protected:
  void SetUp() override {
    exe_ = wayback::CopyTool("qordex-allusers", testbed::BinFolder());
    // The default profile, as ProfileList names it from Windows Vista on.
    defaultEntry_ = std::make_unique<testbed::SavedValue>(HKEY_LOCAL_MACHINE, kProfileList, "Default", testbed::kView64);
    defaultEntry_->Put(Value::Sz("C:\\users\\tarnik-default"));
    CreateDirectoryA("C:\\users\\tarnik-default", nullptr);
  }

  void TearDown() override {
    hives_.clear();
    for (TestProfile& p : profiles_) {
      p.Entry.reset();
      testbed::DeleteFolderTree(p.Folder);
    }
    testbed::DeleteFolderTree("C:\\users\\tarnik-default");
  }

  // A profile whose ProfileList entry names C:\users\tarnik-N.
  TestProfile& AddProfile(const std::string& sid, int n) {
    TestProfile p{sid, "C:\\users\\tarnik-" + std::to_string(n), nullptr};
    p.Entry = std::make_unique<testbed::CreatedKey>(HKEY_LOCAL_MACHINE, std::string(kProfileList) + "\\" + sid,
                                                    testbed::kView64);
    testbed::PutValue(HKEY_LOCAL_MACHINE, std::string(kProfileList) + "\\" + sid, "ProfileImagePath",
                      Value::Raw(REG_EXPAND_SZ, p.Folder + '\0'), testbed::kView64);
    CreateDirectoryA(p.Folder.c_str(), nullptr);
    profiles_.push_back(std::move(p));
    return profiles_.back();
  }

  // A logged-on user: its hive's keys made under HKEY_USERS (removed at the end).
  void AddLoggedOn(const std::string& sid, int n) {
    AddProfile(sid, n);
    loaded_.push_back(std::make_unique<testbed::CreatedKey>(HKEY_USERS, sid));
    PutOwnValues(HKEY_USERS, sid, n);
  }

  // A hive file with a user's own values.
  static void MakeHiveFile(const std::string& file, int n) {
    testbed::MakeHiveFile(file, [n](const std::string& key) { PutOwnValues(HKEY_USERS, key, n); });
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file.c_str())) << file;
  }

  // A user not logged on: a profile with its NTUSER.DAT.
  void AddHiveFile(const std::string& sid, int n) { MakeHiveFile(qordex::HiveFileOf(AddProfile(sid, n).Folder), n); }

  void MakeDefaultHive() { MakeHiveFile("C:\\users\\tarnik-default\\NTUSER.DAT", 4); }

  // Loads a hive file at HKEY_USERS\SID for the rest of the test, as a logged-on user's.
  void HoldLoaded(const std::string& sid, const std::string& file) {
    hives_.push_back(std::make_unique<testbed::LoadedHive>(sid, file));
    ASSERT_EQ(ERROR_SUCCESS, hives_.back()->Code()) << file;
  }

  struct Streams {
    DWORD exitCode = 0;
    std::string out, err;
  };
  // A run of the tool with stdout and stderr apart.
  Streams Run(const std::string& args) {
    const testbed::RunResult r =
        testbed::RunProgram({"\"" + exe_ + "\" " + args, testbed::Stream::Captured, testbed::Stream::Captured});
    return {r.exitCode, r.output, r.error};
  }

  // The command's JSON document; err gets what it printed on stderr.
  Json JsonOf(const std::string& args, DWORD exitCode, std::string* err = nullptr) {
    const Streams r = Run(args + " --json");
    EXPECT_EQ(exitCode, r.exitCode) << args << ": " << r.out << r.err;
    if (err) *err = r.err;
    const Json doc = Json::parse(r.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << args << ": " << r.out << r.err;
    return doc.is_discarded() ? Json::object() : doc;
  }

  // Per item, per user: "1.1 S-1-5-...=optimized" for every per-user item.
  static std::map<std::string, std::string> UserStates(const Json& doc) {
    std::map<std::string, std::string> states;
    for (const Json& item : doc.at("items"))
      if (item.contains("users"))
        for (const Json& u : item.at("users"))
          states[item.at("id").get<std::string>() + " " + u.at("user").get<std::string>()] =
              u.at("state").is_null() ? "null" : u.at("state").get<std::string>();
    return states;
  }

  // Every per-user item's state for the user, or "" when all of them have that state.
  static std::string StatesNotOf(const Json& doc, const std::string& user, const std::string& state) {
    std::string text;
    bool seen = false;
    for (const auto& s : UserStates(doc)) {
      if (s.first.substr(s.first.find(' ') + 1) != user) continue;
      seen = true;
      if (s.second != state) text += s.first + "=" + s.second + " ";
    }
    return seen ? text : "no state for " + user;
  }

  wayback::SharedStateGuard shared_;  // the prefix's own user's values and the tool's store
  std::string exe_;
  std::unique_ptr<testbed::SavedValue> defaultEntry_;
  std::vector<TestProfile> profiles_;
  std::vector<std::unique_ptr<testbed::CreatedKey>> loaded_;
  std::vector<std::unique_ptr<testbed::LoadedHive>> hives_;
};

const char kUserB[] = "S-1-5-21-1-2-3-1002";
const char kUserC[] = "S-1-5-21-1-2-3-1003";
const char kUserD[] = "S-1-5-21-1-2-3-1004";
const std::string kDefault = qordex::kDefaultProfileKey;

// Three profiles, every hive loaded while the test runs (Wine keeps no change of a hive it
// loaded from a file once the hive is unloaded, so a file's hive is held loaded here across the
// tool's runs, as a logged-on user's is; the system names no default profile): apply optimizes
// every user, check is compliant only then, and rollback --original gives each user its own
// values back.
TEST_F(AllUsers, ApplyOptimizesEveryUserCheckCompliesOnlyThenRollbackGivesEachItsOwn) {
  defaultEntry_->Put(Value::Absent());
  AddLoggedOn(kUserA, 1);
  AddLoggedOn(kUserB, 2);
  AddHiveFile(kUserC, 3);
  HoldLoaded(kUserC, qordex::HiveFileOf(profiles_.back().Folder));
  const std::vector<std::string> users = {kUserA, kUserB, kUserC};
  std::map<std::string, std::string> own;
  for (const std::string& u : users) own[u] = UserValues(u);
  EXPECT_NE(own[kUserA], own[kUserB]);

  Json check = JsonOf("check --all-users", 1);
  EXPECT_EQ(false, check.value("compliant", true));
  for (const std::string& u : users) EXPECT_EQ("", StatesNotOf(check, u, "needs-optimizing")) << u;
  std::map<std::string, std::string> labels;
  for (const Json& u : check.at("users")) labels[u.at("user").get<std::string>()] = u.at("source").get<std::string>() + (u.at("reached") ? "+" : "-");
  EXPECT_EQ("loaded+", labels[kUserA]);
  EXPECT_EQ("loaded+", labels[kUserC]);
  EXPECT_EQ(0u, labels.count(kDefault));

  const Json apply = JsonOf("apply all --all-users", 0);
  EXPECT_EQ(true, apply.value("succeeded", false));
  for (const std::string& u : users) {
    EXPECT_TRUE(OptimizedIn(u)) << u << ":\n" << UserValues(u);
    EXPECT_EQ("", StatesNotOf(apply, u, "optimized")) << u;
  }
  const std::string record = RecordText();
  for (int n = 1; n <= 3; ++n)
    EXPECT_NE(std::string::npos, Section(record, "HKEY_USERS\\" + users[n - 1] + "\\Control Panel\\Desktop")
                                     .find("\"MenuShowDelay\"=\"" + std::to_string(400 - 50 * n) + "\""))
        << record;

  check = JsonOf("check --all-users", 0);
  EXPECT_EQ(true, check.value("compliant", false));

  // One user's value of its own again: no longer compliant, and the check names that user.
  testbed::PutValue(HKEY_USERS, std::string(kUserC) + "\\" + kDesktop, "MenuShowDelay", Value::Sz("250"));
  check = JsonOf("check --all-users", 1);
  EXPECT_EQ(Json::array({"2.2"}), check.at("needsOptimizing"));
  EXPECT_EQ("needs-optimizing", UserStates(check)["2.2 " + std::string(kUserC)]);
  EXPECT_EQ("optimized", UserStates(check)["2.2 " + std::string(kUserA)]);
  // The text names, below the item's row, the user that needs it and no user that does not.
  const Streams text = Run("check 2.2 --all-users");
  EXPECT_EQ(1u, text.exitCode) << text.out << text.err;
  EXPECT_NE(std::string::npos, text.out.find("      " + std::string(kUserC) + ": needs optimizing")) << text.out;
  for (const std::string& user : {std::string(kUserA), std::string(kUserB), testbed::OwnSid()})
    EXPECT_EQ(std::string::npos, text.out.find(user)) << user << " is optimized:\n" << text.out;

  const Json rollback = JsonOf("rollback --original --all-users", 0);
  EXPECT_EQ(true, rollback.value("succeeded", false));
  for (const std::string& u : users) EXPECT_EQ(own[u], UserValues(u)) << u;
}

// A profile that is not logged on is loaded for the run and unloaded after; one whose hive
// file is missing is named, and fails each command (check with 3), while the others are
// treated. Under Wine the file keeps none of the run's changes, so what the run did there is
// read from its own report (the read back) and its record.
TEST_F(AllUsers, AProfileNotLoggedOnIsLoadedForTheRunAndAMissingOneIsNamed) {
  AddLoggedOn(kUserA, 1);
  AddHiveFile(kUserC, 3);
  AddProfile(kUserD, 4);  // no NTUSER.DAT
  MakeDefaultHive();

  std::string err;
  Json check = JsonOf("check --all-users", 3, &err);
  EXPECT_EQ(false, check.value("compliant", true));
  EXPECT_NE(std::string::npos, err.find(std::string(kUserD) + ": its hive C:\\users\\tarnik-4\\NTUSER.DAT does not exist"))
      << err;
  std::map<std::string, std::string> sources;
  for (const Json& u : check.at("users")) sources[u.at("user").get<std::string>()] = u.at("source").get<std::string>() + (u.at("reached") ? "+" : "-");
  EXPECT_EQ("file+", sources[kUserC]);
  EXPECT_EQ("file+", sources[kDefault]);
  EXPECT_EQ("missing-", sources[kUserD]);
  EXPECT_EQ("", StatesNotOf(check, kUserC, "needs-optimizing"));
  EXPECT_EQ("", StatesNotOf(check, kUserD, "null"));
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, kUserC)) << "the check left the profile's hive loaded";

  const testbed::RunResult status = testbed::RunProgram("\"" + exe_ + "\" status --all-users");
  EXPECT_EQ(1u, status.exitCode) << status.output;
  EXPECT_NE(std::string::npos, status.output.find("qordex status: not reached: " + std::string(kUserD))) << status.output;

  const Json apply = JsonOf("apply all --all-users", 1, &err);
  EXPECT_NE(std::string::npos, err.find(kUserD)) << err;
  EXPECT_TRUE(OptimizedIn(kUserA)) << UserValues(kUserA);
  for (const std::string& u : {std::string(kUserC), kDefault}) {
    EXPECT_EQ("", StatesNotOf(apply, u, "optimized")) << u;
    size_t matched = 0;
    for (const Json& v : apply.at("values"))
      if (v.at("user") == u) {
        EXPECT_EQ("HKEY_USERS", v.at("root"));
        EXPECT_EQ(true, v.at("matched")) << v.dump();
        ++matched;
      }
    EXPECT_EQ(OptimizedValues().size(), matched) << u;
  }
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, kUserC)) << "the apply left the profile's hive loaded";
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, kDefault)) << "the apply left the default profile's hive loaded";
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, qordex::MountKeyOf(kUserC))) << "the apply left the profile's hive loaded";
  const std::string record = RecordText();
  EXPECT_NE(std::string::npos, Section(record, "HKEY_USERS\\" + std::string(kUserC) + "\\Control Panel\\Desktop")
                                   .find("\"MenuShowDelay\"=\"250\""))
      << record;

  // The rollback reaches the file's hive again; the missing profile still fails it.
  const Json rollback = JsonOf("rollback --original --all-users", 1, &err);
  EXPECT_NE(std::string::npos, err.find(kUserD)) << err << rollback.dump();
  size_t reached = 0;
  for (const Json& v : rollback.at("values"))
    if (v.at("user") == kUserC) {
      EXPECT_EQ(true, v.at("matched")) << v.dump();
      ++reached;
    }
  EXPECT_EQ(OptimizedValues().size(), reached);
}

// One user's value drifted (the library's check takes "010000" for 10000, apply writes
// "10000"): check and status name the value where it lies, in that user's hive, as that
// user's check read it; no other user's value is listed.
TEST_F(AllUsers, ADriftedUsersValuesAreListedFromThatUsersHive) {
  defaultEntry_->Put(Value::Absent());
  AddLoggedOn(kUserA, 1);
  AddLoggedOn(kUserB, 2);
  const Streams apply = Run("apply 1.1 --all-users --no-backup");
  ASSERT_EQ(0u, apply.exitCode) << apply.out << apply.err;
  testbed::PutValue(HKEY_USERS, std::string(kUserB) + "\\" + kDesktop, "WaitToKillAppTimeout", Value::Sz("010000"));
  const std::string where = "HKEY_USERS\\" + std::string(kUserB) + "\\" + kDesktop + "\\WaitToKillAppTimeout";

  const Json check = JsonOf("check 1.1 --all-users", 1);
  ASSERT_EQ(1u, check.at("items").size()) << check.dump();
  const Json& item = check.at("items").at(0);
  EXPECT_EQ("drifted", item.at("state"));
  EXPECT_EQ("drifted", UserStates(check)["1.1 " + std::string(kUserB)]);
  EXPECT_EQ("optimized", UserStates(check)["1.1 " + std::string(kUserA)]);
  ASSERT_TRUE(item.contains("drifted")) << item.dump();
  ASSERT_EQ(1u, item.at("drifted").size()) << item.dump();
  const Json& value = item.at("drifted").at(0);
  EXPECT_EQ("HKEY_USERS", value.at("root"));
  EXPECT_EQ(std::string(kUserB) + "\\" + kDesktop, value.at("key"));
  EXPECT_EQ("010000", value.at("now").at("data"));
  EXPECT_EQ("10000", value.at("planned").at("data"));

  for (const char* command : {"check 1.1 --all-users", "status --all-users"}) {
    const Streams r = Run(command);
    EXPECT_NE(std::string::npos, r.out.find(where + ": holds REG_SZ \"010000\", apply writes REG_SZ \"10000\""))
        << command << ":\n" << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("HKEY_CURRENT_USER")) << command << ":\n" << r.out;
  }
}

// Without --all-users a rollback leaves alone the values of a user whose hive is not loaded
// (a write below HKEY_USERS would reach no user's hive) and names the user.
TEST_F(AllUsers, ARollbackLeavesAUserWhoseHiveIsNotLoadedAndNamesIt) {
  const std::string file = TempPath("allusers-rollback.reg");
  wayback::WriteAll(file, wayback::Utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\" + std::string(kUserD) +
                                         "\\Control Panel\\Desktop]\r\n\"MenuShowDelay\"=\"300\"\r\n\r\n"
                                         "; end of backup: 1 entry\r\n"));
  std::string err;
  const Json rollback = JsonOf("rollback \"" + file + "\"", 1, &err);
  EXPECT_NE(std::string::npos, err.find(std::string(kUserD) + ": no hive is loaded at HKEY_USERS\\" + kUserD))
      << err << rollback.dump();
  EXPECT_TRUE(rollback.at("values").empty()) << rollback.dump();
  EXPECT_FALSE(testbed::KeyExists(HKEY_USERS, kUserD)) << "the rollback made a key below HKEY_USERS";
  DeleteFileA(file.c_str());
}

// What an interrupted run left (a profile's hive and the default profile's still loaded under
// the tool's names, no run holding the lock) is no logged-on user's: the next run unloads it
// and loads each hive from its file again, and leaves nothing loaded.
TEST_F(AllUsers, HivesAnInterruptedRunLeftAreUnloadedAndNoLoggedOnUsers) {
  AddHiveFile(kUserC, 3);
  MakeDefaultHive();
  testbed::LoadedHive leftUser(qordex::MountKeyOf(kUserC), qordex::HiveFileOf(profiles_.back().Folder));
  testbed::LoadedHive leftDefault(kDefault, "C:\\users\\tarnik-default\\NTUSER.DAT");
  ASSERT_EQ(ERROR_SUCCESS, leftUser.Code());
  ASSERT_EQ(ERROR_SUCCESS, leftDefault.Code());

  const Json check = JsonOf("check --all-users", 1);
  std::map<std::string, std::string> sources;
  for (const Json& u : check.at("users"))
    sources[u.at("user").get<std::string>()] = u.at("source").get<std::string>() + (u.at("reached") ? "+" : "-");
  EXPECT_EQ("file+", sources[kUserC]) << check.at("users").dump();
  EXPECT_EQ("file+", sources[kDefault]) << check.at("users").dump();
  EXPECT_EQ("", StatesNotOf(check, kUserC, "needs-optimizing"));
  for (const std::string& key : qordex::LoadedHives())
    EXPECT_FALSE(qordex::IsToolMount(key)) << "left loaded: HKEY_USERS\\" << key;
}

// Users are found and hives loaded only under the store's lock: while another run holds it,
// an all-users check waits for it, then gives up having loaded nothing and read no user.
TEST_F(AllUsers, AnAllUsersRunFindsItsUsersOnlyUnderTheLock) {
  AddHiveFile(kUserC, 3);
  MakeDefaultHive();
  ASSERT_EQ(0u, Run("apply 2.6 --no-backup").exitCode);  // the store, made as the tool makes it
  tarnik::UniqueFileHandle held(CreateFileA((statefolder::Path() + "qordex.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                                            0, nullptr, OPEN_ALWAYS, 0, nullptr));
  ASSERT_TRUE(held);
  const Streams r = Run("check --all-users");
  held.reset();
  EXPECT_EQ(3u, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.err.find("another qordex run holds the lock")) << r.err;
  EXPECT_EQ("", r.out);
  for (const std::string& key : qordex::LoadedHives())
    EXPECT_FALSE(qordex::IsToolMount(key)) << "left loaded: HKEY_USERS\\" << key;
}

// ProfileList entries that are no account's SID (left by a profile that failed to load, a
// classes hive, LocalSystem's .DEFAULT) or whose path is not absolute are skipped and named;
// a profile in a folder outside the ANSI code page or deeper than MAX_PATH is treated.
TEST_F(AllUsers, OnlyAccountsAreTreatedWhateverTheirFoldersAreCalled) {
  defaultEntry_->Put(Value::Absent());
  AddLoggedOn(kUserA, 1);
  std::vector<std::unique_ptr<testbed::CreatedKey>> entries;
  auto entry = [&](const std::string& name, const std::wstring& folder) {
    const std::string key = std::string(kProfileList) + "\\" + name;
    entries.push_back(std::make_unique<testbed::CreatedKey>(HKEY_LOCAL_MACHINE, key, testbed::kView64));
    tarnik::RegKey k;
    ASSERT_EQ(ERROR_SUCCESS, k.Create(HKEY_LOCAL_MACHINE, key, KEY_SET_VALUE | KEY_WOW64_64KEY));
    k.SetValue(L"ProfileImagePath", REG_EXPAND_SZ, folder.c_str(), static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  };
  entry(std::string(kUserA) + ".bak", L"C:\\users\\tarnik-1");
  entry(std::string(kUserA) + "_Classes", L"C:\\users\\tarnik-1");
  entry(".DEFAULT", L"C:\\users\\tarnik-1");
  entry(kUserB, L"users\\tarnik-2");  // not absolute
  // A folder named in Cyrillic, and one below a path longer than MAX_PATH, each with its hive.
  const std::wstring cyrillic = L"C:\\users\\tarnik-\x0416\x0430\x043d\x043d\x0430";
  std::wstring deep = L"C:\\users\\tarnik-deep";
  std::vector<std::wstring> made = {cyrillic, deep};
  while (deep.size() < MAX_PATH + 20) made.push_back(deep += L"\\" + std::wstring(40, L'd'));
  for (const std::wstring& folder : made) CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
  const std::string scratch = TempPath("allusers-hive.dat");
  int n = 3;
  for (const auto& [sid, folder] : {std::make_pair(std::string(kUserC), cyrillic), std::make_pair(std::string(kUserD), deep)}) {
    entry(sid, folder);
    MakeHiveFile(scratch, n++);
    ASSERT_TRUE(MoveFileExW(qordex::Wide(scratch).c_str(), (L"\\\\?\\" + folder + L"\\NTUSER.DAT").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
  }

  std::string err;
  const Json apply = JsonOf("apply 2.2 --all-users --no-backup", 0, &err);
  for (const std::string& name : {std::string(kUserA) + ".bak", std::string(kUserA) + "_Classes", std::string(".DEFAULT")})
    EXPECT_NE(std::string::npos, err.find("skipped ProfileList entry \"" + name + "\": not an account's SID")) << err;
  EXPECT_NE(std::string::npos, err.find("skipped ProfileList entry \"" + std::string(kUserB) +
                                        "\": its ProfileImagePath \"users\\tarnik-2\" is not an absolute path"))
      << err;
  std::map<std::string, std::string> sources;
  for (const Json& u : apply.at("users"))
    sources[u.at("user").get<std::string>()] = u.at("source").get<std::string>() + (u.at("reached") ? "+" : "-");
  EXPECT_EQ("file+", sources[kUserC]) << apply.at("users").dump();
  EXPECT_EQ("file+", sources[kUserD]) << apply.at("users").dump();
  EXPECT_EQ(0u, sources.count(kUserB));
  const std::string record = RecordText();
  for (const std::string& key : {std::string(kUserA) + ".bak", std::string(kUserA) + "_Classes", std::string(".DEFAULT")})
    EXPECT_EQ(std::string::npos, record.find("HKEY_USERS\\" + key + "\\")) << record;
  EXPECT_NE(std::string::npos, Section(record, "HKEY_USERS\\" + std::string(kUserC) + "\\Control Panel\\Desktop")
                                   .find("\"MenuShowDelay\"=\"250\""))
      << record;
  EXPECT_NE(std::string::npos, Section(record, "HKEY_USERS\\" + std::string(kUserD) + "\\Control Panel\\Desktop")
                                   .find("\"MenuShowDelay\"=\"200\""))
      << record;
  DeleteFileW((L"\\\\?\\" + cyrillic + L"\\NTUSER.DAT").c_str());
  DeleteFileW((L"\\\\?\\" + made.back() + L"\\NTUSER.DAT").c_str());
  for (auto at = made.rbegin(); at != made.rend(); ++at) RemoveDirectoryW((L"\\\\?\\" + *at).c_str());
}

// The running account has one name in the record whichever way it is reached: a run as the
// account and a run for every user record its value once, as it was first, and either
// rollback gives it back.
TEST_F(AllUsers, TheRunningAccountsValuesHaveOneNameAndOneOriginal) {
  defaultEntry_->Put(Value::Absent());
  const std::string own = testbed::OwnSid();
  ASSERT_FALSE(own.empty());
  for (const char* rollback : {"rollback --original", "rollback --original --all-users"}) {
    statefolder::Remove();
    testbed::PutValue(HKEY_CURRENT_USER, kDesktop, "MenuShowDelay", Value::Sz("401"));
    ASSERT_EQ(0u, Run("apply 2.2 --no-backup").exitCode);
    ASSERT_EQ(0u, Run("apply 2.2 --all-users --no-backup").exitCode);
    const std::string record = RecordText();
    EXPECT_EQ(std::string::npos, record.find("HKEY_CURRENT_USER")) << record;
    const std::string section = Section(record, "HKEY_USERS\\" + own + "\\Control Panel\\Desktop");
    EXPECT_NE(std::string::npos, section.find("\"MenuShowDelay\"=\"401\"")) << record;
    const Streams r = Run(rollback);
    EXPECT_EQ(0u, r.exitCode) << rollback << ": " << r.out << r.err;
    EXPECT_EQ(Value::Sz("401"), testbed::GetValue(HKEY_CURRENT_USER, kDesktop, "MenuShowDelay")) << rollback;
  }
}

// A run for every user writes a user's values in that user's hive only. The running account is
// one of the users only where ProfileList names it (a service running as SYSTEM is none); where
// it is not, its own values stay as they are.
TEST_F(AllUsers, ARunForEveryUserLeavesTheRunningAccountAloneWhereItIsNoneOfThem) {
  defaultEntry_->Put(Value::Absent());
  AddLoggedOn(kUserA, 1);
  const std::string own = testbed::OwnSid();
  ASSERT_FALSE(own.empty());
  testbed::SavedValue ownEntry(HKEY_LOCAL_MACHINE, std::string(kProfileList) + "\\" + own, "ProfileImagePath",
                               testbed::kView64);
  ownEntry.Put(Value::Sz("users\\nowhere"));  // not an absolute path: the entry is skipped
  PutOwnValues(HKEY_USERS, own, 5);
  const std::string ownBefore = UserValues(own);

  for (const char* command : {"apply all --all-users --no-backup", "restore all --all-users --no-backup"}) {
    const Streams r = Run(command);
    EXPECT_EQ(0u, r.exitCode) << command << ": " << r.out << r.err;
    EXPECT_NE(std::string::npos, r.err.find("skipped ProfileList entry \"" + own + "\"")) << command << ": " << r.err;
    EXPECT_EQ(ownBefore, UserValues(own)) << command << " wrote the running account's own values";
    if (command[0] == 'a') EXPECT_TRUE(OptimizedIn(kUserA)) << UserValues(kUserA);
  }
}

// A record of an earlier release names the values of whoever ran it under HKEY_CURRENT_USER:
// rollback --original does not write them into the account that runs it now, keeps them in
// the record and names them.
TEST_F(AllUsers, CurrentUserLinesOfAnEarlierRecordAreLeftAloneAndNamed) {
  ASSERT_EQ(0u, Run("apply 2.6 --no-backup").exitCode);  // the store, made as the tool makes it
  ASSERT_EQ(0u, Run("restore 2.6 --no-backup").exitCode);
  qordex::Backup earlier;
  qordex::BackupValue value;
  value.Where = {HKEY_CURRENT_USER, kDesktop, false};
  value.Name = "MenuShowDelay";
  value.Prior = qordex::ValueState::Sz("401");
  earlier.Values.push_back(value);
  const std::string bytes = qordex::FormatBackup(earlier, true);
  testbed::WriteFileBytes(statefolder::Path() + "originals.reg", bytes);
  testbed::PutValue(HKEY_CURRENT_USER, kDesktop, "MenuShowDelay", Value::Sz("0"));

  std::string err;
  const Json rollback = JsonOf("rollback --original", 0, &err);
  EXPECT_EQ(Value::Sz("0"), testbed::GetValue(HKEY_CURRENT_USER, kDesktop, "MenuShowDelay"));
  EXPECT_EQ(Json::array({"HKEY_CURRENT_USER\\Control Panel\\Desktop\\MenuShowDelay"}), rollback.at("leftAlone"))
      << rollback.dump();
  EXPECT_EQ(bytes, testbed::ReadFileBytes(statefolder::Path() + "originals.reg"));
}

// Nothing one user keeps in its own hive takes the way back down for the others: a value too
// large for the record, or a key that refuses reading, fails that user alone (named, exit 1);
// the machine's values and every other user go on, and the record stays readable.
TEST_F(AllUsers, AUsersOwnHiveFailsThatUserAlone) {
  defaultEntry_->Put(Value::Absent());
  AddLoggedOn(kUserA, 1);
  AddLoggedOn(kUserB, 2);
  const std::string huge(3 << 20, '7');
  testbed::PutValue(HKEY_USERS, std::string(kUserA) + "\\" + kDesktop, "MenuShowDelay", Value::Sz(huge));
  const std::string own = testbed::OwnSid();
  const Value ownDelay = testbed::GetValue(HKEY_CURRENT_USER, kDesktop, "MenuShowDelay");
  const Value ownPolicy = testbed::GetValue(HKEY_CURRENT_USER, kPolicies, "NoLowDiskSpaceChecks");

  std::string err;
  const Json apply = JsonOf("apply all --all-users --no-backup", 1, &err);
  EXPECT_NE(std::string::npos, err.find("not reached: " + std::string(kUserA) + ": 2.2 HKEY_USERS\\" + kUserA)) << err;
  EXPECT_NE(std::string::npos, err.find("more than the 4096")) << err;
  EXPECT_EQ("", StatesNotOf(apply, own, "optimized")) << apply.dump();
  EXPECT_EQ("", StatesNotOf(apply, kUserB, "optimized")) << apply.dump();
  EXPECT_LT(wayback::ReadAll(statefolder::Path() + "originals.reg").size(), 1u << 20);
  EXPECT_EQ(std::string::npos, RecordText().find("HKEY_USERS\\" + std::string(kUserA) + "\\")) << RecordText();
  EXPECT_EQ(Value::Sz(huge), testbed::GetValue(HKEY_USERS, std::string(kUserA) + "\\" + kDesktop, "MenuShowDelay"));

  // User B's policies key refuses reading now (an empty DACL): the rollback puts back the
  // machine's values and the running account's, and names B as not reached.
  const std::string policies = std::string(kUserB) + "\\" + kPolicies;
  struct Refusing {
    std::string key;
    void Set(PACL acl) const {
      tarnik::RegKey k;
      if (k.Open(HKEY_USERS, key, WRITE_DAC) != ERROR_SUCCESS) return;
      SECURITY_DESCRIPTOR sd;
      InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
      SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
      RegSetKeySecurity(k.Handle(), DACL_SECURITY_INFORMATION, &sd);
    }
    ~Refusing() { Set(nullptr); }
  } refusing{policies};
  ACL empty;
  InitializeAcl(&empty, sizeof empty, ACL_REVISION);
  refusing.Set(&empty);
  const Json rollback = JsonOf("rollback --original --all-users", 1, &err);
  EXPECT_EQ(false, rollback.value("succeeded", true));
  EXPECT_NE(std::string::npos, err.find("not reached: " + std::string(kUserB) + ": cannot read 3.6")) << err;
  EXPECT_EQ(ownDelay, testbed::GetValue(HKEY_CURRENT_USER, kDesktop, "MenuShowDelay"));
  EXPECT_EQ(ownPolicy, testbed::GetValue(HKEY_CURRENT_USER, kPolicies, "NoLowDiskSpaceChecks"));
}

// A profile deleted since its values were recorded would fail every rollback for all users:
// forget takes its entries out of the record, after a backup of them, and refuses a user whose
// hive can still be reached.
TEST_F(AllUsers, ForgetLetsGoOfAUserWhoseProfileIsGone) {
  defaultEntry_->Put(Value::Absent());
  AddLoggedOn(kUserA, 1);
  AddHiveFile(kUserC, 3);
  ASSERT_EQ(0u, Run("apply 2.2 --all-users --no-backup").exitCode);
  ASSERT_NE(std::string::npos, RecordText().find("HKEY_USERS\\" + std::string(kUserC) + "\\")) << RecordText();
  // The profile is deleted: its ProfileList entry and its folder go.
  profiles_.back().Entry.reset();
  testbed::DeleteFolderTree(profiles_.back().Folder);
  std::string err;
  JsonOf("rollback --original --all-users", 1, &err);
  EXPECT_NE(std::string::npos, err.find(kUserC)) << err;

  const Streams refused = Run(std::string("forget ") + kUserA);
  EXPECT_EQ(1u, refused.exitCode) << refused.out << refused.err;
  EXPECT_NE(std::string::npos, refused.err.find("its hive is loaded")) << refused.err;
  EXPECT_EQ(2u, Run("forget S-1-5-21-1-2-3-1001.bak").exitCode);

  const std::string before = RecordText();
  const Json what = JsonOf(std::string("forget --what-if ") + kUserC, 0);
  EXPECT_EQ(before, RecordText());
  const Json forgot = JsonOf(std::string("forget ") + kUserC, 0);
  EXPECT_EQ(what.at("values"), forgot.at("values"));
  EXPECT_LT(0, forgot.at("values").get<int>());
  const std::string backup = forgot.at("backup").get<std::string>();
  std::string kept;
  const std::string bytes = wayback::ReadAll(backup);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) kept += bytes[i];
  EXPECT_NE(std::string::npos, Section(kept, "HKEY_USERS\\" + std::string(kUserC) + "\\Control Panel\\Desktop")
                                   .find("\"MenuShowDelay\"=\"250\""))
      << kept;
  EXPECT_EQ(std::string::npos, RecordText().find(kUserC)) << RecordText();
  EXPECT_NE(std::string::npos, RecordText().find(kUserA)) << RecordText();
  const Json rollback = JsonOf("rollback --original --all-users", 0);
  EXPECT_EQ(true, rollback.value("succeeded", false));
}

// Two runs for every user at once, started in the same instant (both made suspended, then let
// go together): a check beside an apply never hands the apply its hives to read or unloads
// them under it, so the record keeps each user's own values, none as absent, and nothing is
// left loaded.
TEST_F(AllUsers, TwoRunsAtOnceNeverShareAUsersHive) {
  defaultEntry_->Put(Value::Absent());
  const std::vector<std::string> sids = {"S-1-5-21-1-2-3-1011", "S-1-5-21-1-2-3-1012", "S-1-5-21-1-2-3-1013",
                                         "S-1-5-21-1-2-3-1014", "S-1-5-21-1-2-3-1015", "S-1-5-21-1-2-3-1016"};
  for (size_t n = 0; n < sids.size(); ++n) AddHiveFile(sids[n], static_cast<int>(n) + 1);
  for (int round = 0; round < 3; ++round) {
    statefolder::Remove();
    struct Started {
      tarnik::UniqueKernelHandle process, thread;
    };
    std::vector<Started> runs;
    for (const char* args : {"check --all-users", "apply 2.2 --all-users --no-backup", "check --all-users"}) {
      STARTUPINFOA si = {};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi = {};
      std::string line = "\"" + exe_ + "\" " + args;
      ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                                 nullptr, nullptr, &si, &pi))
          << args;
      runs.push_back({tarnik::UniqueKernelHandle(pi.hProcess), tarnik::UniqueKernelHandle(pi.hThread)});
    }
    for (const Started& run : runs) ResumeThread(run.thread.get());
    DWORD applied = 99;
    for (size_t i = 0; i < runs.size(); ++i) {
      WaitForSingleObject(runs[i].process.get(), 120000);
      if (i == 1) GetExitCodeProcess(runs[i].process.get(), &applied);
    }
    runs.clear();
    EXPECT_EQ(0u, applied) << "round " << round;
    const std::string record = RecordText();
    for (size_t n = 0; n < sids.size(); ++n)
      EXPECT_NE(std::string::npos, Section(record, "HKEY_USERS\\" + sids[n] + "\\Control Panel\\Desktop")
                                       .find("\"MenuShowDelay\"=\"" + std::to_string(400 - 50 * (n + 1)) + "\""))
          << "round " << round << ", " << sids[n] << ":\n" << record;
    for (const std::string& key : qordex::LoadedHives())
      EXPECT_FALSE(qordex::IsToolMount(key) || std::find(sids.begin(), sids.end(), key) != sids.end())
          << "left loaded: HKEY_USERS\\" << key;
  }
}

// A rollback says what it did: a user whose values do not all come back (its key refuses the
// write) is not reached, named with the count, in the text and the JSON document alike, while
// the others' come back.
TEST_F(AllUsers, ARollbackNamesAUserWhoseValuesDidNotComeBack) {
  defaultEntry_->Put(Value::Absent());
  AddLoggedOn(kUserA, 1);
  AddLoggedOn(kUserB, 2);
  ASSERT_EQ(0u, Run("apply 2.2 --all-users --no-backup").exitCode);
  const std::string desktop = std::string(kUserA) + "\\" + kDesktop;
  tarnik::RegKey key;
  ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_USERS, desktop, WRITE_DAC));
  tarnik::UniqueLocal<PSECURITY_DESCRIPTOR> sd;
  using Convert = BOOL(WINAPI*)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("advapi32.dll"), "ConvertStringSecurityDescriptorToSecurityDescriptorA")));
  ASSERT_TRUE(convert && convert("D:(A;;KR;;;WD)", 1, sd.put(), nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION, sd.get()));
  sd.reset();
  std::string err;
  const Json rollback = JsonOf("rollback --original --all-users", 1, &err);
  SECURITY_DESCRIPTOR open;
  InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
  RegSetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION, &open);
  key.Close();

  EXPECT_EQ(false, rollback.value("succeeded", true));
  EXPECT_NE(std::string::npos, err.find("not reached: " + std::string(kUserA) + ": 1 value of its own did not come back"))
      << err;
  for (const Json& u : rollback.at("users")) {
    if (u.at("user") == kUserA || u.at("user") == kUserB) {
      EXPECT_EQ(u.at("user") == kUserB, u.at("reached")) << u.dump();
    }
  }
  EXPECT_EQ(Value::Sz("300"), testbed::GetValue(HKEY_USERS, std::string(kUserB) + "\\" + kDesktop, "MenuShowDelay"));
}

}  // namespace
