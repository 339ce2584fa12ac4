#include "WayBack.h"

#include <windows.h>

#include <unordered_map>

#include "RegAccess.h"
#include "Text.h"

namespace qordex {
namespace {

bool CannotRead(Failure* error, const std::string& what, LONG code) {
  return Fail(error, Failure::System, "cannot read " + what + ": " + SystemMessage(static_cast<DWORD>(code)),
              static_cast<DWORD>(code));
}

// A plan being built, each value once in the order first planned. Plan adds a planned value,
// or replaces the plan of one already there in its place: a later write decides.
class Planner {
 public:
  explicit Planner(std::vector<ValueOutcome>* plan) : plan_(plan) { plan_->clear(); }
  void Plan(const ValueOutcome& v) {
    const auto placed = at_.emplace(PlaceIndexKey(v.Where, v.Name), plan_->size());
    if (placed.second)
      plan_->push_back(v);
    else
      (*plan_)[placed.first->second] = v;
  }

 private:
  std::vector<ValueOutcome>* plan_;
  std::unordered_map<std::string, size_t> at_;  // each value's place in the plan, by PlaceIndexKey
};

bool ReadBefore(ValueOutcome* v, bool twoViews, Failure* error) {
  LONG code = ERROR_SUCCESS;
  v->Before = ReadValue(v->Where, v->Name, &code);
  if (code == ERROR_SUCCESS) return true;
  return CannotRead(error, (v->Item.empty() ? "" : v->Item + " ") + ValueText(v->Where, v->Name, twoViews), code);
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

}  // namespace

bool PlanValues(const std::vector<const ToolItem*>& items, bool optimize, const tarnik::TSystemFacts& facts,
                std::vector<ValueOutcome>* plan, Failure* error, const std::vector<std::string>* users) {
  Planner planner(plan);
  for (const ToolItem* item : items) {
    // A per-user item of an all-users run: once in each user's hive.
    std::vector<std::string> hives = {""};
    if (users && PerUser(*item)) hives = *users;
    for (const std::string& user : hives)
      for (const PlannedState& p : PlannedStates(*item, optimize, facts)) {
        ValueOutcome v;
        v.Item = ItemId(*item);
        v.Where = user.empty() ? p.What.Where : InUserHive(user, p.What.Where);
        v.Name = p.What.Name;
        v.Planned = p.After;
        if (!ReadBefore(&v, TwoViews(facts), error)) return false;
        planner.Plan(v);
      }
  }
  return true;
}

bool PlanRollback(const Backup& backup, const KeySet& keys, std::vector<ValueOutcome>* plan, Failure* error) {
  Planner planner(plan);
  auto add = [&](const Place& where, const std::string& name, const ValueState& state) {
    ValueOutcome v;
    v.Item = ItemOfValue(where, name);
    v.Where = where;
    v.Name = name;
    v.Planned = UnderRemovedKey(backup, where) ? ValueState::Absent() : state;
    if (!ReadBefore(&v, keys.TwoViews, error)) return false;
    planner.Plan(v);
    return true;
  };
  for (const BackupValue& v : backup.Values)
    if (!add(v.Where, v.Name, v.Prior)) return false;
  for (const Place& removed : backup.RemovedKeys) {
    // A key removed from a user's hive takes the current user's catalogue keys there with it.
    std::string user;
    Place currentUser;
    const bool inUser = SplitUserPlace(removed, &user, &currentUser);
    for (const KeySet::Key& key : keys.Keys) {
      if (inUser && key.Where.Root != HKEY_CURRENT_USER) continue;
      const Place where = inUser ? InUserHive(user, key.Where) : key.Where;
      if (AtOrBelow(where, removed))
        for (const std::string& name : key.Names)
          if (!add(where, name, ValueState::Absent())) return false;
    }
  }
  return true;
}

bool BackupOfPlan(const std::vector<ValueOutcome>& plan, std::optional<int32_t> bootTimeout, bool twoViews,
                  Backup* backup, Failure* error) {
  Backup b;
  b.BootTimeout = bootTimeout;
  for (const ValueOutcome& v : plan) {
    LONG code = ERROR_SUCCESS;
    if (!UnderRemovedKey(b, v.Where) && !KeyExists(v.Where, &code)) {
      Place missing;
      if (!FirstMissing(v.Where, &missing, &code)) return CannotRead(error, EditorPath(v.Where, twoViews), code);
      b.RemovedKeys.push_back(missing);
    }
    if (code != ERROR_SUCCESS) return CannotRead(error, EditorPath(v.Where, twoViews), code);
    b.Values.push_back({v.Where, v.Name, UnderRemovedKey(b, v.Where) ? ValueState::Absent() : v.Before});
  }
  *backup = b;
  return true;
}

std::vector<KeyOutcome> PutBack(const Backup& backup, bool twoViews, std::vector<ValueOutcome>* plan) {
  // A value that does not take shows in the read back; the writes go on regardless.
  for (ValueOutcome& v : *plan) v.WriteError = WriteValue(v.Where, v.Name, v.Planned);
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

void ReadBack(std::vector<ValueOutcome>* plan) {
  for (ValueOutcome& v : *plan) {
    v.ReadError = ERROR_SUCCESS;
    v.After = ReadValue(v.Where, v.Name, &v.ReadError);
    v.ReadBack = true;
  }
}

}  // namespace qordex
