// The floor's own description of the catalogue: which value each item reads, writes or
// deletes, where and when. It is written apart from the library's table (the floor makes the
// platform calls without the library); unit_tests (FloorTable.*) hold the two together.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace bench {

enum Kind { kExact, kNumeric, kDword };     // how the check reads and compares
enum Op { oKeep, oDelete, oText, oNumber };  // what apply or restore leaves
enum When { wAlways, wAbove5, wBelow6, wNot7, wAbove5Not2008 };
enum View { vOwn, v64, vOwnThen64 };

// The number of an oNumber that stands for the page-lock limit for the machine's memory.
constexpr int kPageLockLimit = -1;

struct Val {
  const char* name;
  Kind kind;
  Op apply;
  const char* applyText;
  int applyNumber;
  Op restore;
  const char* restoreText;
  int restoreNumber;
  bool checked;
  const char* defText;  // the check's default for kExact and kNumeric
  int defNumber;        // the check's default for kDword
  When when;
};

struct Item {
  int category, item;
  HKEY root;
  const char* key;
  View checkView, setView;
  When checkWhen, setWhen;
  std::vector<Val> values;
};

// The boot-menu item, which the floor makes as plain code (it has no row below).
constexpr int kBootMenuCategory = 1;
constexpr int kBootMenuItem = 6;

// Every registry item, in category and item order.
const std::vector<Item>& Items();

// The registry item with this category and number, or nullptr.
const Item* Find(int category, int item);

// Whether the condition holds on a system of this major version and short OS name.
bool Holds(When w, int major, const std::string& osName);

// Item numbers each category lists: its registry items and the boot-menu item, in order.
const std::vector<int>& ListedItems(int category);

}  // namespace bench
