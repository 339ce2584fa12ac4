#include "WayBack.h"

#include <windows.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "RegAccess.h"
#include "Text.h"

namespace qordex {
namespace {

bool Left(const std::vector<UserLeft>& left, const std::string& user) {
  for (const UserLeft& u : left)
    if (SameText(u.User, user)) return true;
  return false;
}

bool CannotRead(Failure* error, const std::string& what, LONG code) {
  return Fail(error, Failure::System, "cannot read " + what + ": " + SystemMessage(static_cast<DWORD>(code)),
              static_cast<DWORD>(code));
}

// A plan being built, each setting once in the order first planned. Plan adds a planned
// setting, or replaces the plan of one already there in its place: a later write decides.
class Planner {
 public:
  explicit Planner(std::vector<ValueOutcome>* plan) : plan_(plan) { plan_->clear(); }
  void Plan(const ValueOutcome& v) {
    const std::string at = v.Kind == SettingKind::RegistryValue ? PlaceIndexKey(v.Where, v.Name) : "";
    const auto placed = at_.emplace(at, plan_->size());
    if (placed.second)
      plan_->push_back(v);
    else
      (*plan_)[placed.first->second] = v;
  }

 private:
  std::vector<ValueOutcome>* plan_;
  std::unordered_map<std::string, size_t> at_;  // each value's place in the plan, by PlaceIndexKey ("": the timeout)
};

// Reads the value's state now. False with why (and the system's code) when it cannot be read,
// or holds more than a backup keeps.
bool ReadBefore(ValueOutcome* v, bool twoViews, std::string* why, LONG* code) {
  *code = ERROR_SUCCESS;
  v->Before = ReadValue(v->Where, v->Name, code);
  const std::string what = (v->Item.empty() ? "" : v->Item + " ") + ValueText(v->Where, v->Name, twoViews);
  if (*code != ERROR_SUCCESS) {
    *why = "cannot read " + what + ": " + SystemMessage(static_cast<DWORD>(*code));
    return false;
  }
  if (v->Before.Exists && v->Before.Data.size() > kMaxValueBytes) {
    *why = what + " holds " + Count(v->Before.Data.size(), "byte", "bytes") + ", more than the " +
           std::to_string(kMaxValueBytes) + " a backup keeps of one value";
    return false;
  }
  return true;
}

// Reads the value's state now into v. A machine value that cannot be read fails the plan; a
// user's adds the user to left (once), and the plan goes on.
bool ReadOrLeave(ValueOutcome* v, bool twoViews, std::vector<UserLeft>* left, Failure* error) {
  std::string why;
  LONG code = ERROR_SUCCESS;
  if (ReadBefore(v, twoViews, &why, &code)) return true;
  std::string user;
  Place currentUser;
  if (!left || !SplitUserPlace(v->Where, &user, &currentUser))
    return Fail(error, code == ERROR_SUCCESS ? Failure::BadInput : Failure::System, why, static_cast<DWORD>(code));
  if (!Left(*left, user)) left->push_back({user, why});
  return true;
}

// The plan without the values of users left alone.
void LeaveOut(std::vector<ValueOutcome>* plan, const std::vector<UserLeft>* left) {
  if (!left || left->empty()) return;
  std::vector<ValueOutcome> kept;
  for (ValueOutcome& v : *plan) {
    std::string user;
    Place currentUser;
    if (!SplitUserPlace(v.Where, &user, &currentUser) || !Left(*left, user)) kept.push_back(std::move(v));
  }
  plan->swap(kept);
}

// The shallowest missing key on the way to a missing key, at least kMinRemovalDepth levels
// deep: removing it takes away everything a write there created.
bool FirstMissing(const Place& where, Place* missing, LONG* code) {
  size_t at = 0;
  // Below HKEY_USERS the user's hive is the root, one level down.
  const int minDepth = kMinRemovalDepth + (where.Root == HKEY_USERS ? 1 : 0);
  for (int depth = 1; depth < KeyDepth(where.Key); ++depth) {
    at = where.Key.find('\\', at + 1);
    if (depth < minDepth) continue;
    const Place ancestor{where.Root, where.Key.substr(0, at), where.View64};
    if (!KeyExists(ancestor, code)) {
      *missing = ancestor;
      return true;
    }
    if (*code != ERROR_SUCCESS) return false;
  }
  *missing = where;
  return true;
}

// Every catalogue value at or below a key a backup lists as absent. A key of a user's hive
// holds the current user's catalogue keys there.
std::vector<Target> CatalogueValuesBelow(const Place& removed, const KeySet& keys) {
  std::string user;
  Place currentUser;
  const bool inUser = SplitUserPlace(removed, &user, &currentUser);
  std::vector<Target> values;
  for (const KeySet::Key& key : keys.Keys) {
    if (inUser && key.Where.Root != HKEY_CURRENT_USER) continue;
    const Place where = inUser ? InUserHive(user, key.Where) : key.Where;
    if (AtOrBelow(where, removed))
      for (const std::string& name : key.Names) values.push_back({where, name});
  }
  return values;
}

}  // namespace

bool PlanValues(const std::vector<const ToolItem*>& items, bool optimize, const tarnik::TSystemFacts& facts,
                const std::vector<std::string>& users, const TimeoutAccess& timeout, std::vector<ValueOutcome>* plan,
                std::vector<UserLeft>* left, Failure* error) {
  Planner planner(plan);
  for (const ToolItem* item : items) {
    if (ReachesBootStore(*item)) {
      // Apply asks the library whether the machine boots more than one system; restore does not.
      const int32_t now = timeout.Read();
      planner.Plan(TimeoutOutcome(ItemId(*item), now, tarnik::PlanBootTimeout(optimize, optimize && timeout.MultipleOS(), now)));
      continue;
    }
    // A per-user item: once in each user's hive; a machine-wide one once.
    const std::vector<std::string> hives = PerUser(*item) ? users : std::vector<std::string>{""};
    for (const std::string& user : hives)
      for (const PlannedState& p : PlannedStates(*item, optimize, facts)) {
        if (!user.empty() && left && Left(*left, user)) break;
        ValueOutcome v;
        v.Item = ItemId(*item);
        v.Where = user.empty() ? p.What.Where : InUserHive(user, p.What.Where);
        v.Name = p.What.Name;
        v.Planned = p.After;
        if (!ReadOrLeave(&v, TwoViews(facts), left, error)) return false;
        planner.Plan(v);
      }
  }
  LeaveOut(plan, left);
  return true;
}

bool PlanRollback(const Backup& backup, const KeySet& keys, const TimeoutAccess& timeout, std::vector<ValueOutcome>* plan,
                  std::vector<UserLeft>* left, Failure* error) {
  Planner planner(plan);
  const RemovedKeyIndex removed(backup.RemovedKeys);
  auto add = [&](const Place& where, const std::string& name, const ValueState& state) {
    ValueOutcome v;
    v.Item = ItemOfValue(where, name);
    v.Where = where;
    v.Name = name;
    v.Planned = removed.Covers(where) ? ValueState::Absent() : state;
    if (!ReadOrLeave(&v, keys.TwoViews, left, error)) return false;
    planner.Plan(v);
    return true;
  };
  for (const BackupValue& v : backup.Values)
    if (!add(v.Where, v.Name, v.Prior)) return false;
  for (const Place& removed : backup.RemovedKeys)
    for (const Target& t : CatalogueValuesBelow(removed, keys))
      if (!add(t.Where, t.Name, ValueState::Absent())) return false;
  if (backup.BootTimeout) planner.Plan(TimeoutOutcome(BootItemId(), timeout.Read(), backup.BootTimeout));
  LeaveOut(plan, left);
  return true;
}

bool BackupOfPlan(const std::vector<ValueOutcome>& plan, bool twoViews, Backup* backup, Failure* error) {
  Backup b;
  RemovedKeyIndex removed;
  for (const ValueOutcome& v : plan) {
    if (v.Kind == SettingKind::BootTimeout) {
      b.BootTimeout = SecondsOf(v.Before);
      continue;
    }
    LONG code = ERROR_SUCCESS;
    if (!removed.Covers(v.Where) && !KeyExists(v.Where, &code)) {
      Place missing;
      if (!FirstMissing(v.Where, &missing, &code)) return CannotRead(error, EditorPath(v.Where, twoViews), code);
      b.RemovedKeys.push_back(missing);
      removed.Add(missing);
    }
    if (code != ERROR_SUCCESS) return CannotRead(error, EditorPath(v.Where, twoViews), code);
    b.Values.push_back({v.Where, v.Name, removed.Covers(v.Where) ? ValueState::Absent() : v.Before});
  }
  *backup = b;
  return true;
}

std::vector<KeyOutcome> PutBack(const Backup& backup, bool twoViews, const TimeoutAccess& timeout,
                                std::vector<ValueOutcome>* plan) {
  // A setting that does not take shows in the read back; the writes go on regardless.
  for (ValueOutcome& v : *plan) {
    if (v.Kind == SettingKind::RegistryValue)
      v.WriteError = WriteValue(v.Where, v.Name, v.Planned);
    else if (v.Changes())
      timeout.Write(SecondsOf(v.Planned));
  }
  std::vector<KeyOutcome> keys;
  for (const Place& removed : backup.RemovedKeys) {
    KeyOutcome k;
    k.Where = removed;
    if (!KeyExists(removed)) {
      k.What = KeyOutcome::Absent;
    } else if (!(k.Why = WhyKept(removed, EditorPath(removed, twoViews))).empty()) {
      k.What = KeyOutcome::Kept;  // only a key that holds nothing but what the tool wrote goes
    } else {
      k.Error = DeleteTree(removed);
      k.What = k.Error == ERROR_SUCCESS ? KeyOutcome::Removed : KeyOutcome::Failed;
    }
    keys.push_back(k);
  }
  return keys;
}

Backup BackupOfItems(const Backup& backup, const std::vector<std::string>& items, const KeySet& keys) {
  auto selected = [&](const Place& where, const std::string& name) {
    return std::find(items.begin(), items.end(), ItemOfValue(where, name)) != items.end();
  };
  Backup part;
  part.Notes = backup.Notes;
  if (std::find(items.begin(), items.end(), BootItemId()) != items.end()) part.BootTimeout = backup.BootTimeout;
  // The items' values; below a key that was absent they were absent, whether or not the key goes.
  const RemovedKeyIndex absent(backup.RemovedKeys);
  std::unordered_set<std::string> held;  // the values of part, by PlaceIndexKey
  for (const BackupValue& v : backup.Values)
    if (selected(v.Where, v.Name)) {
      part.Values.push_back({v.Where, v.Name, absent.Covers(v.Where) ? ValueState::Absent() : v.Prior});
      held.insert(PlaceIndexKey(v.Where, v.Name));
    }
  for (const Place& removed : backup.RemovedKeys) {
    const std::vector<Target> below = CatalogueValuesBelow(removed, keys);
    if (!below.empty() &&
        std::all_of(below.begin(), below.end(), [&](const Target& t) { return selected(t.Where, t.Name); })) {
      part.RemovedKeys.push_back(removed);
      continue;
    }
    // The key keeps other items' values: it stays, and the items' values below it go.
    for (const Target& t : below)
      if (selected(t.Where, t.Name) && held.insert(PlaceIndexKey(t.Where, t.Name)).second)
        part.Values.push_back({t.Where, t.Name, ValueState::Absent()});
  }
  return part;
}

std::vector<std::string> ItemsHeld(const Backup& backup, const KeySet& keys) {
  std::vector<std::string> held;
  for (const BackupValue& v : backup.Values) held.push_back(ItemOfValue(v.Where, v.Name));
  for (const Place& removed : backup.RemovedKeys)
    for (const Target& t : CatalogueValuesBelow(removed, keys)) held.push_back(ItemOfValue(t.Where, t.Name));
  if (backup.BootTimeout) held.push_back(BootItemId());
  // Each once, in the list's order.
  std::vector<std::string> items;
  for (const ToolItem& item : ToolItems())
    if (std::find(held.begin(), held.end(), ItemId(item)) != held.end()) items.push_back(ItemId(item));
  return items;
}

void ReadBack(const TimeoutAccess& timeout, std::vector<ValueOutcome>* plan) {
  for (ValueOutcome& v : *plan) {
    v.ReadError = ERROR_SUCCESS;
    v.After = v.Kind == SettingKind::RegistryValue ? ReadValue(v.Where, v.Name, &v.ReadError) : SecondsState(timeout.Read());
    v.ReadBack = true;
  }
}

}  // namespace qordex
