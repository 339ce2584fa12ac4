// The tweak catalogue as data: for every item its key, its values, what apply and restore
// leave in each value, what the check reads, the registry views and the OS conditions.
// The optimizer's check and set read an item off this one table; the tools list it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "UQordexOpti.h"

namespace tarnik {

// What an operation leaves in one value.
enum TSettingKind : uint8_t {
  skKeep,           // not touched
  skDelete,         // the value deleted
  skText,           // a REG_SZ
  skNumber,         // a REG_DWORD
  skPageLockLimit,  // a REG_DWORD of the page-lock limit for the machine's memory
};

struct TSetting {
  TSettingKind Kind;
  const char* Text;
  int32_t Number;
};

constexpr TSetting Keep() { return {skKeep, "", 0}; }
constexpr TSetting Deleted() { return {skDelete, "", 0}; }
constexpr TSetting Text(const char* text) { return {skText, text, 0}; }
constexpr TSetting Number(int32_t number) { return {skNumber, "", number}; }
constexpr TSetting PageLockLimit() { return {skPageLockLimit, "", 0}; }

// How a value is read and compared by the check.
enum TValueType : uint8_t {
  vtString,         // REG_SZ, compared as exact text
  vtNumericString,  // REG_SZ, compared as the number it holds (fallback 0)
  vtInteger,        // REG_DWORD, compared as a signed 32-bit number
};

// OS conditions, on the short OS name (exact text) and the major version.
enum TCondition : uint8_t {
  cdAlways,
  cdMajorAbove5,         // Vista and later
  cdMajorBelow6,         // 2000, XP, 2003 and older
  cdNotSeven,            // every system but version 6.1
  cdMajorAbove5Not2008,  // Vista and later, except version 6.0 server products
};

bool ConditionHolds(TCondition condition, const std::string& osName, int32_t majorVersion);

// Registry views of an item's reads or writes.
enum TViewRule : uint8_t {
  vrOwn,        // the process's own view
  vr64,         // the 64-bit view (the process's own without WOW64)
  vrOwnThen64,  // the own view, then the 64-bit one: the check reads it again when the own
                // view holds the optimized setting; the set writes it again under WOW64
};

struct TValueDef {
  const char* Name;
  TValueType Type;
  TSetting Apply;        // what apply leaves; the check compares against it
  TSetting Restore;      // what restore leaves
  bool Checked;          // read by the check, in table order; the first difference answers
  TSetting ReadDefault;  // the default of the check's read
  TCondition When;       // the value takes part only where this holds
};

constexpr int kMaxValues = 3;

struct TItemDef {
  TOptCategory Category;
  int32_t Item;
  const char* Title;
  HKEY Root;
  const char* Key;
  TViewRule CheckView;
  TViewRule SetView;
  TCondition CheckWhen;
  TCondition SetWhen;
  TValueDef Values[kMaxValues];  // unused entries have no name

  int ValueCount() const;
};

// The boot-menu timeout item, which lives in the boot configuration, not in the table.
constexpr int32_t kBootMenuItem = 6;

// Every registry item of the catalogue, in category and item order.
extern const TItemDef kCatalogue[];
extern const int kCatalogueSize;

// The registry item with this category and number, or nullptr.
const TItemDef* FindItem(int32_t category, int32_t item);

}  // namespace tarnik
