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

// One value the command writes.
struct ValueOutcome {
  std::string Item;  // "2.6"; empty where no catalogue item names the value
  Place Where;
  std::string Name;
  ValueState Before;
  ValueState Planned;
  bool ReadBack = false;  // false until the value was read after the command acted
  ValueState After;
  LONG ReadError = ERROR_SUCCESS;  // the code of a read back that failed
  LONG WriteError = ERROR_SUCCESS;  // the code of a write the tool made itself that failed

  bool Changes() const { return Before != Planned; }
  bool Matched() const { return ReadBack && ReadError == ERROR_SUCCESS && After == Planned; }
};

// The boot-menu timeout, read and written through the library.
struct BootOutcome {
  std::string Item;  // "1.6"
  int32_t Before = 0;
  std::optional<int32_t> Planned;  // none: the command leaves it as it is
  bool ReadBack = false;
  int32_t After = 0;

  int32_t Expected() const { return Planned ? *Planned : Before; }
  bool Changes() const { return Planned && *Planned != Before; }
  bool Matched() const { return ReadBack && After == Expected(); }
};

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
  std::vector<ValueOutcome> Values;
  std::vector<KeyOutcome> Keys;
  std::optional<BootOutcome> Boot;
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
  // Every value and the boot-menu timeout read back as planned, no key failed to go, and
  // every user was reached.
  bool Succeeded() const;
  // True when a user was not reached.
  bool MissedUsers() const;
};

// What a change that was made comes to, as the first line of its result says: nothing needed
// changing, every change took, or one did not (a value, a key, the timeout or a user). The
// console and the window both say it from this one answer.
enum class ChangeOutcome { NothingChanged, AllTook, NotAllTook };
ChangeOutcome OutcomeOf(const ChangeResult& result);

// The items whose change took: a value that changed and read back as planned, or the
// boot-menu timeout set; each once, in the result's order. None for a plan.
std::vector<std::string> ChangedItems(const ChangeResult& result);

// Empty when now, a plan made again, plans what confirmed did: the same values, each with the
// same state before and after, and the same boot-menu timeout; otherwise the first difference
// in words ("HKEY_...\\MenuShowDelay holds REG_SZ "8" now, not REG_SZ "400"").
std::string PlanDifference(const ChangeResult& confirmed, const ChangeResult& now);

// "did not take: 2.6 PATH\\Name: ...": why a value did not take, on one line.
std::string Missed(const ValueOutcome& v, bool twoViews);

// "PATH\\Name (64-bit view)": a value as the 64-bit registry editor names it, and its view.
std::string ValueText(const Place& where, const std::string& name, bool twoViews);

// The catalogue item ("2.6") that writes the value, or empty.
std::string ItemOfValue(const Place& where, const std::string& name);

}  // namespace qordex
