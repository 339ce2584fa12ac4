#include "ChangeResult.h"

#include <algorithm>

#include <cstdio>

#include "Catalogue.h"
#include "CatalogueView.h"
#include "Text.h"

namespace qordex {
std::string Missed(const ValueOutcome& v, bool twoViews) {
  std::string line = "did not take: " + (v.Item.empty() ? std::string() : v.Item + " ") +
                     ValueText(v.Where, v.Name, twoViews) + ": ";
  if (v.WriteError != ERROR_SUCCESS) line += SystemMessage(static_cast<DWORD>(v.WriteError)) + "; ";
  if (!v.ReadBack) return line + "not read back";
  if (v.ReadError != ERROR_SUCCESS)
    return line + "cannot be read back: " + SystemMessage(static_cast<DWORD>(v.ReadError));
  return line + "holds " + DescribeValue(v.After) + ", should hold " + DescribeValue(v.Planned);
}

namespace {

std::string Seconds(int32_t seconds) { return std::to_string(seconds) + " seconds"; }

}  // namespace

std::string PlanDifference(const ChangeResult& confirmed, const ChangeResult& now) {
  const size_t shared = std::min(confirmed.Values.size(), now.Values.size());
  for (size_t i = 0; i < shared; ++i) {
    const ValueOutcome &was = confirmed.Values[i], &is = now.Values[i];
    const std::string value = ValueText(is.Where, is.Name, now.TwoViews);
    if (!SamePlace(was.Where, is.Where) || !SameText(was.Name, is.Name))
      return "the change now writes " + value + " where it wrote " + ValueText(was.Where, was.Name, confirmed.TwoViews);
    if (was.Before != is.Before)
      return value + (is.Before.Exists ? " holds " + DescribeValue(is.Before) : std::string(" is absent")) + " now, not " +
             DescribeValue(was.Before);
    if (was.Planned != is.Planned)
      return value + " would become " + DescribeValue(is.Planned) + ", not " + DescribeValue(was.Planned);
  }
  if (confirmed.Values.size() != now.Values.size())
    return "the change now writes " + Count(now.Values.size(), "value", "values") + ", not " +
           Count(confirmed.Values.size(), "value", "values");
  if (confirmed.Boot.has_value() != now.Boot.has_value())
    return now.Boot ? "the change now sets the boot-menu timeout" : "the change no longer sets the boot-menu timeout";
  if (now.Boot && confirmed.Boot->Before != now.Boot->Before)
    return "the boot-menu timeout is " + Seconds(now.Boot->Before) + " now, not " + Seconds(confirmed.Boot->Before);
  if (now.Boot && confirmed.Boot->Expected() != now.Boot->Expected())
    return "the boot-menu timeout would become " + Seconds(now.Boot->Expected()) + ", not " +
           Seconds(confirmed.Boot->Expected());
  return "";
}

std::string ValueText(const Place& where, const std::string& name, bool twoViews) {
  const std::string view = ViewLabel(where, twoViews);
  return EditorPath(where, twoViews) + "\\" + name + (view.empty() ? "" : " (" + view + ")");
}

bool ChangeResult::ChangesAnything() const {
  for (const ValueOutcome& v : Values)
    if (v.Changes()) return true;
  for (const KeyOutcome& k : Keys)
    if (k.What != KeyOutcome::Absent) return true;
  return Boot && Boot->Changes();
}

bool ChangeResult::Succeeded() const {
  for (const ValueOutcome& v : Values)
    if (!v.Matched()) return false;
  for (const KeyOutcome& k : Keys)
    if (k.What == KeyOutcome::Failed) return false;
  for (const ItemOutcome& item : Items)
    if (item.Status == ItemStatus::NotReached) return false;
  return !MissedUsers() && (!Boot || Boot->Matched());
}

bool ChangeResult::MissedUsers() const {
  for (const UserReach& u : Users)
    if (!u.Reached()) return true;
  return false;
}

ChangeOutcome OutcomeOf(const ChangeResult& result) {
  if (!result.Succeeded()) return ChangeOutcome::NotAllTook;
  return result.ChangesAnything() ? ChangeOutcome::AllTook : ChangeOutcome::NothingChanged;
}

std::vector<std::string> ChangedItems(const ChangeResult& result) {
  std::vector<std::string> ids;
  const auto add = [&ids](const std::string& id) {
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  if (result.WhatIf) return ids;
  for (const ValueOutcome& v : result.Values)
    if (v.Changes() && v.Matched()) add(v.Item);
  if (result.Boot && result.Boot->Changes() && result.Boot->Matched()) add(result.Boot->Item);
  return ids;
}

std::string ItemOfValue(const Place& given, const std::string& name) {
  // A value in a user's hive is the current user's value of that user.
  std::string user;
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
