// The catalogue as the tool shows it: every item with its category, number and title, the
// values it touches and what a set will leave in them, all read off the library's own table.
#pragma once

#include <string>
#include <vector>

#include "Catalogue.h"
#include "RegFile.h"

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
// "system", "desktop", "service", "network".
const char* CategoryName(int32_t category);
// "1.6" and the like.
std::string ItemId(const ToolItem& item);

// The items that one command-line word selects: "CATEGORY.ITEM", a category name or "all", in
// any case. False for a word that names no item.
bool SelectItems(const std::string& word, std::vector<const ToolItem*>* items);

// True on 64-bit Windows, where the redirected keys have a 32-bit and a 64-bit view: for the
// x86 build under WOW64 and for the x64 build. Both builds then name places alike, so that
// they read and write one record.
bool TwoViews(const tarnik::TSystemFacts& facts);

// Every value the catalogue names, in every view it can be in on this system (isWow64: the
// system has two views).
KeySet CatalogueKeys(bool isWow64);

// One value an item touches, placed in the view the system puts it in.
struct Target {
  Place Where;
  std::string Name;
};
// The values an item's check reads and its apply or restore write, each once.
std::vector<Target> TouchedTargets(const ToolItem& item, const tarnik::TSystemFacts& facts);

// One planned write, placed, with the state it leaves.
struct PlannedState {
  Target What;
  ValueState After;
};
// What apply (optimize true) or restore leaves, value by value, in the order the set writes.
std::vector<PlannedState> PlannedStates(const ToolItem& item, bool optimize, const tarnik::TSystemFacts& facts);

// The state the library's writes leave: its strings are ANSI, stored by the registry as UTF-16.
ValueState StateOfWrite(const tarnik::TPlannedWrite& write);

// "32-bit view", "64-bit view", or empty where the system has one view of the key.
std::string ViewLabel(const Place& where, bool isWow64);

}  // namespace qordex
