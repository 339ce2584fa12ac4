// The four categories' check and set operations, read off the catalogue table. The
// boot-menu timeout item, which is not a registry value, has its own code here.
#include "../Global/TextToInt.h"
#include "Catalogue.h"
#include "UQordexOpti.h"

namespace tarnik {

bool TQordexOpti::Holds(uint8_t condition) const {
  return ConditionHolds(static_cast<TCondition>(condition), OSInfo->OSName, OSInfo->MajorVersion);
}

int32_t TQordexOpti::NumberOf(const TSetting& setting) const {
  return setting.Kind == skPageLockLimit ? PageLockLimitFor() : setting.Number;
}

bool TQordexOpti::ValueDiffers(const TItemDef& def, const TValueDef& value, bool Wow64) {
  switch (value.Type) {
    case vtString:
      return ReadRegString(def.Root, def.Key, value.Name, value.ReadDefault.Text, Wow64) != value.Apply.Text;
    case vtNumericString:
      return TextToIntDef(ReadRegString(def.Root, def.Key, value.Name, value.ReadDefault.Text, Wow64), 0) !=
             TextToIntDef(value.Apply.Text, 0);
    case vtInteger:
      return ReadRegInteger(def.Root, def.Key, value.Name, value.ReadDefault.Number, Wow64) != NumberOf(value.Apply);
  }
  return false;
}

bool TQordexOpti::NeedValues(const TItemDef& def, bool Wow64) {
  for (int i = 0; i < def.ValueCount(); ++i) {
    const TValueDef& value = def.Values[i];
    if (value.Checked && Holds(value.When) && ValueDiffers(def, value, Wow64)) return true;
  }
  return false;
}

bool TQordexOpti::NeedItem(const TItemDef& def) {
  if (!Holds(def.CheckWhen)) return false;
  switch (def.CheckView) {
    case vrOwn: return NeedValues(def, false);
    case vr64: return NeedValues(def, true);
    case vrOwnThen64: return NeedValues(def, false) || NeedValues(def, true);
  }
  return false;
}

void TQordexOpti::SetValues(const TItemDef& def, bool Optimize, bool Wow64) {
  for (int i = 0; i < def.ValueCount(); ++i) {
    const TValueDef& value = def.Values[i];
    if (!Holds(value.When)) continue;
    const TSetting& setting = Optimize ? value.Apply : value.Restore;
    switch (setting.Kind) {
      case skKeep: break;
      case skDelete: DeleteRegValue(def.Root, def.Key, value.Name, Wow64); break;
      case skText: WriteRegString(def.Root, def.Key, value.Name, setting.Text, Wow64); break;
      case skNumber:
      case skPageLockLimit: WriteRegInteger(def.Root, def.Key, value.Name, NumberOf(setting), Wow64); break;
    }
  }
}

void TQordexOpti::SetItem(const TItemDef& def, bool Optimize) {
  if (!Holds(def.SetWhen)) return;
  SetValues(def, Optimize, def.SetView == vr64);
  // The 64-bit copy is a separate value only under WOW64.
  if (def.SetView == vrOwnThen64 && OSInfo->IsWow64) SetValues(def, Optimize, true);
}

// The boot-menu timeout needs optimizing only on a machine that boots more than one
// system and waits more than 5 seconds.
bool TQordexOpti::NeedBootMenuTimeout() { return HasMultipleOS() && GetBootTimeout() > 5; }

void TQordexOpti::SetBootMenuTimeout(bool Optimize) {
  if (!Optimize) {
    SetBootTimeout(30);
  } else if (HasMultipleOS() && GetBootTimeout() > 5) {
    SetBootTimeout(5);
  }
}

bool TQordexOpti::NeedSystemOpti(int32_t Item) {
  if (Item == kBootMenuItem) return NeedBootMenuTimeout();
  const TItemDef* def = FindItem(ocSystem, Item);
  return def && NeedItem(*def);
}

void TQordexOpti::SetSystemOpti(int32_t Item, bool Optimize) {
  if (Item == kBootMenuItem) return SetBootMenuTimeout(Optimize);
  if (const TItemDef* def = FindItem(ocSystem, Item)) SetItem(*def, Optimize);
}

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

// An item number the category does not list changes nothing here, as in every other
// category: the host never meant the low-disk-space item by it.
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
