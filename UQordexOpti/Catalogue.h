// The tweak catalogue as data: for every item its key, its values, what apply and restore
// leave in each value, what the check reads, the registry views and the OS conditions.
// The optimizer's check and set read an item off this one table; the tools list it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
constexpr const char* kBootMenuTitle = "Boot-menu timeout";
// Apply writes kBootTimeoutOptimized where the machine boots more than one system and waits
// longer than kBootTimeoutLimit seconds; restore always writes kBootTimeoutRestored.
constexpr int32_t kBootTimeoutLimit = 5;
constexpr int32_t kBootTimeoutOptimized = 5;
constexpr int32_t kBootTimeoutRestored = 30;

// The timeout a set of the boot-menu item leaves, or nothing when it writes none.
std::optional<int32_t> PlanBootTimeout(bool optimize, bool multipleOS, int32_t current);

// Every registry item of the catalogue, in category and item order.
extern const TItemDef kCatalogue[];
extern const int kCatalogueSize;

// The registry item with this category and number, or nullptr.
const TItemDef* FindItem(int32_t category, int32_t item);

// The facts of the running system that decide what an item reads and writes.
struct TSystemFacts {
  std::string OSName;
  int32_t MajorVersion = 0;
  bool IsWow64 = false;
  int32_t PageLockLimit = 0;  // the page-lock limit for the machine's memory, in bytes
};

// The views the check reads, in order; true asks for the 64-bit view.
std::vector<bool> CheckViews(TViewRule rule);
// The views a set writes, in order; the 64-bit copy of vrOwnThen64 exists only under WOW64.
std::vector<bool> SetViews(TViewRule rule, bool isWow64);

// One write of a set: the value, the view asked for, and what it leaves there.
struct TPlannedWrite {
  HKEY Root;
  const char* Key;
  const char* Name;
  bool Wow64;         // asks for the 64-bit view
  TSettingKind Kind;  // skDelete, skText or skNumber: the page-lock limit is resolved
  std::string Text;
  int32_t Number;
};

// Every write of apply (optimize true) or restore, in the order they are made; empty where
// the item's condition fails. Settings that keep a value are left out.
std::vector<TPlannedWrite> PlanSet(const TItemDef& def, bool optimize, const TSystemFacts& facts);

// One registry value in one view.
struct TValueRef {
  HKEY Root;
  const char* Key;
  const char* Name;
  bool Wow64;  // asks for the 64-bit view
};

// Every value, per view, that the item's check reads or its apply or restore writes on
// this system, each once (views that are one key without WOW64 count once), in table order.
std::vector<TValueRef> TouchedValues(const TItemDef& def, const TSystemFacts& facts);

}  // namespace tarnik
