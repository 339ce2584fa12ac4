// The record's and backups' rules that nothing is guessed: a key or value named twice, in any
// case, is refused with both lines; the boot-menu timeout's lowest number. Records naming many
// users: each user's keys and values are their own, in every case they are spelled.
#include <gtest/gtest.h>

// GCC 12 warns of brace-initialised tables of strings as if they were read uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "CatalogueKeys.h"
#include "CatalogueView.h"
#include "RegFormat.h"
#include "ValueBytes.h"
#include "WayBack.h"

namespace {

using namespace qordex;
using namespace testbed::keys;

std::string File(const std::wstring& text) { return "\xff\xfe" + Utf16(text); }

const std::wstring kHead = L"Windows Registry Editor Version 5.00\r\n\r\n";
const std::wstring kTcpipKey = L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters]\r\n";
const std::string kTcpipPath = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

std::wstring End(int entries) { return L"\r\n; end of backup: " + std::to_wstring(entries) + L" entries\r\n"; }

TEST(BackupFile, AKeyOrValueNamedTwiceInAnyCaseIsRefusedWithBothLines) {
  std::wstring repeated;
  for (int i = 0; i < 10000; ++i) repeated += L"\"DefaultTTL\"=dword:00000001\r\n";
  struct Case {
    const char* what;
    std::wstring text;
    std::string named;  // what the refusal names, after "lines A and B both name "
    const char* repair;
  } cases[] = {
      {"a value given absent, then in other case with data",
       kHead + kTcpipKey + L"\"DefaultTTL\"=-\r\n\"defaultttl\"=dword:00000001\r\n" + End(2),
       "lines 4 and 5 both name the value " + kTcpipPath + "\\DefaultTTL", "delete the other"},
      {"one value line twice", kHead + kTcpipKey + L"\"DefaultTTL\"=-\r\n\"DefaultTTL\"=-\r\n" + End(2),
       "lines 4 and 5 both name the value " + kTcpipPath + "\\DefaultTTL", "delete the other"},
      {"10,000 repeats of one value", kHead + kTcpipKey + repeated + End(10000),
       "lines 4 and 5 both name the value " + kTcpipPath + "\\DefaultTTL", "delete the other"},
      {"a key's section twice, in other case",
       kHead + kTcpipKey + L"\"DefaultTTL\"=-\r\n\r\n" +
           L"[hkey_local_machine\\system\\currentcontrolset\\services\\TCPIP\\parameters]\r\n\"EnablePMTUDiscovery\"=-\r\n" +
           End(2),
       "lines 3 and 6 both name the key " + kTcpipPath, "in one section"},
      {"an absent key twice, in other case",
       kHead + L"; key absent before: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg\r\n" +
           L"; key absent before: HKEY_LOCAL_MACHINE\\software\\microsoft\\DFRG\r\n" + End(2),
       "lines 3 and 4 both name the absent key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg", "delete one of the two lines"},
      {"an absent key as a comment and as an earlier removal section",
       kHead + L"; key absent before: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg\r\n\r\n" +
           L"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\dfrg]\r\n" + End(2),
       "lines 3 and 5 both name the absent key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg", "delete one of the two lines"},
  };
  for (const Case& c : cases)
    for (bool wow64 : {false, true}) {
      Backup read;
      std::string error;
      EXPECT_FALSE(ParseBackup(File(c.text), CatalogueKeys(wow64), &read, &error)) << c.what;
      EXPECT_EQ(0u, error.find(c.named)) << c.what << ": " << error;
      EXPECT_NE(std::string::npos, error.find("without regard to case")) << c.what << ": " << error;
      EXPECT_NE(std::string::npos, error.find(c.repair)) << c.what << ": " << error;
    }
}

// One value in both views of a redirected key is two names, both taken.
TEST(BackupFile, OneNameInEachViewIsTaken) {
  Backup read;
  std::string error;
  const std::wstring views = kHead + L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"
                                     L"\"Auto\"=-\r\n\r\n"
                                     L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"
                                     L"\"auto\"=-\r\n" + End(2);
  ASSERT_TRUE(ParseBackup(File(views), CatalogueKeys(true), &read, &error)) << error;
  EXPECT_EQ(2u, read.Values.size());
}

// -1 is the one negative timeout; the first number below it is refused, not only far ones.
TEST(BootMenuTimeout, MinusTwoIsTheFirstNumberRefused) {
  std::string why;
  EXPECT_EQ(std::optional<int32_t>(-1), ParseBootSeconds("-1 seconds", &why)) << why;
  why.clear();
  EXPECT_EQ(std::nullopt, ParseBootSeconds("-2 seconds", &why));
  EXPECT_NE(std::string::npos, why.find("boot-menu timeout -2 is negative")) << why;
}

// ---- records naming many users ----

std::wstring UserKey(const std::wstring& sid) { return L"[HKEY_USERS\\" + sid + L"\\Control Panel\\Desktop]\r\n"; }
const std::wstring kUserDesktopAbsent = L"; key absent before: HKEY_USERS\\S-1-5-21-1-2-3-7\\Control Panel\\Desktop\r\n";

// One user's key or value named twice, the SID in other case too, is refused; the same names
// in another user's hive are that user's own.
TEST(BackupFile, EachUsersHiveHoldsItsOwnNames) {
  struct Case {
    const char* what;
    std::wstring text;
    const char* refusal;  // the start of the refusal; empty: read
    size_t values;
  } cases[] = {
      {"two users, the same value each",
       kHead + UserKey(L"S-1-5-21-1-2-3-7") + L"\"MenuShowDelay\"=\"400\"\r\n\r\n" + UserKey(L"S-1-5-21-1-2-3-8") +
           L"\"MenuShowDelay\"=\"100\"\r\n" + End(2),
       "", 2},
      {"one user's section twice, in other case",
       kHead + UserKey(L"S-1-5-21-1-2-3-7") + L"\"MenuShowDelay\"=\"400\"\r\n\r\n" + UserKey(L"S-1-5-21-1-2-3-8") +
           L"\"MenuShowDelay\"=\"100\"\r\n\r\n[hkey_users\\s-1-5-21-1-2-3-7\\control panel\\DESKTOP]\r\n"
           L"\"AutoEndTasks\"=\"1\"\r\n" + End(3),
       "lines 3 and 9 both name the key ", 0},
      {"one user's value twice, in other case, among users",
       kHead + UserKey(L"S-1-5-21-1-2-3-7") + L"\"MenuShowDelay\"=\"400\"\r\n\"AutoEndTasks\"=\"1\"\r\n"
           L"\"menushowdelay\"=\"8\"\r\n\r\n" + UserKey(L"S-1-5-21-1-2-3-8") + L"\"MenuShowDelay\"=\"100\"\r\n" + End(4),
       "lines 4 and 6 both name the value ", 0},
      {"one user's key absent, another user's value there with data",
       kHead + kUserDesktopAbsent + L"\r\n" + UserKey(L"S-1-5-21-1-2-3-7") + L"\"MenuShowDelay\"=-\r\n\r\n" +
           UserKey(L"S-1-5-21-1-2-3-8") + L"\"MenuShowDelay\"=\"100\"\r\n" + End(3),
       "", 2},
      {"one user's key absent, the same user's value there with data, the SID in other case",
       kHead + kUserDesktopAbsent + L"\r\n" + UserKey(L"s-1-5-21-1-2-3-7") + L"\"MenuShowDelay\"=\"100\"\r\n" + End(2),
       "line 6: a value with data below a key the file lists as absent", 0},
  };
  for (const Case& c : cases) {
    Backup read;
    std::string error;
    const bool accepted = ParseBackup(File(c.text), CatalogueKeys(true), &read, &error);
    if (!*c.refusal) {
      EXPECT_TRUE(accepted) << c.what << ": " << error;
      EXPECT_EQ(c.values, read.Values.size()) << c.what;
    } else {
      EXPECT_FALSE(accepted) << c.what;
      EXPECT_EQ(0u, error.find(c.refusal)) << c.what << ": " << error;
    }
  }
}

// Each key's section holds all its values under the key's first spelling, in the order the
// keys first appear, however the users' values are interleaved; one user's absent key makes
// only that user's values removals.
TEST(BackupFile, SectionsFollowEachUsersKeyAsFirstSpelled) {
  const Place one{HKEY_USERS, "S-1-5-21-1-2-3-7\\Control Panel\\Desktop", false};
  const Place oneOtherCase{HKEY_USERS, "s-1-5-21-1-2-3-7\\CONTROL PANEL\\desktop", false};
  const Place two{HKEY_USERS, "S-1-5-21-1-2-3-8\\Control Panel\\Desktop", false};
  Backup b;
  b.RemovedKeys = {two};
  b.Values = {{one, "MenuShowDelay", ValueState::Sz("400")},
              {two, "MenuShowDelay", ValueState::Absent()},
              {oneOtherCase, "AutoEndTasks", ValueState::Sz("1")},
              {{HKCU, kDesktop, false}, "AutoEndTasks", ValueState::Sz("0")},
              {two, "AutoEndTasks", ValueState::Sz("1")}};
  const std::wstring expected =
      L"Windows Registry Editor Version 5.00\r\n\r\n"
      L"; key absent before: HKEY_USERS\\S-1-5-21-1-2-3-8\\Control Panel\\Desktop\r\n\r\n"
      L"[HKEY_USERS\\S-1-5-21-1-2-3-7\\Control Panel\\Desktop]\r\n"
      L"\"MenuShowDelay\"=\"400\"\r\n\"AutoEndTasks\"=\"1\"\r\n\r\n"
      L"[HKEY_USERS\\S-1-5-21-1-2-3-8\\Control Panel\\Desktop]\r\n"
      L"\"MenuShowDelay\"=-\r\n\"AutoEndTasks\"=-\r\n\r\n"
      L"[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
      L"\"AutoEndTasks\"=\"0\"\r\n\r\n"
      L"; end of backup: 6 entries\r\n";
  EXPECT_EQ(File(expected), FormatBackup(b, true));
}

std::string Sid(int n) { return "S-1-5-21-1-2-3-" + std::to_string(n); }
Place Desktop(const std::string& sid) { return InUserHive(sid, {HKCU, kDesktop, false}); }

// Among many users each value's first state is the one kept, also where a later run spells
// the user's SID in other case; a key a run found absent is the original only where the
// record holds nothing of that user below it.
TEST(Originals, EachUsersFirstStateIsKeptAmongManyUsers) {
  Backup record, first, second;
  for (int n = 1; n <= 50; ++n) first.Values.push_back({Desktop(Sid(n)), "MenuShowDelay", ValueState::Sz("first")});
  for (int n = 1; n <= 100; ++n) {
    std::string sid = Sid(n);
    if (n % 2) sid[0] = 's';
    second.Values.push_back({Desktop(sid), n % 3 ? "MenuShowDelay" : "menushowdelay", ValueState::Sz("second")});
  }
  // User 10's key holds a recorded value already; user 60's holds nothing recorded.
  second.RemovedKeys = {Desktop(Sid(10)), Desktop(Sid(60))};
  second.Values.push_back({Desktop(Sid(10)), "AutoEndTasks", ValueState::Sz("1")});
  second.Values.push_back({Desktop(Sid(60)), "AutoEndTasks", ValueState::Absent()});
  MergeOriginals(&record, first);
  MergeOriginals(&record, second);

  ASSERT_EQ(1u, record.RemovedKeys.size());
  EXPECT_TRUE(SamePlace(Desktop(Sid(60)), record.RemovedKeys[0]));
  ASSERT_EQ(102u, record.Values.size());
  for (int n = 1; n <= 100; ++n) {
    const BackupValue& v = record.Values[n - 1];
    EXPECT_TRUE(SamePlace(Desktop(Sid(n)), v.Where)) << n;
    EXPECT_TRUE(SameText("MenuShowDelay", v.Name)) << n;
    EXPECT_EQ(ValueState::Sz(n <= 50 ? "first" : "second"), v.Prior) << n;
  }
  // User 10's fresh value is kept as absent: the key's absence is no longer the original.
  EXPECT_TRUE(SamePlace(Desktop(Sid(10)), record.Values[100].Where));
  EXPECT_EQ(ValueState::Absent(), record.Values[100].Prior);
  EXPECT_TRUE(SamePlace(Desktop(Sid(60)), record.Values[101].Where));
}

// A rollback plans each value once: a value named again (in other case) replaces its first
// plan in that plan's place, every other value keeping its order; the backup's boot-menu
// timeout comes last, from the seconds it reads now to the backup's.
TEST(RollbackPlan, AValueNamedAgainReplacesItsFirstPlanInPlace) {
  const Place desktop{HKCU, kDesktop, false};
  const Place desktopOtherCase{HKCU, "control panel\\DESKTOP", false};
  Backup b;
  b.Values = {{desktop, "MenuShowDelay", ValueState::Sz("400")},
              {Desktop(Sid(7)), "MenuShowDelay", ValueState::Sz("7")},
              {desktop, "AutoEndTasks", ValueState::Sz("0")},
              {desktopOtherCase, "menushowdelay", ValueState::Sz("8")},
              {Desktop(Sid(8)), "MenuShowDelay", ValueState::Sz("9")}};
  b.BootTimeout = 12;
  std::vector<ValueOutcome> plan;
  Failure error;
  TimeoutAccess timeout;
  timeout.Read = [] { return 30; };
  ASSERT_TRUE(PlanRollback(b, CatalogueKeys(true), timeout, &plan, nullptr, &error)) << error.Message;
  struct Planned {
    Place where;
    const char* name;
    ValueState state;
  } expected[] = {{desktopOtherCase, "menushowdelay", ValueState::Sz("8")},
                  {Desktop(Sid(7)), "MenuShowDelay", ValueState::Sz("7")},
                  {desktop, "AutoEndTasks", ValueState::Sz("0")},
                  {Desktop(Sid(8)), "MenuShowDelay", ValueState::Sz("9")}};
  ASSERT_EQ(sizeof expected / sizeof expected[0] + 1, plan.size());
  for (size_t i = 0; i + 1 < plan.size(); ++i) {
    EXPECT_EQ(SettingKind::RegistryValue, plan[i].Kind) << i;
    EXPECT_EQ(expected[i].where.Key, plan[i].Where.Key) << i;
    EXPECT_EQ(expected[i].name, plan[i].Name) << i;
    EXPECT_EQ(expected[i].state, plan[i].Planned) << i;
  }
  const ValueOutcome& boot = plan.back();
  EXPECT_EQ(SettingKind::BootTimeout, boot.Kind);
  EXPECT_EQ("1.6", boot.Item);
  EXPECT_EQ(SecondsState(30), boot.Before);
  EXPECT_EQ(SecondsState(12), boot.Planned);
}

}  // namespace
