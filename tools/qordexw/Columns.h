// The two lists' columns as tables: each column's title, how its width is found and what its
// cells say. The window builds the lists from them and the tests read the lists by them, so a
// new column is one row here.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "Engine.h"

namespace qordexw {

// How a column's width follows its cells: as wide as its widest cell or its title; Shrinks
// also gives up width when the list is too narrow for every column at its content's width.
enum class Fit { Content, Shrinks };

struct ItemColumn {
  UINT Title;  // the string table's entry
  Fit Width;
  // The cell of an item; status is none while the item is being checked.
  std::wstring (*Cell)(const qordex::ToolItem& item, const std::optional<qordex::ItemStatus>& status);
};

// The columns, from left to right.
const std::vector<ItemColumn>& ItemColumns();
// The index of the column with that title, or -1.
int ItemColumnOf(UINT title);

// A column of the values list: its title, its width before the list is filled (in average
// letters), and the cell of a setting.
struct ValueColumn {
  UINT Title;
  int Letters;
  std::wstring (*Cell)(const qordex::ValueView& value);
};

// The values list's columns, from left to right: where, view, now, after Optimize, after
// Write restore setting.
const std::vector<ValueColumn>& ValueColumns();
// The index of the column with that title, or -1.
int ValueColumnOf(UINT title);

// The widths the columns get in a list that is available pixels wide: each its content's
// width; when they do not all fit, the columns that shrink give up what is missing, down to
// the least width each keeps (least, by column), so that every column stays in view.
std::vector<int> FitWidths(const std::vector<int>& content, const std::vector<int>& least,
                           const std::vector<Fit>& rules, int available);

}  // namespace qordexw
