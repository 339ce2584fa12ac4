// What apply, restore and rollback did, as plain data: the plan (each value's state before
// and the state the command should leave), then what reading every value back found. The
// console's text and JSON are made from it in tools/qordex/Report.h, the window's texts in
// its Texts.h; nothing here touches the system.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CatalogueView.h"
#include "RegPlace.h"
#include "Users.h"

namespace qordex {

// One setting the command writes: a registry value or the boot-menu timeout (Kind), with its
// state before, the state the command should leave, and what reading it back found.
struct ValueOutcome {
  std::string Item;  // "2.6"; empty where no catalogue item names the value
  Place Where;       // a registry value's place and name; empty for the boot-menu timeout
  std::string Name;
  ValueState Before;
  ValueState Planned;
  bool ReadBack = false;  // false until the value was read after the command acted
  ValueState After;
  LONG ReadError = ERROR_SUCCESS;  // the code of a read back that failed
  LONG WriteError = ERROR_SUCCESS;  // the code of a write the tool made itself that failed
  SettingKind Kind = SettingKind::RegistryValue;
  // False where the command leaves the setting as it is (apply leaves the boot-menu timeout of
  // a machine that boots one system): Planned is then Before.
  bool Written = true;
  // A restore's plan: this PC's own value, as the record of originals holds it, where that is
  // not what the restore leaves (none: the same, or the record holds nothing of it).
  std::optional<ValueState> Own;

  Target What() const { return {Where, Name, Kind}; }
  bool Changes() const { return Before != Planned; }
  bool Matched() const { return ReadBack && ReadError == ERROR_SUCCESS && After == Planned; }
};

// The boot-menu timeout's entry of a plan: its seconds before, and what the command leaves
// (none: the command leaves it as it is).
ValueOutcome TimeoutOutcome(const std::string& item, int32_t before, std::optional<int32_t> planned);

// A key that a rollback removes because the backup says it did not exist.
struct KeyOutcome {
  enum Kind { Removed, Kept, Absent, Failed };
  Place Where;
  Kind What = Absent;
  LONG Error = ERROR_SUCCESS;  // for Failed
  std::string Why;             // for Kept: "it holds values of its own", or the registry link found
};

// One user's status of a per-user item in an all-users run (none: not reached).
struct UserStatus {
  std::string User;   // the key under HKEY_USERS
  std::string Label;  // the SID, or "default profile"
  std::optional<ItemStatus> Status;
};

// One item of apply or restore and its status after the command (none for a plan and a
// rollback); for a per-user item of an all-users run also each user's.
struct ItemOutcome {
  std::string Id;
  std::string Title;
  std::optional<ItemStatus> Status;
  std::vector<UserStatus> Users;
};

struct ChangeResult {
  std::string Command;  // "apply", "restore" or "rollback"
  bool WhatIf = false;  // only planned: nothing was written, nothing read back
  bool TwoViews = false;  // the registry has a 32-bit and a 64-bit view
  std::wstring Source;      // rollback: the backup file put back
  bool Original = false;    // rollback: Source is the record of originals
  std::wstring BackupFile;  // the per-run backup written before the change, if any
  bool RecordChanged = false;
  std::vector<ItemOutcome> Items;
  // Every setting the command writes: the items' registry values and, with the boot-menu
  // item, the timeout.
  std::vector<ValueOutcome> Values;
  std::vector<KeyOutcome> Keys;
  bool AllUsers = false;  // per-user items were treated once per user
  // The users of an all-users run, and of a rollback every user whose values the backup names
  // (a user whose hive is not loaded is not reached: its values are left alone).
  std::vector<UserReach> Users;
  // Values and keys of the backup that a rollback leaves alone, as the registry editor names
  // them: HKEY_CURRENT_USER lines of an earlier release whose account is not known.
  std::vector<std::string> LeftAlone;
  // A rollback of some items: the items asked for that the backup holds nothing of ("2.4").
  std::vector<std::string> NotHeld;
  // The ProfileList entries an all-users run did not treat (no account's SID, no absolute path).
  std::vector<SkippedProfile> Skipped;

  // True when the command changes something.
  bool ChangesAnything() const;
  // Every setting read back as planned, no key failed to go, and every user was reached.
  bool Succeeded() const;
  // True when a user was not reached.
  bool MissedUsers() const;
};

// What a change that was made comes to, as the first line of its result says: nothing needed
// changing, every change took, or one did not (a setting, a key or a user). The
// console and the window both say it from this one answer.
enum class ChangeOutcome { NothingChanged, AllTook, NotAllTook };
ChangeOutcome OutcomeOf(const ChangeResult& result);

// The items whose change took: a setting that changed and read back as planned; each once, in
// the result's order. None for a plan.
std::vector<std::string> ChangedItems(const ChangeResult& result);

// Names in a restore's plan, setting by setting, this PC's own value where the record of
// originals holds another than the restore leaves (Own); originals: the plan of putting the
// same items back as the record holds them.
void NameOwnValues(const ChangeResult& originals, ChangeResult* restore);

// Empty when now, a plan made again, plans what confirmed did: the same settings, each with the
// same state before and after; otherwise the first difference in words
// ("HKEY_...\\MenuShowDelay holds REG_SZ "8" now, not REG_SZ "400"").
std::string PlanDifference(const ChangeResult& confirmed, const ChangeResult& now);

// "did not take: 2.6 PATH\\Name: ...": why a setting did not take, on one line.
std::string Missed(const ValueOutcome& v, bool twoViews);

// "PATH\\Name (64-bit view)": a value as the 64-bit registry editor names it, and its view.
std::string ValueText(const Place& where, const std::string& name, bool twoViews);
// A setting as people read it: a value as ValueText names it, or "boot-menu timeout".
std::string SettingText(const Target& setting, bool twoViews);
// A setting's state as people read it: a value's as DescribeValue gives it ("REG_SZ "400"",
// "absent"), the timeout's in seconds ("30 seconds").
std::string DescribeSetting(const Target& setting, const ValueState& state);

// The catalogue item ("2.6") that writes the value, or empty.
std::string ItemOfValue(const Place& where, const std::string& name);

}  // namespace qordex
