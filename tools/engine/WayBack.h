// The way back: planning what apply, restore and rollback write, the backup of the prior state,
// putting a backup back, and reading every planned value back afterwards.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CatalogueView.h"
#include "ChangeResult.h"
#include "Failure.h"
#include "RegFormat.h"

namespace qordex {

// The largest data of one value that a backup and the record keep: a catalogue value is a
// number or a short text. A user's value of more is that user's problem alone (the record's
// bound, Store.h's kMaxBackupBytes, holds for every user at once).
constexpr size_t kMaxValueBytes = 4096;

// How the way back reaches the boot-menu timeout, which the library reads and writes (the
// engine hands in its optimizer's calls): every other setting is a registry value it reaches
// itself.
struct TimeoutAccess {
  std::function<int32_t()> Read;
  std::function<void(int32_t)> Write;
  std::function<bool()> MultipleOS;  // the library's answer, asked only by apply's plan
};

// A user whose values a plan leaves alone, and why ("cannot read ...: Access denied.").
struct UserLeft {
  std::string User;  // the key under HKEY_USERS the values are named in
  std::string Why;
};

// Every setting the items' apply (optimize true) or restore writes, each once, with its state
// now and the state the set leaves (the boot-menu timeout read and its plan asked through
// timeout). Each per-user item's values are planned in the hive of
// every user given (HKEY_USERS\USER). False, naming the item and the value, when a machine
// value exists but cannot be read or holds more than kMaxValueBytes: its prior state would be
// unknown or could not be kept. With left (an all-users run), a user's value of that kind
// leaves out that user's values alone, and the user is added to left; without it the plan
// fails as for a machine value.
bool PlanValues(const std::vector<const ToolItem*>& items, bool optimize, const tarnik::TSystemFacts& facts,
                const std::vector<std::string>& users, const TimeoutAccess& timeout, std::vector<ValueOutcome>* plan,
                std::vector<UserLeft>* left, Failure* error);
// Every setting a rollback of the backup writes: its values, every catalogue value below a
// key it lists as absent (which goes), and the boot-menu timeout it holds, with their states
// now; a user's value that cannot be read leaves out that user's values, as PlanValues does.
bool PlanRollback(const Backup& backup, const KeySet& keys, const TimeoutAccess& timeout, std::vector<ValueOutcome>* plan,
                  std::vector<UserLeft>* left, Failure* error);

// The part of a backup that puts back only the items given ("2.2", "1.6"): their values, the
// boot-menu timeout only with its item, and each key listed as absent whose catalogue values
// all belong to the items. Of a key listed as absent that also holds other items' values, the
// items' values below it are put back as absent and the key itself is left.
Backup BackupOfItems(const Backup& backup, const std::vector<std::string>& items, const KeySet& keys);
// The items a backup holds something of, each once: the items of its values, of the catalogue
// values below the keys it lists as absent, and the boot-menu item with its timeout.
std::vector<std::string> ItemsHeld(const Backup& backup, const KeySet& keys);

// The backup of a plan's prior states (the boot-menu timeout's as the backup's timeout); keys
// that do not exist yet are listed as absent. False when it cannot be told whether a key
// exists (the key named as the registry editor shows it on a system of two views or one).
bool BackupOfPlan(const std::vector<ValueOutcome>& plan, bool twoViews, Backup* backup, Failure* error);

// Writes every planned setting, then removes each key the backup lists as absent where nothing
// but catalogue values was put there. An unchanged boot-menu timeout is left alone: below
// major version 6 a write would create c:\boot.ini.
// The code of each write that fails is kept in its value's outcome.
// Keys are opened as themselves: a registry link below a key keeps the key, and is named.
std::vector<KeyOutcome> PutBack(const Backup& backup, bool twoViews, const TimeoutAccess& timeout,
                                std::vector<ValueOutcome>* plan);

// Reads every planned setting back, a value in the view it was written in.
void ReadBack(const TimeoutAccess& timeout, std::vector<ValueOutcome>* plan);

}  // namespace qordex
