// The four categories' check and set operations, read off the catalogue table. The
// boot-menu timeout item, which is not a registry value, has its own code here.
#include "../Global/TextToInt.h"
#include "Catalogue.h"
#include "UQordexOpti.h"

namespace tarnik {

// Conditions are judged against the OS record built by the constructor, so checks and plans rest
// on the same OS name and major version.
bool TQordexOpti::Holds(uint8_t condition) const {
  return ConditionHolds(static_cast<TCondition>(condition), OSInfo->OSName, OSInfo->MajorVersion);
}

// A page-lock setting carries no usable number of its own; the figure comes from this machine's
// memory. With MemoryMB at 512 the limit is 0x4000000, the row that ends at 1000 MB.
int32_t TQordexOpti::NumberOf(const TSetting& setting) const {
  return setting.Kind == skPageLockLimit ? PageLockLimitFor() : setting.Number;
}

// ReadDefault stands in when the key cannot be opened, so a default equal to the Apply setting
// makes an absent key count as already optimized. For the two string types a missing value under
// an existing key reads empty instead, and ReadDefault plays no part.
bool TQordexOpti::ValueDiffers(const TItemDef& def, const TValueDef& value, bool Wow64) {
  switch (value.Type) {
    case vtString:
      return ReadRegString(def.Root, def.Key, value.Name, value.ReadDefault.Text, Wow64) != value.Apply.Text;
    // Both sides are converted before the comparison, so it is the numbers that must match and not
    // their spelling.
    case vtNumericString:
      return TextToIntDef(ReadRegString(def.Root, def.Key, value.Name, value.ReadDefault.Text, Wow64), 0) !=
             TextToIntDef(value.Apply.Text, 0);
    case vtInteger:
      return ReadRegInteger(def.Root, def.Key, value.Name, value.ReadDefault.Number, Wow64) != NumberOf(value.Apply);
  }
  return false;
}

// One differing value is enough. Values not marked Checked, or whose condition fails on this
// system, are passed over, so an item left with no value to compare needs nothing.
bool TQordexOpti::NeedValues(const TItemDef& def, bool Wow64) {
  for (int i = 0; i < def.ValueCount(); ++i) {
    const TValueDef& value = def.Values[i];
    if (value.Checked && Holds(value.When) && ValueDiffers(def, value, Wow64)) return true;
  }
  return false;
}

// CheckWhen rules out the whole item before any registry read. After that a difference in one of
// the listed registry views is enough.
bool TQordexOpti::NeedItem(const TItemDef& def) {
  if (!Holds(def.CheckWhen)) return false;
  for (bool Wow64 : CheckViews(def.CheckView))
    if (NeedValues(def, Wow64)) return true;
  return false;
}

// The set carries out the item's plan, so that what the tools show as planned is what is done.
void TQordexOpti::SetItem(const TItemDef& def, bool Optimize) {
  // The page-lock limit goes in as a finished number, the same one NumberOf compares with during a
  // check.
  const TSystemFacts facts{OSInfo->OSName, OSInfo->MajorVersion, OSInfo->IsWow64, PageLockLimitFor()};
  // The writes run in plan order. The primitives report no errors, so a failed write does not stop
  // those after it.
  for (const TPlannedWrite& write : PlanSet(def, Optimize, facts)) {
    switch (write.Kind) {
      case skDelete: DeleteRegValue(write.Root, write.Key, write.Name, write.Wow64); break;
      case skText: WriteRegString(write.Root, write.Key, write.Name, write.Text, write.Wow64); break;
      case skNumber: WriteRegInteger(write.Root, write.Key, write.Name, write.Number, write.Wow64); break;
      case skKeep:
      case skPageLockLimit: break;  // not in a plan
    }
  }
}

// The boot-menu timeout needs optimizing only on a machine that boots more than one
// system and waits more than 5 seconds.
bool TQordexOpti::NeedBootMenuTimeout() { return HasMultipleOS() && GetBootTimeout() > kBootTimeoutLimit; }

// Restoring writes its timeout unconditionally, while optimizing repeats the check first. A
// timeout of 3 seconds is therefore left alone and not replaced by the optimized value.
void TQordexOpti::SetBootMenuTimeout(bool Optimize) {
  if (!Optimize) {
    SetBootTimeout(kBootTimeoutRestored);
  } else if (HasMultipleOS() && GetBootTimeout() > kBootTimeoutLimit) {
    SetBootTimeout(kBootTimeoutOptimized);
  }
}

// The boot-menu item has to be caught before the table lookup, which serves registry items only.
// An item number the lookup does not find answers false.
bool TQordexOpti::NeedSystemOpti(int32_t Item) {
  if (Item == kBootMenuItem) return NeedBootMenuTimeout();
  const TItemDef* def = FindItem(ocSystem, Item);
  return def && NeedItem(*def);
}

void TQordexOpti::SetSystemOpti(int32_t Item, bool Optimize) {
  if (Item == kBootMenuItem) return SetBootMenuTimeout(Optimize);
  if (const TItemDef* def = FindItem(ocSystem, Item)) SetItem(*def, Optimize);
}

// Only the system category has an item outside the table, so the other three go straight to the
// lookup. An unknown number answers false here and makes the matching set do nothing.
bool TQordexOpti::NeedDesktopOpti(int32_t Item) {
  const TItemDef* def = FindItem(ocDesktop, Item);
  return def && NeedItem(*def);
}

void TQordexOpti::SetDesktopOpti(int32_t Item, bool Optimize) {
  if (const TItemDef* def = FindItem(ocDesktop, Item)) SetItem(*def, Optimize);
}

bool TQordexOpti::NeedServiceOpti(int32_t Item) {
  const TItemDef* def = FindItem(ocService, Item);
  return def && NeedItem(*def);
}

void TQordexOpti::SetServiceOpti(int32_t Item, bool Optimize) {
  if (const TItemDef* def = FindItem(ocService, Item)) SetItem(*def, Optimize);
}

bool TQordexOpti::NeedNetworkOpti(int32_t Item) {
  const TItemDef* def = FindItem(ocNetwork, Item);
  return def && NeedItem(*def);
}

void TQordexOpti::SetNetworkOpti(int32_t Item, bool Optimize) {
  if (const TItemDef* def = FindItem(ocNetwork, Item)) SetItem(*def, Optimize);
}

}  // namespace tarnik
