#include "CatalogueView.h"

#include <cstring>

#include "Text.h"

namespace qordex {

using tarnik::kCatalogue;
using tarnik::kCatalogueSize;
using tarnik::TItemDef;
using tarnik::TPlannedWrite;
using tarnik::TSystemFacts;

const std::vector<ToolItem>& ToolItems() {
  static const std::vector<ToolItem> items = [] {
    std::vector<ToolItem> list;
    for (int i = 0; i < kCatalogueSize; ++i) {
      const TItemDef& def = kCatalogue[i];
      list.push_back({def.Category, def.Item, def.Title, &def});
    }
    // The boot-menu item goes after the system items numbered below it.
    size_t at = 0;
    while (at < list.size() && list[at].Category == tarnik::ocSystem && list[at].Item < tarnik::kBootMenuItem) ++at;
    list.insert(list.begin() + static_cast<long>(at),
                {tarnik::ocSystem, tarnik::kBootMenuItem, tarnik::kBootMenuTitle, nullptr});
    return list;
  }();
  return items;
}

// The rows are the library's categories, and each status's row is at the status's number.
static_assert(sizeof kCategories / sizeof kCategories[0] == 4 && kCategories[0].Number == tarnik::ocSystem &&
              kCategories[1].Number == tarnik::ocDesktop && kCategories[2].Number == tarnik::ocService &&
              kCategories[3].Number == tarnik::ocNetwork);
constexpr bool StatusesInOrder() {
  for (size_t i = 0; i < sizeof kStatuses / sizeof kStatuses[0]; ++i)
    if (static_cast<size_t>(kStatuses[i].Status) != i) return false;
  return true;
}
static_assert(StatusesInOrder());

const char* CategoryName(int32_t category) {
  for (const CategoryWords& c : kCategories)
    if (c.Number == category) return c.Name;
  return "";
}

std::string CategoryList() {
  std::string list;
  for (const CategoryWords& c : kCategories) list += (list.empty() ? "" : ", ") + std::string(c.Name);
  return list;
}

const char* StatusText(ItemStatus s) {
  for (const StatusWords& w : kStatuses)
    if (w.Status == s) return w.Text;
  return "";
}

const char* StatusName(ItemStatus s) {
  for (const StatusWords& w : kStatuses)
    if (w.Status == s) return w.Name;
  return "";
}

bool Complies(ItemStatus s) {
  return s != ItemStatus::NeedsOptimizing && s != ItemStatus::Drifted && s != ItemStatus::NotReached;
}

bool ReachesBootStore(const ToolItem& item) { return !item.Def; }

bool PerUser(const ToolItem& item) { return item.Def && item.Def->Root == HKEY_CURRENT_USER; }

ItemStatus OverUsers(const std::vector<std::optional<ItemStatus>>& users) {
  bool missed = users.empty(), drifted = false;
  std::optional<ItemStatus> seen;
  for (const std::optional<ItemStatus>& s : users) {
    if (!s) {
      missed = true;
    } else if (*s == ItemStatus::NeedsOptimizing) {
      return *s;
    } else if (*s == ItemStatus::Drifted) {
      drifted = true;
    } else if (!seen || *s != ItemStatus::Optimized) {
      seen = s;  // the OS decides not-checked and not-acted-on alike for every user
    }
  }
  if (drifted) return ItemStatus::Drifted;
  return missed ? ItemStatus::NotReached : *seen;
}

std::string ItemRow(const std::string& id, const char* category, const char* status, const std::string& title) {
  std::string row = Format("%-5s", id.c_str());
  if (category) row += Format(" %-8s", category);
  if (status) row += Format(" %-29s", status);
  return row + " " + title;
}

std::string ItemId(const ToolItem& item) { return std::to_string(item.Category) + "." + std::to_string(item.Item); }

std::string BootItemId() { return ItemId({tarnik::ocSystem, tarnik::kBootMenuItem, tarnik::kBootMenuTitle, nullptr}); }

bool SelectItems(const std::string& given, std::vector<const ToolItem*>* items) {
  std::string word = given;
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  bool any = false;
  for (const ToolItem& item : ToolItems()) {
    if (word == "all" || word == CategoryName(item.Category) || word == ItemId(item)) {
      any = true;
      bool seen = false;
      for (const ToolItem* chosen : *items) seen |= chosen == &item;
      if (!seen) items->push_back(&item);
    }
  }
  return any;
}

KeySet CatalogueKeys(bool twoViews) {
  KeySet keys;
  keys.TwoViews = twoViews;
  for (int i = 0; i < kCatalogueSize; ++i) {
    const TItemDef& def = kCatalogue[i];
    for (bool view64 : {false, true}) {
      const Place where{def.Root, def.Key, view64 && twoViews && IsRedirected(def.Root, def.Key)};
      KeySet::Key* key = nullptr;
      for (KeySet::Key& k : keys.Keys)
        if (SamePlace(k.Where, where)) key = &k;
      if (!key) {
        keys.Keys.push_back({where, {}});
        key = &keys.Keys.back();
      }
      for (int v = 0; v < def.ValueCount(); ++v) {
        bool seen = false;
        for (const std::string& name : key->Names) seen |= name == def.Values[v].Name;
        if (!seen) key->Names.push_back(def.Values[v].Name);
      }
    }
  }
  return keys;
}

Target BootTimeoutTarget() { return {{}, "", SettingKind::BootTimeout}; }

ValueState SecondsState(int32_t seconds) { return ValueState::Dword(static_cast<DWORD>(seconds)); }

int32_t SecondsOf(const ValueState& state) {
  DWORD seconds = 0;
  if (state.Exists && state.Type == REG_DWORD && state.Data.size() == sizeof seconds)
    std::memcpy(&seconds, state.Data.data(), sizeof seconds);
  return static_cast<int32_t>(seconds);
}

bool SameSetting(const Target& a, const Target& b) {
  return a.Kind == b.Kind && (a.Kind != SettingKind::RegistryValue || (SamePlace(a.Where, b.Where) && SameText(a.Name, b.Name)));
}

std::vector<Target> TouchedTargets(const ToolItem& item, const TSystemFacts& facts) {
  if (!item.Def) return {BootTimeoutTarget()};
  std::vector<Target> targets;
  for (const tarnik::TValueRef& ref : tarnik::TouchedValues(*item.Def, facts)) {
    const Target t{PlaceOf(ref.Root, ref.Key, ref.Wow64, TwoViews(facts)), ref.Name};
    bool seen = false;
    for (const Target& s : targets) seen |= SameSetting(s, t);
    if (!seen) targets.push_back(t);
  }
  return targets;
}

ValueState StateOfWrite(const TPlannedWrite& write) {
  switch (write.Kind) {
    case tarnik::skText: return ValueState::Sz(write.Text);
    case tarnik::skNumber: return ValueState::Dword(static_cast<DWORD>(write.Number));
    default: return ValueState::Absent();
  }
}

std::vector<PlannedState> PlannedStates(const ToolItem& item, bool optimize, const TSystemFacts& facts) {
  std::vector<PlannedState> states;
  if (!item.Def) return states;
  for (const TPlannedWrite& write : tarnik::PlanSet(*item.Def, optimize, facts)) {
    const Target t{PlaceOf(write.Root, write.Key, write.Wow64, TwoViews(facts)), write.Name};
    // A later write of the same value (without WOW64 the two views are one) decides.
    bool replaced = false;
    for (PlannedState& s : states)
      if (SamePlace(s.What.Where, t.Where) && s.What.Name == t.Name) {
        s.After = StateOfWrite(write);
        replaced = true;
      }
    if (!replaced) states.push_back({t, StateOfWrite(write)});
  }
  return states;
}

bool TwoViews(const TSystemFacts& facts) { return facts.IsWow64 || sizeof(void*) == 8; }

}  // namespace qordex
