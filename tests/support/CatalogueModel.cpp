#include "CatalogueModel.h"

#include <climits>
#include <cstring>
#include <map>
#include <stdexcept>

#include "CatalogueKeys.h"

namespace testbed {

using namespace keys;

System ThisSystem() {
  System s;
  OSVERSIONINFOA v = {};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  s.major = static_cast<int>(v.dwMajorVersion);
  static const std::map<std::string, std::string> kNames = {
      {"98", "98"}, {"2000", "2000"}, {"xp", "XP"}, {"2003", "2003"}, {"vista", "Vista"}, {"2008", "2008"},
      {"7", "7"},   {"2008r2", "7"},  {"8", ""},    {"10", "Invalidated"}, {"default", "7"}};
  s.osName = kNames.at(RunningAs());
  s.wow64 = UnderWow64();
  s.native64 = sizeof(void*) == 8;
  // XP for 64-bit programs is the 64-bit XP, version 5.2, which the library names so.
  if (s.native64 && RunningAs() == "xp") s.osName = "2003";
  MEMORYSTATUSEX m = {};
  m.dwLength = sizeof m;
  GlobalMemoryStatusEx(&m);
  const unsigned long long mb = (m.ullTotalPhys + (1u << 19)) >> 20;  // no half-megabyte totals here
  s.pageLockLimit = mb <= 64 ? 0x200000 : mb <= 96 ? 0x400000 : mb <= 128 ? 0x800000 : mb <= 192 ? 0x1000000
                  : mb <= 256 ? 0x2000000 : mb <= 1000 ? 0x4000000 : 0x8000000;
  return s;
}

namespace {

Value Sz(const char* s) { return Value::Sz(s); }
Value Dw(DWORD d) { return Value::Dword(d); }
const Value kGone = Value::Absent();

}  // namespace

std::vector<ItemModel> CatalogueModel(const System& s) {
  const REGSAM own = kOwnView, v64 = kView64;
  const bool vistaOn = s.major > 5;
  const bool not7 = s.osName != "7", menuBars = vistaOn && s.osName != "2008";
  std::vector<ItemModel> c = {
      {1, 1, true, true, {{HKCU, kDesktop, "WaitToKillAppTimeout", own, Sz("10000"), Sz("")}}},
      {1, 2, true, true, {{HKCU, kDesktop, "HungAppTimeout", own, Sz("3000"), Sz("")}}},
      {1, 3, true, true, {{HKCU, kDesktop, "AutoEndTasks", own, Sz("1"), Sz("")}}},
      // Apply deletes the two neighbours; neither the check nor restore looks at them.
      {1, 4, true, true, {{HKLM, kMemory, "IoPageLockLimit", own, Dw(s.pageLockLimit), Dw(0)},
                          {HKLM, kMemory, "LargeSystemCache", own, kGone, kGone, false, false},
                          {HKLM, kMemory, "DisablePagingExecutive", own, kGone, kGone, false, false}}},
      {1, 5, true, true, {{HKLM, kPriority, "Win32PrioritySeparation", own, Dw(38), Dw(vistaOn ? 2 : 38)}}},
      {2, 2, true, true, {{HKCU, kDesktop, "MenuShowDelay", own, Sz("0"), kGone}}},
      {2, 4, true, true, {{HKLM, kWinlogon, "AutoRestartShell", own, Dw(1), Dw(0)}}},
      {2, 5, not7, not7, {{HKCR, kMenuClass, "MenuShowDelay", own, Sz("1"), kGone}}},
      {2, 6, true, true, {{HKCU, kExplorer, "DesktopProcess", own, Dw(1), Dw(0)}}},
      {2, 7, menuBars, menuBars, {{HKCU, kAdvanced, "AlwaysShowMenu", own, Dw(1), kGone}}},
      {3, 1, vistaOn, vistaOn, {{HKLM, kDfrg, "Enable", own, Sz("Y"), Sz("N")}}},
      // Automatic file layout: the check acts from Vista on, the set everywhere, in the 64-bit view.
      {3, 2, vistaOn, true, {{HKLM, kLayout, "EnableAutoLayout", v64, Dw(1), Dw(0)}}},
      {3, 3, true, true, {{HKLM, kAeDebug, "Auto", own, Sz("0"), Sz("1")}}},
      {3, 4, true, true, {{HKLM, kReporting, "DoReport", own, Dw(0), kGone},
                          {HKLM, kReporting, "ShowUI", own, Dw(0), kGone, false}}},
      {3, 5, true, true, {{HKLM, kFileSystem, "NtfsDisableLastAccessUpdate", own, Dw(1), Dw(0)}}},
      {3, 6, true, true, {{HKCU, kPolicies, "NoLowDiskSpaceChecks", own, Dw(1), Dw(0)}}},
      {4, 1, true, true, {{HKLM, kTcpip, "DefaultTTL", own, Dw(64), kGone}}},
      {4, 2, true, true, {{HKLM, kTcpip, "EnablePMTUDiscovery", own, Dw(1), kGone},
                          {HKLM, kTcpip, "EnablePMTUBHDetect", own, Dw(1), kGone}}},
      {4, 3, true, true, {{HKLM, kTcpip, "Tcp1323Opts", own, Dw(1), kGone}}},
      {4, 4, true, true, {{HKLM, kTcpip, "SackOpts", own, Dw(1), kGone}, {HKLM, kTcpip, "TcpMaxDupAcks", own, Dw(2), kGone, false}}},
      {4, 5, true, true, {{HKLM, kNetBT, "NameSrvQueryTimeout", own, Dw(3000), kGone}}},
      {4, 6, true, true, {{HKLM, kWorkstation, "MaxCmds", own, Dw(30), kGone},
                          {HKLM, kWorkstation, "MaxThreads", own, Dw(30), kGone},
                          {HKLM, kWorkstation, "MaxCollectionCount", own, Dw(32), kGone}}},
  };
  auto touches = [&c](int category, int item) -> std::vector<Touch>& {
    for (ItemModel& m : c)
      if (m.category == category && m.item == item) return m.touches;
    throw std::logic_error("the model lists no item " + std::to_string(category) + "." + std::to_string(item));
  };
  // The two-view items write the 64-bit copy too, a value of its own under WOW64 only.
  if (s.wow64) {
    touches(3, 3).push_back({HKLM, kAeDebug, "Auto", v64, Sz("0"), Sz("1")});
    touches(3, 4).push_back({HKLM, kReporting, "DoReport", v64, Dw(0), kGone});
    touches(3, 4).push_back({HKLM, kReporting, "ShowUI", v64, Dw(0), kGone, false});
  }
  if (s.major < 6) touches(1, 5).push_back({HKLM, kPriority, "Win32PriorityControl", own, Dw(38), kGone});
  return c;
}

bool Lists(int category, int item) {
  if (category == 1 && item == 6) return true;  // the boot-menu item
  for (const ItemModel& c : CatalogueModel(System{}))
    if (c.category == category && c.item == item) return true;
  return false;
}

const std::vector<int>& EdgeNumbers() {
  static const std::vector<int> kEdges = {INT_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 100, INT_MAX};
  return kEdges;
}

std::vector<std::pair<int, int>> UnlistedEdgePairs() {
  std::vector<std::pair<int, int>> pairs;
  for (int category : EdgeNumbers())
    for (int item : EdgeNumbers())
      if (!Lists(category, item)) pairs.push_back({category, item});
  return pairs;
}

bool Redirected(HKEY root, const std::string& key) {
  return root == HKCR || (root == HKLM && _strnicmp(key.c_str(), "SOFTWARE\\", 9) == 0);
}

}  // namespace testbed
