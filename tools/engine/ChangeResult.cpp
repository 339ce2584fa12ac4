/*
 * Puts the outcome data of a change into words and yes/no answers. A plan's entries carry the
 * state before and the state planned, and reading back later fills in what was found, so some
 * functions here work on a bare plan while others need the read back. The engine calls
 * PlanDifference before it writes, to hold a confirmed plan against the one made again.
 * SettingText and DescribeSetting choose the wording by kind of setting, and the longer messages
 * are built from them.
 */
#include "ChangeResult.h"

#include <algorithm>

#include <cstdio>

#include "Catalogue.h"
#include "CatalogueView.h"
#include "Text.h"

namespace qordex {
// A failed write does not end the line: its message comes first and the read back's finding
// follows, so both can appear. ReadBack is tested before ReadError, which still says success when
// nothing was read.
std::string Missed(const ValueOutcome& v, bool twoViews) {
  std::string line = "did not take: " + (v.Item.empty() ? std::string() : v.Item + " ") + SettingText(v.What(), twoViews) + ": ";
  if (v.WriteError != ERROR_SUCCESS) line += SystemMessage(static_cast<DWORD>(v.WriteError)) + "; ";
  if (!v.ReadBack) return line + "not read back";
  if (v.ReadError != ERROR_SUCCESS)
    return line + "cannot be read back: " + SystemMessage(static_cast<DWORD>(v.ReadError));
  return line + "holds " + DescribeSetting(v.What(), v.After) + ", should hold " + DescribeSetting(v.What(), v.Planned);
}

// With no planned seconds, Planned repeats Before: 30 and none gives 30 for both, so Changes() is
// false and Written is false. Planning 30 over 30 also changes nothing, but Written is then true.
ValueOutcome TimeoutOutcome(const std::string& item, int32_t before, std::optional<int32_t> planned) {
  ValueOutcome v;
  v.Item = item;
  v.Kind = SettingKind::BootTimeout;
  v.Before = SecondsState(before);
  v.Written = planned.has_value();
  v.Planned = SecondsState(planned ? *planned : before);
  return v;
}

void NameOwnValues(const ChangeResult& originals, ChangeResult* restore) {
  for (ValueOutcome& v : restore->Values)
    for (const ValueOutcome& o : originals.Values)
      if (SameSetting(o.What(), v.What()) && o.Planned != v.Planned) v.Own = o.Planned;
}

std::string PlanDifference(const ChangeResult& confirmed, const ChangeResult& now) {
  // Entries are compared by position, so the same settings in another order count as a difference.
  // The sizes are compared only after the shared part: a value added in the middle is reported as
  // a different setting, one added at the end as a different count.
  const size_t shared = std::min(confirmed.Values.size(), now.Values.size());
  for (size_t i = 0; i < shared; ++i) {
    const ValueOutcome &was = confirmed.Values[i], &is = now.Values[i];
    const std::string setting = SettingText(is.What(), now.TwoViews);
    if (!SameSetting(was.What(), is.What()))
      return "the change now writes " + setting + " where it wrote " + SettingText(was.What(), confirmed.TwoViews);
    if (was.Before != is.Before)
      return setting + (is.Before.Exists ? " holds " + DescribeSetting(is.What(), is.Before) : std::string(" is absent")) +
             " now, not " + DescribeSetting(was.What(), was.Before);
    if (was.Planned != is.Planned)
      return setting + " would become " + DescribeSetting(is.What(), is.Planned) + ", not " +
             DescribeSetting(was.What(), was.Planned);
  }
  if (confirmed.Values.size() != now.Values.size())
    return "the change now writes " + Count(now.Values.size(), "value", "values") + ", not " +
           Count(confirmed.Values.size(), "value", "values");
  return "";
}

std::string ValueText(const Place& where, const std::string& name, bool twoViews) {
  const std::string view = ViewLabel(where, twoViews);
  return EditorPath(where, twoViews) + "\\" + name + (view.empty() ? "" : " (" + view + ")");
}

std::string SettingText(const Target& setting, bool twoViews) {
  switch (setting.Kind) {
    case SettingKind::BootTimeout: return "boot-menu timeout";
    case SettingKind::RegistryValue: break;
  }
  return ValueText(setting.Where, setting.Name, twoViews);
}

std::string DescribeSetting(const Target& setting, const ValueState& state) {
  switch (setting.Kind) {
    case SettingKind::BootTimeout: return std::to_string(SecondsOf(state)) + " seconds";
    case SettingKind::RegistryValue: break;
  }
  return DescribeValue(state);
}

// Compares only the planned states, never After, so the answer for values is the same before and
// after the change is made.
bool ChangeResult::ChangesAnything() const {
  for (const ValueOutcome& v : Values)
    if (v.Changes()) return true;
  for (const KeyOutcome& k : Keys)
    if (k.What != KeyOutcome::Absent) return true;
  return false;
}

bool ChangeResult::Succeeded() const {
  for (const ValueOutcome& v : Values)
    if (!v.Matched()) return false;
  for (const KeyOutcome& k : Keys)
    if (k.What == KeyOutcome::Failed) return false;
  // An item without a status passes, because an empty optional never equals NotReached.
  for (const ItemOutcome& item : Items)
    if (item.Status == ItemStatus::NotReached) return false;
  return !MissedUsers();
}

bool ChangeResult::MissedUsers() const {
  for (const UserReach& u : Users)
    if (!u.Reached()) return true;
  return false;
}

ChangeOutcome OutcomeOf(const ChangeResult& result) {
  // Failure is tested first: a run that had nothing to change but missed a user is NotAllTook, not
  // NothingChanged.
  if (!result.Succeeded()) return ChangeOutcome::NotAllTook;
  return result.ChangesAnything() ? ChangeOutcome::AllTook : ChangeOutcome::NothingChanged;
}

std::vector<std::string> ChangedItems(const ChangeResult& result) {
  std::vector<std::string> ids;
  const auto add = [&ids](const std::string& id) {
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  if (result.WhatIf) return ids;
  // One value that changed and matched is enough to list its item, even if another value of that
  // item missed.
  for (const ValueOutcome& v : result.Values)
    if (v.Changes() && v.Matched()) add(v.Item);
  return ids;
}

std::string ItemOfValue(const Place& given, const std::string& name) {
  // A value in a user's hive is the current user's value of that user.
  std::string user;
  // Starts as the given place, so the search has a root and key for places outside a user's hive
  // too.
  Place where = given;
  SplitUserPlace(given, &user, &where);
  for (const ToolItem& item : ToolItems()) {
    if (!item.Def) continue;
    // Either view of the key: the item writes both or the one the system gives it.
    if (item.Def->Root != where.Root || !SameText(item.Def->Key, where.Key)) continue;
    for (int v = 0; v < item.Def->ValueCount(); ++v)
      if (SameText(item.Def->Values[v].Name, name)) return ItemId(item);
  }
  return "";
}

}  // namespace qordex
