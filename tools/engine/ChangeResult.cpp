#include "ChangeResult.h"

#include <algorithm>

#include <cstdio>

#include "Catalogue.h"
#include "CatalogueView.h"
#include "Text.h"

namespace qordex {
namespace {

std::string Seconds(int32_t seconds) { return std::to_string(seconds) + " seconds"; }

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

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

std::string MissedBoot(const BootOutcome& b) {
  return "did not take: " + b.Item + " boot-menu timeout: holds " + Seconds(b.After) + ", should hold " +
         Seconds(b.Expected());
}

void Add(std::string* text, const std::string& line) { *text += line + "\n"; }

void NotHeldLines(const ChangeResult& r, std::string* text) {
  for (const std::string& id : r.NotHeld)
    Add(text, id + ": the " + (r.Original ? "record" : "backup") + " holds nothing of it");
}

void LeftAloneLines(const ChangeResult& r, std::string* text) {
  for (const std::string& left : r.LeftAlone)
    Add(text, "left alone: " + left + ": named under HKEY_CURRENT_USER by an earlier release, whose account it did "
                                      "not record");
}

std::string WhatIfText(const ChangeResult& r) {
  std::string text;
  Add(&text, "what-if: " + r.Command + " changes nothing; per value, the current state -> the state it leaves");
  for (const ItemOutcome& item : r.Items) {
    Add(&text, item.Id + " " + item.Title);
    bool any = false;
    if (r.Boot && r.Boot->Item == item.Id) {
      Add(&text, "      boot-menu timeout: " + Seconds(r.Boot->Before) + " -> " +
                     (r.Boot->Planned ? Seconds(*r.Boot->Planned) : "unchanged"));
      any = true;
    }
    for (const ValueOutcome& v : r.Values) {
      if (v.Item != item.Id) continue;
      Add(&text, "      " + ValueText(v.Where, v.Name, r.TwoViews) + ": " + DescribeValue(v.Before) + " -> " +
                     DescribeValue(v.Planned));
      any = true;
    }
    if (!any) Add(&text, "      nothing: this Windows does not act on the item");
  }
  NotHeldLines(r, &text);
  for (const UserReach& u : r.Users)
    if (!u.Reached()) Add(&text, "not reached: " + UserProblem(u));
  LeftAloneLines(r, &text);
  return text;
}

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
    return "the change now writes " + Plural(now.Values.size(), "value") + ", not " + Plural(confirmed.Values.size(), "value");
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

std::string FormatChangeResult(const ChangeResult& r) {
  if (r.WhatIf) return WhatIfText(r);
  std::string text;
  if (!r.BackupFile.empty()) Add(&text, "backup: " + Utf8(r.BackupFile));
  if (r.Command == "rollback") {
    // Only values that changed count as put back, as "changed" in the JSON document says.
    size_t changed = 0;
    for (const ValueOutcome& v : r.Values) changed += v.Changes() && v.Matched();
    if (changed > 0 || r.ChangesAnything())
      Add(&text, "put back " + Plural(changed, "value"));
    else
      Add(&text, "nothing to put back: every value already holds its state of " + Utf8(r.Source));
    for (const KeyOutcome& k : r.Keys) {
      const std::string path = EditorPath(k.Where, r.TwoViews);
      if (k.What == KeyOutcome::Removed) Add(&text, "removed " + path);
      if (k.What == KeyOutcome::Kept) Add(&text, "kept " + path + ": " + k.Why);
      if (k.What == KeyOutcome::Failed) Add(&text, "cannot remove " + path + ": " + SystemMessage(static_cast<DWORD>(k.Error)));
    }
    // Only what was read back is reported as set.
    if (r.Boot && r.Boot->Changes() && r.Boot->Matched())
      Add(&text, "boot-menu timeout set to " + Seconds(r.Boot->After));
    NotHeldLines(r, &text);
  } else {
    for (const ItemOutcome& item : r.Items) {
      Add(&text, ItemRow(item.Id, nullptr, item.Status ? StatusText(*item.Status) : "", item.Title));
      for (const UserStatus& u : item.Users)
        Add(&text, "      " + u.Label + ": " + (u.Status ? StatusText(*u.Status) : "not reached"));
    }
  }
  for (const UserReach& u : r.Users)
    if (!u.Reached()) Add(&text, "not reached: " + UserProblem(u));
  for (const ValueOutcome& v : r.Values)
    if (!v.Matched()) Add(&text, Missed(v, r.TwoViews));
  if (r.Boot && !r.Boot->Matched()) Add(&text, MissedBoot(*r.Boot));
  LeftAloneLines(r, &text);
  return text;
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
