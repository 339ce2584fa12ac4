// The tweak catalogue end to end through the exports, under the Windows version and the
// prefix this program runs in. The expected registry states are the tests' model of the
// catalogue (CatalogueModel); states are prepared and read with the Win32 API, behind the
// journalled guard of the catalogue's registry state.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "CatalogueKeys.h"
#include "CatalogueModel.h"
#include "SharedState.h"
#include "TestBed.h"

namespace {

using testbed::TarnikDll;
using testbed::Value;

using namespace testbed::keys;


using testbed::ItemModel;
using testbed::System;
using testbed::Touch;

const Value kGone = Value::Absent();
Value Sz(const char* s) { return Value::Sz(s); }
Value Dw(DWORD d) { return Value::Dword(d); }

std::vector<ItemModel> Catalogue(const System& s) { return testbed::CatalogueModel(s); }

// Every value the catalogue touches, in both views.
std::vector<std::tuple<HKEY, std::string, std::string, REGSAM>> AllValues(const System& s) {
  std::set<std::tuple<HKEY, std::string, std::string, REGSAM>> all;
  for (const ItemModel& c : Catalogue(s))
    for (const Touch& t : c.touches)
      for (REGSAM view : {testbed::kView32, testbed::kView64}) all.insert({t.root, t.key, t.name, view});
  all.insert({HKLM, kPriority, "Win32PriorityControl", testbed::kView32});
  return {all.begin(), all.end()};
}

using Snapshot = std::vector<Value>;
Snapshot Take(const System& s) {
  Snapshot shot;
  for (const auto& [root, key, name, view] : AllValues(s)) shot.push_back(testbed::GetValue(root, key, name, view));
  return shot;
}

std::string Name(int category, int item) { return std::to_string(category) + "." + std::to_string(item); }

class Catalogue : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dll.module); }
  // Removes every value an item touches, in both views.
  void Clear(const ItemModel& c) {
    for (const Touch& t : c.touches)
      for (REGSAM view : {testbed::kView32, testbed::kView64}) testbed::PutValue(t.root, t.key, t.name, kGone, view);
  }
  // Reads a touch as the item sees it; the own view is the process's: 32-bit for the x86
  // build, 64-bit for the x64 one.
  static Value Read(const Touch& t) { return testbed::GetValue(t.root, t.key, t.name, t.view); }

  // Every value and key the catalogue touches, in both views, and the control value that only
  // systems before Vista name: journalled before a test changes them, put back after it.
  testbed::SavedCatalogue saved_;
  testbed::SavedValue priorityControl_{HKLM, kPriority, "Win32PriorityControl"};
  TarnikDll dll;
  System sys = testbed::ThisSystem();
};

TEST_F(Catalogue, ApplyAndRestoreLeaveExactlyTheirSettings) {
  for (const ItemModel& c : ::Catalogue(sys)) {
    const std::string item = Name(c.category, c.item);
    Clear(c);
    if (c.sets && !c.checks) {
      EXPECT_FALSE(dll.Need(c.category, c.item)) << item;
      dll.Apply(c.category, c.item);
      for (const Touch& t : c.touches) EXPECT_EQ(Read(t), t.afterApply) << item << " after apply: " << t.name;
      EXPECT_FALSE(dll.Need(c.category, c.item)) << item;
      dll.Restore(c.category, c.item);
      for (const Touch& t : c.touches) EXPECT_EQ(Read(t), t.afterRestore) << item << " after restore: " << t.name;
      continue;
    }
    if (!c.checks) {
      const Snapshot before = Take(sys);
      EXPECT_FALSE(dll.Need(c.category, c.item)) << item;
      dll.Apply(c.category, c.item);
      EXPECT_EQ(Take(sys), before) << item << ": apply acted where its condition fails";
      dll.Restore(c.category, c.item);
      EXPECT_EQ(Take(sys), before) << item << ": restore acted where its condition fails";
      continue;
    }
    EXPECT_TRUE(dll.Need(c.category, c.item)) << item << " with its values missing";
    dll.Apply(c.category, c.item);
    EXPECT_FALSE(dll.Need(c.category, c.item)) << item << " after apply";
    for (const Touch& t : c.touches) EXPECT_EQ(Read(t), t.afterApply) << item << " after apply: " << t.name;
    dll.Restore(c.category, c.item);
    EXPECT_TRUE(dll.Need(c.category, c.item)) << item << " after restore";
    for (const Touch& t : c.touches) {
      EXPECT_EQ(Read(t), t.afterRestore) << item << " after restore: " << t.name;
      EXPECT_TRUE(testbed::KeyExists(t.root, t.key, t.view)) << item << ": restore removed " << t.key;
    }
  }
}

TEST_F(Catalogue, ThePageLockItemDeletesItsNeighboursOnApplyOnly) {
  testbed::PutValue(HKLM, kMemory, "LargeSystemCache", Dw(1));
  testbed::PutValue(HKLM, kMemory, "DisablePagingExecutive", Sz("1"));
  dll.Restore(1, 4);
  EXPECT_EQ(testbed::GetValue(HKLM, kMemory, "LargeSystemCache"), Dw(1)) << "restore leaves it";
  dll.Apply(1, 4);
  EXPECT_FALSE(testbed::GetValue(HKLM, kMemory, "LargeSystemCache").exists);
  EXPECT_FALSE(testbed::GetValue(HKLM, kMemory, "DisablePagingExecutive").exists);
}

// Registry states that decide a check, and its answer.
struct Decision {
  int category, item;
  std::vector<std::pair<Touch, Value>> state;  // the touch's view gets the value
  bool need;
};

TEST_F(Catalogue, TheReadsThatDecide) {
  const REGSAM own = testbed::kOwnView;
  auto At = [&](HKEY root, const char* key, const char* name) { return Touch{root, key, name, own, {}, {}}; };
  const Touch wait = At(HKCU, kDesktop, "WaitToKillAppTimeout"), autoEnd = At(HKCU, kDesktop, "AutoEndTasks");
  const Touch menu = At(HKCU, kDesktop, "MenuShowDelay"), shell = At(HKLM, kWinlogon, "AutoRestartShell");
  const Touch page = At(HKLM, kMemory, "IoPageLockLimit"), ttl = At(HKLM, kTcpip, "DefaultTTL");
  const Touch pmtu = At(HKLM, kTcpip, "EnablePMTUDiscovery"), bh = At(HKLM, kTcpip, "EnablePMTUBHDetect");
  const Touch sack = At(HKLM, kTcpip, "SackOpts"), dup = At(HKLM, kTcpip, "TcpMaxDupAcks");
  const Touch cmds = At(HKLM, kWorkstation, "MaxCmds"), threads = At(HKLM, kWorkstation, "MaxThreads");
  const Touch coll = At(HKLM, kWorkstation, "MaxCollectionCount"), lastAccess = At(HKLM, kFileSystem, "NtfsDisableLastAccessUpdate");
  const Touch report = At(HKLM, kReporting, "DoReport"), showUI = At(HKLM, kReporting, "ShowUI");
  Touch report64 = report;
  report64.view = testbed::kView64;
  const std::vector<Decision> decisions = {
      // The system category's texts, read as numbers.
      {1, 1, {{wait, Sz("10000")}}, false},
      {1, 1, {{wait, Sz("   10000")}}, false},
      {1, 1, {{wait, Sz("+10000")}}, false},
      {1, 1, {{wait, Sz("$2710")}}, false},
      {1, 1, {{wait, Sz("0x2710")}}, false},
      {1, 1, {{wait, Value::Raw(REG_EXPAND_SZ, std::string("10000\0", 6))}}, false},
      {1, 1, {{wait, Sz("10000 ")}}, true},
      {1, 1, {{wait, Sz("\t10000")}}, true},
      {1, 1, {{wait, Sz("")}}, true},
      {1, 1, {{wait, Dw(10000)}}, true},
      {1, 3, {{autoEnd, Sz("1")}}, false},
      {1, 3, {{autoEnd, Dw(1)}}, true},
      {1, 3, {{autoEnd, kGone}}, true},
      {1, 4, {{page, Dw(sys.pageLockLimit)}}, false},
      {1, 4, {{page, Dw(sys.pageLockLimit * 2)}}, true},
      {1, 4, {{page, Value::Raw(REG_BINARY, std::string(reinterpret_cast<const char*>(&sys.pageLockLimit), 4))}}, true},
      // The desktop category's exact texts.
      {2, 2, {{menu, Sz("0")}}, false},
      {2, 2, {{menu, Sz("00")}}, true},
      {2, 2, {{menu, Sz(" 0")}}, true},
      {2, 2, {{menu, Sz("0 ")}}, true},
      {2, 2, {{menu, Sz("400")}}, true},
      {2, 2, {{menu, Dw(0)}}, true},
      {2, 2, {{menu, kGone}}, true},
      {2, 4, {{shell, Dw(1)}}, false},
      {2, 4, {{shell, Sz("1")}}, true},
      {2, 4, {{shell, Dw(2)}}, true},
      // Service values.
      {3, 4, {{report, Dw(0)}, {showUI, Dw(1)}, {report64, Dw(0)}}, false},
      // Without WOW64 (32-bit Windows, or the x64 build) both touches are one value, and the
      // later 0 is what is read.
      {3, 4, {{report, Dw(1)}, {report64, Dw(0)}}, sys.wow64},
      {3, 4, {{report, kGone}, {report64, kGone}}, true},
      {3, 5, {{lastAccess, Dw(1)}}, false},
      {3, 5, {{lastAccess, Sz("1")}}, true},
      // Network values.
      {4, 1, {{ttl, Dw(64)}}, false},
      {4, 1, {{ttl, Sz("64")}}, true},
      {4, 2, {{pmtu, Dw(1)}, {bh, Dw(1)}}, false},
      {4, 2, {{pmtu, Dw(1)}, {bh, kGone}}, true},
      {4, 2, {{pmtu, Dw(0)}, {bh, Dw(1)}}, true},
      {4, 4, {{sack, Dw(1)}, {dup, kGone}}, false},
      {4, 4, {{sack, Dw(1)}, {dup, Dw(99)}}, false},
      {4, 4, {{sack, Dw(0)}, {dup, Dw(2)}}, true},
      {4, 6, {{cmds, Dw(30)}, {threads, Dw(30)}, {coll, Dw(32)}}, false},
      {4, 6, {{cmds, Dw(30)}, {threads, Dw(30)}, {coll, Dw(31)}}, true},
      {4, 6, {{cmds, Dw(30)}, {threads, kGone}, {coll, Dw(32)}}, true},
  };
  for (size_t i = 0; i < decisions.size(); ++i) {
    const Decision& d = decisions[i];
    for (const auto& [touch, value] : d.state) testbed::PutValue(touch.root, touch.key, touch.name, value, touch.view);
    EXPECT_EQ(dll.Need(d.category, d.item), d.need) << "row " << i << ": item " << Name(d.category, d.item);
  }
  // Apply replaces a value of another type with the catalogue's own.
  testbed::PutValue(HKCU, kDesktop, "AutoEndTasks", Dw(1));
  dll.Apply(1, 3);
  EXPECT_EQ(testbed::GetValue(HKCU, kDesktop, "AutoEndTasks"), Sz("1"));
  testbed::PutValue(HKCU, kDesktop, "MenuShowDelay", Dw(0));
  dll.Apply(2, 2);
  EXPECT_EQ(testbed::GetValue(HKCU, kDesktop, "MenuShowDelay"), Sz("0"));
  testbed::PutValue(HKLM, kTcpip, "DefaultTTL", Sz("64"));
  dll.Apply(4, 1);
  EXPECT_EQ(testbed::GetValue(HKLM, kTcpip, "DefaultTTL"), Dw(64));
}

TEST_F(Catalogue, PrioritySeparationBeforeVistaAlsoReadsTheControlValue) {
  testbed::PutValue(HKLM, kPriority, "Win32PrioritySeparation", Dw(38));
  testbed::PutValue(HKLM, kPriority, "Win32PriorityControl", kGone);
  EXPECT_EQ(dll.Need(1, 5), sys.major < 6) << "the control value is missing";
  testbed::PutValue(HKLM, kPriority, "Win32PriorityControl", Dw(38));
  EXPECT_FALSE(dll.Need(1, 5));
  testbed::PutValue(HKLM, kPriority, "Win32PrioritySeparation", Dw(2));
  EXPECT_TRUE(dll.Need(1, 5));
  dll.Restore(1, 5);
  // From Vista on the control value is neither read, written nor deleted.
  EXPECT_EQ(testbed::GetValue(HKLM, kPriority, "Win32PriorityControl"), sys.major < 6 ? kGone : Dw(38));
}

TEST_F(Catalogue, TheDefragmentationTextIsCaseSensitive) {
  testbed::PutValue(HKLM, kDfrg, "Enable", Sz("y"));
  EXPECT_EQ(dll.Need(3, 1), sys.major > 5);
  testbed::PutValue(HKLM, kDfrg, "Enable", Sz("Y"));
  EXPECT_FALSE(dll.Need(3, 1));
}

TEST_F(Catalogue, TheServiceCategoryReachesThe64BitViewWhereItAsks) {
  const REGSAM v32 = testbed::kView32, v64 = testbed::kView64;
  // Debugger auto-start: a check in both views.
  testbed::PutValue(HKLM, kAeDebug, "Auto", Sz("0"), v32);
  testbed::PutValue(HKLM, kAeDebug, "Auto", Sz("1"), v64);
  EXPECT_TRUE(dll.Need(3, 3)) << "the 64-bit view holds 1 (without WOW64 it is the only view)";
  dll.Apply(3, 3);
  EXPECT_EQ(testbed::GetValue(HKLM, kAeDebug, "Auto", v32), Sz("0"));
  EXPECT_EQ(testbed::GetValue(HKLM, kAeDebug, "Auto", v64), Sz("0"));
  EXPECT_FALSE(dll.Need(3, 3));
  // Automatic layout lives in the 64-bit view only.
  testbed::PutValue(HKLM, kLayout, "EnableAutoLayout", kGone, v32);
  testbed::PutValue(HKLM, kLayout, "EnableAutoLayout", kGone, v64);
  dll.Apply(3, 2);
  EXPECT_EQ(testbed::GetValue(HKLM, kLayout, "EnableAutoLayout", v64), Dw(1));
  EXPECT_EQ(testbed::GetValue(HKLM, kLayout, "EnableAutoLayout", v32).exists, !sys.TwoViews());
  // Error reporting: restore deletes both values in both views (the x64 build writes only its
  // own, so the other starts empty here and must stay so).
  for (REGSAM view : {v32, v64})
    for (const char* name : {"DoReport", "ShowUI"}) testbed::PutValue(HKLM, kReporting, name, kGone, view);
  dll.Apply(3, 4);
  dll.Restore(3, 4);
  for (REGSAM view : {v32, v64}) {
    EXPECT_FALSE(testbed::GetValue(HKLM, kReporting, "DoReport", view).exists);
    EXPECT_FALSE(testbed::GetValue(HKLM, kReporting, "ShowUI", view).exists);
  }
}

TEST_F(Catalogue, AWriteReachesTheOtherViewOnlyWhereTheItemAsksForThe64BitOne) {
  if (!sys.TwoViews()) GTEST_SKIP() << "32-bit Windows has one registry view";
  // The view that is not the process's own: the 64-bit one for the x86 build under WOW64,
  // the 32-bit one for the x64 build, which never writes it.
  const REGSAM other = sys.native64 ? testbed::kView32 : testbed::kView64;
  for (const ItemModel& c : ::Catalogue(sys)) {
    if (!c.sets) continue;
    Clear(c);
    dll.Apply(c.category, c.item);
    for (const Touch& t : c.touches) {
      if (!testbed::Redirected(t.root, t.key)) continue;
      bool asks64 = false;
      for (const Touch& u : c.touches) asks64 |= u.key == t.key && u.name == t.name && u.view == testbed::kView64;
      const Value there = testbed::GetValue(t.root, t.key, t.name, other);
      if (sys.wow64 && asks64)
        EXPECT_EQ(there, t.afterApply) << Name(c.category, c.item) << ": " << t.name;
      else
        EXPECT_FALSE(there.exists) << Name(c.category, c.item) << ": " << t.name << " written in the other view";
    }
    dll.Restore(c.category, c.item);
  }
}

TEST_F(Catalogue, TheNetworkCheckReadsThe64BitViewOfASharedKey) {
  testbed::PutValue(HKLM, kTcpip, "Tcp1323Opts", Dw(1), testbed::kView64);
  EXPECT_FALSE(dll.Need(4, 3));
  EXPECT_EQ(testbed::GetValue(HKLM, kTcpip, "Tcp1323Opts", testbed::kView32), Dw(1))
      << "HKLM\\SYSTEM is one key in both views";
  dll.Restore(4, 3);
  EXPECT_FALSE(testbed::GetValue(HKLM, kTcpip, "Tcp1323Opts", testbed::kView64).exists);
}

TEST_F(Catalogue, ItemNumbersACategoryDoesNotListDoNothing) {
  for (const ItemModel& c : ::Catalogue(sys)) dll.Apply(c.category, c.item);  // a state unlike restore's
  const Snapshot before = Take(sys);
  // The registry is compared after each category's unlisted numbers: a whole snapshot costs
  // far more than the calls.
  const std::vector<std::pair<int, int>> unlisted = testbed::UnlistedEdgePairs();
  std::string since;
  for (size_t i = 0; i < unlisted.size(); ++i) {
    const auto& [category, item] = unlisted[i];
    EXPECT_FALSE(dll.Need(category, item)) << Name(category, item);
    dll.Restore(category, item);
    dll.Apply(category, item);
    dll.Restore(category, item);
    since += " " + Name(category, item);
    if (i + 1 == unlisted.size() || unlisted[i + 1].first != category) {
      EXPECT_EQ(Take(sys), before) << "one of" << since << " changed the registry";
      since.clear();
    }
  }
}

TEST_F(Catalogue, EachCallSeesTheChangesOfTheCallsBefore) {
  testbed::PutValue(HKCU, kExplorer, "DesktopProcess", Dw(0));
  EXPECT_TRUE(dll.Need(2, 6));
  testbed::PutValue(HKCU, kExplorer, "DesktopProcess", Dw(1));
  EXPECT_FALSE(dll.Need(2, 6));
  dll.Restore(2, 6);
  EXPECT_TRUE(dll.Need(2, 6));
}

}  // namespace
