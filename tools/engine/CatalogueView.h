// The catalogue as the tool shows it: every item with its category, number and title, the
// values it touches and what a set will leave in them, all read off the library's own table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "RegPlace.h"

namespace qordex {

// One item of the tool's list: a registry item of the table, or the boot-menu item.
struct ToolItem {
  int32_t Category;
  int32_t Item;
  const char* Title;
  const tarnik::TItemDef* Def;  // nullptr for the boot-menu item
};

// Every item, in category and item order, the boot-menu item in its place in the system category.
const std::vector<ToolItem>& ToolItems();

// A category's words (ItemWords.def): its number in the library's table, the word of the
// command line, the console and JSON ("service"), and the window's title ("Services").
struct CategoryWords {
  int32_t Number;
  const char* Name;
  const char* Title;
};
inline constexpr CategoryWords kCategories[] = {
#define ITEM_CATEGORY(number, name, title) {number, name, title},
#include "ItemWords.def"
#undef ITEM_CATEGORY
};
// "system", "desktop", "service", "network"; "" for a number no category has.
const char* CategoryName(int32_t category);
// The category words as a list for people: "system, desktop, service, network".
std::string CategoryList();
// "1.6" and the like.
std::string ItemId(const ToolItem& item);
// The boot-menu item's id: "1.6".
std::string BootItemId();

// An item's status on this machine, an enum until it is printed. Drifted: the library answers
// that the item needs nothing, yet apply would still change a value it writes (one the
// library's check does not read, set back by hand). NotReached: a per-user item of an all-users
// run where some user's hive could not be reached (and no reached user needs optimizing or has
// drifted), or no user at all.
enum class ItemStatus {
#define ITEM_STATUS(status, number, name, text) status = number,
#include "ItemWords.def"
#undef ITEM_STATUS
};
// A status's words (ItemWords.def): the word of JSON and the words people read.
struct StatusWords {
  ItemStatus Status;
  const char* Name;
  const char* Text;
};
inline constexpr StatusWords kStatuses[] = {
#define ITEM_STATUS(status, number, name, text) {ItemStatus::status, name, text},
#include "ItemWords.def"
#undef ITEM_STATUS
};
// "needs optimizing", "optimized", "drifted from optimized", "not checked by this Windows",
// "not acted on by this Windows", "not reached for every user".
const char* StatusText(ItemStatus s);
// "needs-optimizing", "optimized", "drifted", "not-checked", "not-acted-on", "not-reached".
const char* StatusName(ItemStatus s);
// Whether a compliance check counts the item as done: everything but needs-optimizing, drifted
// and not-reached (an item this Windows does not check is one the library answers needs nothing).
bool Complies(ItemStatus s);

// True for the item whose check and set reach the boot store through the library (the
// boot-menu item): the longest check, and the one that connects the process to the desktop.
bool ReachesBootStore(const ToolItem& item);

// True for the items whose values live in the current user's hive (the table's
// HKEY_CURRENT_USER root): in an all-users run they are treated once per user.
bool PerUser(const ToolItem& item);
// A per-user item's status over every user of an all-users run, given each user's status (none:
// that user's hive was not reached): needs optimizing when a reached user needs it, else drifted
// when a reached user's has drifted, else not reached when a user was not reached or there is no
// user at all, else the users' own status.
ItemStatus OverUsers(const std::vector<std::optional<ItemStatus>>& users);
// The item's status from the library's check, where this Windows checks the item at all.
// needsOptimizing is asked only when the item is checked.
template <typename AskLibrary>
ItemStatus StatusFromCheck(const ToolItem& item, const tarnik::TSystemFacts& facts, AskLibrary needsOptimizing) {
  if (item.Def && !tarnik::ConditionHolds(item.Def->CheckWhen, facts.OSName, facts.MajorVersion))
    return tarnik::ConditionHolds(item.Def->SetWhen, facts.OSName, facts.MajorVersion) ? ItemStatus::NotChecked
                                                                                       : ItemStatus::NotActedOn;
  return needsOptimizing() ? ItemStatus::NeedsOptimizing : ItemStatus::Optimized;
}

// The one layout of an item's line: "2.6   desktop  needs optimizing              Title",
// its id in 5 columns, its category in 8 and its status in 29, each column left out where
// it is not given (nullptr).
std::string ItemRow(const std::string& id, const char* category, const char* status, const std::string& title);

// The items that one command-line word selects: "CATEGORY.ITEM", a category name or "all", in
// any case. False for a word that names no item.
bool SelectItems(const std::string& word, std::vector<const ToolItem*>* items);

// True on 64-bit Windows, where the redirected keys have a 32-bit and a 64-bit view: for the
// x86 build under WOW64 and for the x64 build. Both builds then name places alike, so that
// they read and write one record.
bool TwoViews(const tarnik::TSystemFacts& facts);

// Every value the catalogue names, in every view it can be in on this system (twoViews: the
// system has two views).
KeySet CatalogueKeys(bool twoViews);

// What a setting of an item is: a registry value, or the boot-menu timeout, which the library
// keeps in the boot store (in c:\boot.ini before Vista). The engine reads, plans, backs up,
// writes and reads back both alike; only how one is reached and named differs, and that is
// decided here and in ChangeResult.h, nowhere else.
enum class SettingKind { RegistryValue, BootTimeout };

// One setting an item touches: a registry value placed in the view the system puts it in, or
// the boot-menu timeout (no place, no name).
struct Target {
  Place Where;
  std::string Name;
  SettingKind Kind = SettingKind::RegistryValue;
};
// The boot-menu timeout as a setting, and its state: its seconds, held as a REG_DWORD holds them.
Target BootTimeoutTarget();
ValueState SecondsState(int32_t seconds);
int32_t SecondsOf(const ValueState& state);
// True when a and b are one setting: the same kind, and for a value the same place and name
// (names in any case, as the registry takes them).
bool SameSetting(const Target& a, const Target& b);
// The settings an item's check reads and its apply or restore write, each once: the boot-menu
// item's timeout, or a registry item's values.
std::vector<Target> TouchedTargets(const ToolItem& item, const tarnik::TSystemFacts& facts);

// One planned write, placed, with the state it leaves.
struct PlannedState {
  Target What;
  ValueState After;
};
// What apply (optimize true) or restore leaves in a registry item's values, value by value, in
// the order the set writes (nothing for the boot-menu item: its plan needs the timeout now,
// tarnik::PlanBootTimeout).
std::vector<PlannedState> PlannedStates(const ToolItem& item, bool optimize, const tarnik::TSystemFacts& facts);

// The state the library's writes leave: its strings are ANSI, stored by the registry as UTF-16.
ValueState StateOfWrite(const tarnik::TPlannedWrite& write);

}  // namespace qordex
