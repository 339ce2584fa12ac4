// What every catalogue item writes on the running system, written out from the catalogue's
// tables: the tests' own statement of the registry each apply and restore leaves.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "TestBed.h"

namespace testbed {

// The facts of the running system that decide the catalogue's behaviour.
struct System {
  int major = 0;
  std::string osName;
  bool wow64 = false;
  bool native64 = false;  // an x64 program: its own view is the 64-bit one
  DWORD pageLockLimit = 0;
  // The 32-bit and 64-bit registry views are distinct (64-bit Windows).
  bool TwoViews() const { return wow64 || native64; }
};
System ThisSystem();

// One registry value an item touches, in one view, with what apply and restore leave.
struct Touch {
  HKEY root;
  std::string key, name;
  REGSAM view;
  Value afterApply, afterRestore;
  bool checked = true;   // the item's check reads it
  bool restored = true;  // restore writes or deletes it (apply always does)
};

struct ItemModel {
  int category, item;
  bool checks;  // the check's OS condition holds
  bool sets;    // the set's OS condition holds
  std::vector<Touch> touches;
};

// Every registry item in table order; the boot-menu item is not a registry value. The
// 64-bit copies of the two-view items are listed where they are values of their own.
std::vector<ItemModel> CatalogueModel(const System& s);

// True for the category and item numbers the catalogue lists: its registry items and the
// boot-menu item (system item 6).
bool Lists(int category, int item);

// The edge values of a category or item number: both ends of the range, around zero, the
// listed numbers and just past them, and a large one.
const std::vector<int>& EdgeNumbers();
// Every pair of edge values that the catalogue does not list.
std::vector<std::pair<int, int>> UnlistedEdgePairs();

// True for a key that 64-bit Windows keeps apart in its two registry views.
bool Redirected(HKEY root, const std::string& key);

}  // namespace testbed
