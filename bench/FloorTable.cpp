#include "FloorTable.h"

#include <algorithm>

namespace bench {
namespace {

const HKEY HKCR = HKEY_CLASSES_ROOT, HKCU = HKEY_CURRENT_USER, HKLM = HKEY_LOCAL_MACHINE;
const char kDesktop[] = "Control Panel\\Desktop";
const char kTcpip[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const char kWorkstation[] = "SYSTEM\\CurrentControlSet\\Services\\LanmanWorkstation\\Parameters";

Val Text(const char* name, Kind kind, const char* apply, Op restore, const char* restoreText, const char* def) {
  return {name, kind, oText, apply, 0, restore, restoreText, 0, true, def, 0, wAlways};
}
Val Dword(const char* name, int apply, Op restore, int restoreNumber, int def, bool checked = true, When w = wAlways) {
  return {name, kDword, oNumber, "", apply, restore, "", restoreNumber, checked, "", def, w};
}
Val Net(const char* name, int apply, bool checked = true) { return Dword(name, apply, oDelete, 0, 0, checked); }

}  // namespace

const std::vector<Item>& Items() {
  static const std::vector<Item> items = {
      {1, 1, HKCU, kDesktop, vOwn, vOwn, wAlways, wAlways, {Text("WaitToKillAppTimeout", kNumeric, "10000", oText, "", "0")}},
      {1, 2, HKCU, kDesktop, vOwn, vOwn, wAlways, wAlways, {Text("HungAppTimeout", kNumeric, "3000", oText, "", "0")}},
      {1, 3, HKCU, kDesktop, vOwn, vOwn, wAlways, wAlways, {Text("AutoEndTasks", kNumeric, "1", oText, "", "0")}},
      {1, 4, HKLM, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management", vOwn, vOwn, wAlways,
       wAlways,
       {Dword("IoPageLockLimit", kPageLockLimit, oNumber, 0, 0),
        {"LargeSystemCache", kDword, oDelete, "", 0, oKeep, "", 0, false, "", 0, wAlways},
        {"DisablePagingExecutive", kDword, oDelete, "", 0, oKeep, "", 0, false, "", 0, wAlways}}},
      {1, 5, HKLM, "SYSTEM\\CurrentControlSet\\Control\\PriorityControl", vOwn, vOwn, wAlways, wAlways,
       {Dword("Win32PrioritySeparation", 38, oNumber, 2, 0, true, wAbove5),
        Dword("Win32PrioritySeparation", 38, oNumber, 38, 0, true, wBelow6),
        Dword("Win32PriorityControl", 38, oDelete, 0, 0, true, wBelow6)}},
      {2, 2, HKCU, kDesktop, vOwn, vOwn, wAlways, wAlways, {Text("MenuShowDelay", kExact, "0", oDelete, "", "-1")}},
      {2, 4, HKLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", vOwn, vOwn, wAlways, wAlways,
       {Dword("AutoRestartShell", 1, oNumber, 0, 0)}},
      {2, 5, HKCR, "CLSID\\{00021400-0000-0000-C000-000000000046}", vOwn, vOwn, wNot7, wNot7,
       {Text("MenuShowDelay", kExact, "1", oDelete, "", "0")}},
      {2, 6, HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", vOwn, vOwn, wAlways, wAlways,
       {Dword("DesktopProcess", 1, oNumber, 0, 0)}},
      {2, 7, HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", vOwn, vOwn, wAbove5Not2008,
       wAbove5Not2008, {Dword("AlwaysShowMenu", 1, oDelete, 0, 0)}},
      {3, 1, HKLM, "SOFTWARE\\Microsoft\\Dfrg\\BootOptimizeFunction", vOwn, vOwn, wAbove5, wAbove5,
       {Text("Enable", kExact, "Y", oText, "N", "")}},
      {3, 2, HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OptimalLayout", v64, v64, wAbove5, wAlways,
       {Dword("EnableAutoLayout", 1, oNumber, 0, 0)}},
      {3, 3, HKLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", vOwnThen64, vOwnThen64, wAlways,
       wAlways, {Text("Auto", kExact, "0", oText, "1", "")}},
      {3, 4, HKLM, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", vOwnThen64, vOwnThen64, wAlways, wAlways,
       {Dword("DoReport", 0, oDelete, 0, -1), Dword("ShowUI", 0, oDelete, 0, 0, false)}},
      {3, 5, HKLM, "SYSTEM\\CurrentControlSet\\Control\\FileSystem", vOwn, vOwn, wAlways, wAlways,
       {Dword("NtfsDisableLastAccessUpdate", 1, oNumber, 0, 0)}},
      {3, 6, HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", vOwn, vOwn, wAlways, wAlways,
       {Dword("NoLowDiskSpaceChecks", 1, oNumber, 0, 0)}},
      {4, 1, HKLM, kTcpip, v64, vOwn, wAlways, wAlways, {Net("DefaultTTL", 64)}},
      {4, 2, HKLM, kTcpip, v64, vOwn, wAlways, wAlways, {Net("EnablePMTUDiscovery", 1), Net("EnablePMTUBHDetect", 1)}},
      {4, 3, HKLM, kTcpip, v64, vOwn, wAlways, wAlways, {Net("Tcp1323Opts", 1)}},
      {4, 4, HKLM, kTcpip, v64, vOwn, wAlways, wAlways, {Net("SackOpts", 1), Net("TcpMaxDupAcks", 2, false)}},
      {4, 5, HKLM, "SYSTEM\\CurrentControlSet\\Services\\NetBT\\Parameters", v64, vOwn, wAlways, wAlways,
       {Net("NameSrvQueryTimeout", 3000)}},
      {4, 6, HKLM, kWorkstation, v64, vOwn, wAlways, wAlways,
       {Net("MaxCmds", 30), Net("MaxThreads", 30), Net("MaxCollectionCount", 32)}},
  };
  return items;
}

const Item* Find(int category, int item) {
  for (const Item& i : Items())
    if (i.category == category && i.item == item) return &i;
  return nullptr;
}

bool Holds(When w, int major, const std::string& osName) {
  switch (w) {
    case wAlways: return true;
    case wAbove5: return major > 5;
    case wBelow6: return major < 6;
    case wNot7: return osName != "7";
    case wAbove5Not2008: return major > 5 && osName != "2008";
  }
  return false;
}

const std::vector<int>& ListedItems(int category) {
  static const std::vector<std::vector<int>> kListed = [] {
    std::vector<std::vector<int>> listed(5);
    for (const Item& i : Items())
      if (i.category >= 1 && i.category <= 4) listed[i.category].push_back(i.item);
    std::vector<int>& boot = listed[kBootMenuCategory];
    boot.insert(std::lower_bound(boot.begin(), boot.end(), kBootMenuItem), kBootMenuItem);
    return listed;
  }();
  static const std::vector<int> kNone;
  return category >= 1 && category <= 4 ? kListed[category] : kNone;
}

}  // namespace bench
