/*
 * Describes registry tweaks as rows of constant data and turns a row into concrete reads and
 * writes for the running system. A caller finds a row with FindItem and hands it, with the
 * system's facts, to PlanSet for the writes of one direction or to TouchedValues for what the
 * check and both directions concern. Both filter through ConditionHolds and expand view rules into
 * explicit view flags. Nothing here opens the registry or the boot configuration: the results are
 * plans for the caller to carry out. The functions keep no state, so calls may come in any order.
 */
#include "Catalogue.h"

namespace tarnik {
namespace {

// Key paths are relative to the root in the same row, so they name no hive and start without a
// backslash.
const char kDesktop[] = "Control Panel\\Desktop";
const char kMemoryManagement[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const char kPriorityControl[] = "SYSTEM\\CurrentControlSet\\Control\\PriorityControl";
const char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const char kMenuClass[] = "CLSID\\{00021400-0000-0000-C000-000000000046}";
const char kExplorer[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
const char kExplorerAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const char kBootOptimize[] = "SOFTWARE\\Microsoft\\Dfrg\\BootOptimizeFunction";
const char kOptimalLayout[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OptimalLayout";
const char kAeDebug[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kFileSystem[] = "SYSTEM\\CurrentControlSet\\Control\\FileSystem";
const char kExplorerPolicies[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const char kTcpip[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const char kNetBT[] = "SYSTEM\\CurrentControlSet\\Services\\NetBT\\Parameters";
const char kWorkstation[] = "SYSTEM\\CurrentControlSet\\Services\\LanmanWorkstation\\Parameters";

const HKEY HKCR = HKEY_CLASSES_ROOT;
const HKEY HKCU = HKEY_CURRENT_USER;
const HKEY HKLM = HKEY_LOCAL_MACHINE;

// These fill TValueDef::Checked, which steers the check alone. A kNotRead value such as ShowUI is
// still planned by PlanSet.
constexpr bool kChecked = true;
constexpr bool kNotRead = false;

// A network value: a DWORD read with default 0, deleted by restore.
constexpr TValueDef NetworkValue(const char* name, int32_t optimized, bool checked) {
  // The order follows TValueDef's members, because the aggregate is filled by position. No network
  // row optimizes to 0, so a missing value, read as 0, differs from its optimized number.
  return {name, vtInteger, Number(optimized), Deleted(), checked, Number(0), cdAlways};
}

}  // namespace

// A new item is one row here and, beside it:
// - its entry in tools/knowledge/items.json (knowledge_tests: the table covers every item),
//   and docs/catalogue.md and the SDK's sdk/advice/TarnikS1.advice.json made again with
//   `make catalogue` (knowledge.catalogue_page, knowledge.advice_table);
// - its row in the tests' model, tests/support/CatalogueModel.cpp, with its key in
//   CatalogueKeys.h (unit_tests: CatalogueModel.NamesEveryItemOfTheTable...); the end-to-end
//   catalogue, tool and way-back tests walk that model;
// - its row in the benchmark's floor, bench/FloorTable.cpp, from which bench/Floor.cpp makes
//   the item's platform calls without the library (unit_tests: FloorTable.HasEveryItemOfTheTable...
//   and FloorTable.DescribesEachItemAsTheTableDoes hold its values, views and conditions to this row).
// The tools, the window's list and the tests' lists of items read this table, so the number
// of items is written nowhere else.
// clang-format off
const TItemDef kCatalogue[] = {
  // System: the user's shutdown and hang settings, memory management, scheduling.
  {ocSystem, 1, "Wait for applications at shutdown", HKCU, kDesktop, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"WaitToKillAppTimeout", vtNumericString, Text("10000"), Text(""), kChecked, Text("0"), cdAlways}}},
  {ocSystem, 2, "Hung-application timeout", HKCU, kDesktop, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"HungAppTimeout", vtNumericString, Text("3000"), Text(""), kChecked, Text("0"), cdAlways}}},
  {ocSystem, 3, "End hung tasks automatically", HKCU, kDesktop, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"AutoEndTasks", vtNumericString, Text("1"), Text(""), kChecked, Text("0"), cdAlways}}},
  {ocSystem, 4, "I/O page-lock limit", HKLM, kMemoryManagement, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"IoPageLockLimit", vtInteger, PageLockLimit(), Number(0), kChecked, Number(0), cdAlways},
    {"LargeSystemCache", vtInteger, Deleted(), Keep(), kNotRead, Number(0), cdAlways},
    {"DisablePagingExecutive", vtInteger, Deleted(), Keep(), kNotRead, Number(0), cdAlways}}},
  // Restore writes 2 from Vista on and 38 before it; the control value exists before Vista only.
  {ocSystem, 5, "Priority separation", HKLM, kPriorityControl, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"Win32PrioritySeparation", vtInteger, Number(38), Number(2), kChecked, Number(0), cdMajorAbove5},
    {"Win32PrioritySeparation", vtInteger, Number(38), Number(38), kChecked, Number(0), cdMajorBelow6},
    {"Win32PriorityControl", vtInteger, Number(38), Deleted(), kChecked, Number(0), cdMajorBelow6}}},

  // Desktop and shell; items 1 and 3 hold no tweak.
  {ocDesktop, 2, "Menu show delay", HKCU, kDesktop, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"MenuShowDelay", vtString, Text("0"), Deleted(), kChecked, Text("-1"), cdAlways}}},
  {ocDesktop, 4, "Automatic shell restart", HKLM, kWinlogon, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"AutoRestartShell", vtInteger, Number(1), Number(0), kChecked, Number(0), cdAlways}}},
  {ocDesktop, 5, "Menu show delay, class key", HKCR, kMenuClass, vrOwn, vrOwn, cdNotSeven, cdNotSeven, {
    {"MenuShowDelay", vtString, Text("1"), Deleted(), kChecked, Text("0"), cdAlways}}},
  {ocDesktop, 6, "Separate desktop process", HKCU, kExplorer, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"DesktopProcess", vtInteger, Number(1), Number(0), kChecked, Number(0), cdAlways}}},
  {ocDesktop, 7, "Menu bars always shown", HKCU, kExplorerAdvanced, vrOwn, vrOwn,
   cdMajorAbove5Not2008, cdMajorAbove5Not2008, {
    {"AlwaysShowMenu", vtInteger, Number(1), Deleted(), kChecked, Number(0), cdAlways}}},

  // Service: boot-time file placement on, housekeeping off.
  {ocService, 1, "Boot-time defragmentation", HKLM, kBootOptimize, vrOwn, vrOwn, cdMajorAbove5, cdMajorAbove5, {
    {"Enable", vtString, Text("Y"), Text("N"), kChecked, Text(""), cdAlways}}},
  {ocService, 2, "Automatic file layout", HKLM, kOptimalLayout, vr64, vr64, cdMajorAbove5, cdAlways, {
    {"EnableAutoLayout", vtInteger, Number(1), Number(0), kChecked, Number(0), cdAlways}}},
  {ocService, 3, "Debugger auto-start", HKLM, kAeDebug, vrOwnThen64, vrOwnThen64, cdAlways, cdAlways, {
    {"Auto", vtString, Text("0"), Text("1"), kChecked, Text(""), cdAlways}}},
  {ocService, 4, "Error reporting", HKLM, kErrorReporting, vrOwnThen64, vrOwnThen64, cdAlways, cdAlways, {
    {"DoReport", vtInteger, Number(0), Deleted(), kChecked, Number(-1), cdAlways},
    {"ShowUI", vtInteger, Number(0), Deleted(), kNotRead, Number(0), cdAlways}}},
  {ocService, 5, "NTFS last-access updates", HKLM, kFileSystem, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"NtfsDisableLastAccessUpdate", vtInteger, Number(1), Number(0), kChecked, Number(0), cdAlways}}},
  {ocService, 6, "Low-disk-space warnings", HKCU, kExplorerPolicies, vrOwn, vrOwn, cdAlways, cdAlways, {
    {"NoLowDiskSpaceChecks", vtInteger, Number(1), Number(0), kChecked, Number(0), cdAlways}}},

  // Network: the check reads the 64-bit view, apply and restore write the own view.
  {ocNetwork, 1, "Default IP time-to-live", HKLM, kTcpip, vr64, vrOwn, cdAlways, cdAlways, {
    NetworkValue("DefaultTTL", 64, kChecked)}},
  {ocNetwork, 2, "Path-MTU discovery and black-hole router detection", HKLM, kTcpip, vr64, vrOwn,
   cdAlways, cdAlways, {
    NetworkValue("EnablePMTUDiscovery", 1, kChecked),
    NetworkValue("EnablePMTUBHDetect", 1, kChecked)}},
  {ocNetwork, 3, "RFC 1323 options", HKLM, kTcpip, vr64, vrOwn, cdAlways, cdAlways, {
    NetworkValue("Tcp1323Opts", 1, kChecked)}},
  {ocNetwork, 4, "Selective acknowledgement and duplicate-ACK threshold", HKLM, kTcpip, vr64, vrOwn,
   cdAlways, cdAlways, {
    NetworkValue("SackOpts", 1, kChecked),
    NetworkValue("TcpMaxDupAcks", 2, kNotRead)}},
  {ocNetwork, 5, "NetBT name-server query timeout", HKLM, kNetBT, vr64, vrOwn, cdAlways, cdAlways, {
    NetworkValue("NameSrvQueryTimeout", 3000, kChecked)}},
  {ocNetwork, 6, "Workstation command and thread limits", HKLM, kWorkstation, vr64, vrOwn, cdAlways, cdAlways, {
    NetworkValue("MaxCmds", 30, kChecked),
    NetworkValue("MaxThreads", 30, kChecked),
    NetworkValue("MaxCollectionCount", 32, kChecked)}},
};
// clang-format on

const int kCatalogueSize = sizeof kCatalogue / sizeof kCatalogue[0];

int TItemDef::ValueCount() const {
  // Rows that list fewer than kMaxValues entries leave the rest zero-initialised, so the first
  // null Name ends the list. The bound is tested before Name because a full row, such as the
  // priority separation item with its three values, has no terminator. Named entries must
  // therefore stand together at the front.
  int n = 0;
  while (n < kMaxValues && Values[n].Name) ++n;
  return n;
}

const TItemDef* FindItem(int32_t category, int32_t item) {
  // Category and number together identify a row, since numbers start again in each category; a
  // duplicate pair would hide the later row. The pointer returned leads into the static table and
  // is not to be freed.
  for (const TItemDef& def : kCatalogue)
    if (def.Category == category && def.Item == item) return &def;
  // Numbers have gaps, for instance 1 and 3 in ocDesktop, so callers must be ready for null.
  return nullptr;
}

std::optional<int32_t> PlanBootTimeout(bool optimize, bool multipleOS, int32_t current) {
  // Restore ignores both the number of systems and the current timeout.
  if (!optimize) return kBootTimeoutRestored;
  // The comparison is strict: with several systems, a current value of 30 or 6 gives 5, while 5 or
  // less gives no write. With a single system apply never writes.
  if (multipleOS && current > kBootTimeoutLimit) return kBootTimeoutOptimized;
  return std::nullopt;
}

std::vector<bool> CheckViews(TViewRule rule) {
  // Unlike SetViews, this does not ask about WOW64, so vrOwnThen64 gives two entries even where
  // both lead to the same key. TouchedValues folds such pairs.
  switch (rule) {
    case vrOwn: return {false};
    case vr64: return {true};
    case vrOwnThen64: return {false, true};
  }
  // Reached only by a value outside the enumeration; no views means nothing is read.
  return {};
}

std::vector<bool> SetViews(TViewRule rule, bool isWow64) {
  // Leaving out the second entry without WOW64 keeps PlanSet from writing the same key twice.
  switch (rule) {
    case vrOwn: return {false};
    case vr64: return {true};
    // The 64-bit copy is a separate value only under WOW64.
    case vrOwnThen64: return isWow64 ? std::vector<bool>{false, true} : std::vector<bool>{false};
  }
  return {};
}

std::vector<TPlannedWrite> PlanSet(const TItemDef& def, bool optimize, const TSystemFacts& facts) {
  std::vector<TPlannedWrite> plan;
  // SetWhen alone decides here, not CheckWhen: the file layout item is planned on major version 5
  // although its check does not apply there.
  if (!ConditionHolds(def.SetWhen, facts.OSName, facts.MajorVersion)) return plan;
  // Views are the outer loop, so one view is finished before the next begins. Error reporting
  // under WOW64 gives DoReport and ShowUI in the own view, then both again in the 64-bit view.
  for (bool wow64 : SetViews(def.SetView, facts.IsWow64)) {
    for (int i = 0; i < def.ValueCount(); ++i) {
      const TValueDef& value = def.Values[i];
      // Testing each value lets one name appear in two entries. Restoring priority separation on
      // version 6 plans the single number 2; on version 5 it plans 38 and the deletion of
      // Win32PriorityControl.
      if (!ConditionHolds(value.When, facts.OSName, facts.MajorVersion)) continue;
      const TSetting& setting = optimize ? value.Apply : value.Restore;
      // Text becomes a std::string here, so a setting's Text must never be null; the setting
      // helpers supply an empty string where there is no text. Root, Key and Name are copied as
      // they stand, so the plan points at the row's own strings.
      TPlannedWrite write{def.Root, def.Key, value.Name, wow64, setting.Kind, setting.Text, setting.Number};
      switch (setting.Kind) {
        // The continue belongs to the loop over values and skips the push_back below, whereas
        // break leaves only the switch.
        case skKeep: continue;
        case skDelete:
        case skText:
        case skNumber: break;
        // The table cannot hold this number, as it depends on the machine. It is replaced here so
        // that whoever carries out the plan sees an ordinary skNumber.
        case skPageLockLimit:
          write.Kind = skNumber;
          write.Number = facts.PageLockLimit;
          break;
      }
      plan.push_back(write);
    }
  }
  return plan;
}

std::vector<TValueRef> TouchedValues(const TItemDef& def, const TSystemFacts& facts) {
  std::vector<TValueRef> refs;
  auto add = [&](const char* name, bool wow64) {
    // Without WOW64 both flags mean the same key, so they are reduced to false before comparing.
    // Root and Key need no comparison because all references come from one row.
    const bool view64 = wow64 && facts.IsWow64;
    for (const TValueRef& r : refs)
      if (std::string(r.Name) == name && (r.Wow64 && facts.IsWow64) == view64) return;
    // The flag is stored as first asked for, not in its reduced form. DefaultTTL gives two
    // references under WOW64, and without it one whose Wow64 is true, from the check.
    refs.push_back({def.Root, def.Key, name, wow64});
  };
  // The check and the set have separate conditions, so a failure here must not end the function:
  // the set may still write the item.
  if (ConditionHolds(def.CheckWhen, facts.OSName, facts.MajorVersion))
    for (bool wow64 : CheckViews(def.CheckView))
      for (int i = 0; i < def.ValueCount(); ++i) {
        const TValueDef& value = def.Values[i];
        if (value.Checked && ConditionHolds(value.When, facts.OSName, facts.MajorVersion)) add(value.Name, wow64);
      }
  // Both directions are needed because either may keep a value the other changes: LargeSystemCache
  // is deleted by apply and left alone by restore. Values the check does not read enter the list
  // only here.
  for (bool optimize : {true, false})
    for (const TPlannedWrite& write : PlanSet(def, optimize, facts)) add(write.Name, write.Wow64);
  return refs;
}

bool ConditionHolds(TCondition condition, const std::string& osName, int32_t majorVersion) {
  // A new enumerator needs its own case; without one it falls through to false, and whatever it
  // guards is silently left out.
  switch (condition) {
    case cdAlways: return true;
    case cdMajorAbove5: return majorVersion > 5;
    case cdMajorBelow6: return majorVersion < 6;
    // Only the exact name "7" is excluded, and the major version plays no part.
    case cdNotSeven: return osName != "7";
    // Both parts must hold: version 6 named "2008" fails, and version 6 named "7" passes.
    case cdMajorAbove5Not2008: return majorVersion > 5 && osName != "2008";
  }
  return false;
}

}  // namespace tarnik
