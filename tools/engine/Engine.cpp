#include "Engine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <thread>

#include "Library.h"
#include "ProcessUser.h"
#include "RegAccess.h"
#include "RegFormat.h"
#include "Store.h"
#include "Text.h"
#include "UQordexOpti.h"
#include "WayBack.h"

namespace qordex {

using tarnik::TSystemFacts;

std::string Failure::Text() const {
  return Message + (NothingWritten ? "; no setting was changed and no backup written" : "") + (Repair.empty() ? "" : "; to repair, " + Repair) +
         Advice;
}

bool Fail(Failure* failure, Failure::Kind what, const std::string& message, DWORD code) {
  *failure = Failure();
  failure->What = what;
  failure->Message = message;
  failure->Code = code;
  return false;
}

struct Engine::Parts {
  Library Dll;
  // The library's optimizer, linked in: the OS record, the memory probe, and the boot-menu
  // timeout's reads and rollback's write of it.
  std::unique_ptr<tarnik::TQordexOpti> Opti;
  TSystemFacts Facts;
  bool TwoViews = false;
  // The account the process runs as: its per-user values are named in its hive
  // (HKEY_USERS\SID), as every other user's are.
  std::string OwnSid;
  // An all-users run: the store's lock, taken before its users are found and held until the
  // hive files it loaded are unloaded (declared first, so it is let go of last), its users,
  // and those hives.
  StoreLock UsersLock;
  bool HoldsLock = false;
  bool AllUsers = false;
  std::vector<UserReach> Users;
  std::vector<MountedHive> Hives;
  std::vector<SkippedProfile> Skipped;

  // Under the store's lock: lets go of hives an interrupted run left, finds every user
  // (Users.h's PlanUsers) and loads the hive files of those not logged on.
  bool ReachUsers(Failure* error);
  // The users whose hives a per-user value is planned in: every user reached in an all-users
  // run, else the running account.
  std::vector<std::string> PlannedUsers() const;
  // Marks in users each user a plan left alone (a user not listed yet is added).
  void LeaveUsers(const std::vector<UserLeft>& left, std::vector<UserReach>* users) const;
  // The boot-menu timeout as the library reads and writes it, for the way back.
  TimeoutAccess Timeout() const;
  // The keys under HKEY_USERS of the users reached.
  std::vector<std::string> ReachedKeys() const;
  // True for an item treated once per user in this run.
  bool EachUser(const ToolItem& item) const { return AllUsers && PerUser(item); }

  // The store made, checked and locked, and the hives an interrupted run left unloaded: under
  // the lock no run has hives loaded, so any under the tool's names were left behind.
  static bool LockStore(StoreLock* lock, Failure* error, const LockWait& wait = {});
  // The record of originals, checked and read (an empty record when there is none yet).
  bool ReadRecord(Backup* record, Failure* error) const;
  // The change's half before the plan: the store made, checked and locked, the record read
  // (act); or, for a plan, what a plan must read (the record of a rollback to the originals).
  bool OpenStore(const ChangeRequest& request, bool act, const LockWait& wait, StoreLock* lock, Backup* record,
                 Failure* error) const;
  // The plan of an optimize or restore, and the run's backup of the values' content now.
  bool PlanSet(const ChangeRequest& request, ChangeResult* result, Failure* error) const;
  // The plan of a rollback: the backup to put back, the values it writes.
  bool PlanRollback(const ChangeRequest& request, const Backup& record, Backup* backup, ChangeResult* result,
                    Failure* error) const;
  // The run's backup, written, and the record of originals brought up to date.
  bool BackUp(const ChangeRequest& request, ChangeResult* result, Backup* record, Failure* error) const;
  // Names in a restore's plan this PC's own values, from the plan of putting the same items back
  // as the record of originals holds them (nothing where there is no record yet, or it cannot
  // be read: the change itself then says why).
  void NameOwnValues(const ChangeRequest& request, ChangeResult* result) const;
  // The plan, then (act) the change and the read back: the flow of every change.
  bool Run(const ChangeRequest& request, bool act, const ChangeTerms& terms, ChangeResult* result, Failure* error);
  // The library's check of the item, through the process's HKEY_CURRENT_USER as it is now;
  // drifted where it answers optimized but the values apply writes are not all in place
  // (drift, if given, gets those values as read for this answer).
  ItemStatus Check(const ToolItem& item, std::vector<ValueView>* drift = nullptr) const;
  // The values of the item apply would still change, read as the process reaches them now.
  std::vector<ValueView> DriftOf(const ToolItem& item) const;
  // Each target read now, with what apply and restore write there (a value in a user's hive
  // as the current user's is planned).
  std::vector<ValueView> ViewsOf(const ToolItem& item, const std::vector<Target>& targets) const;
  // Names the value at t: what, path and view.
  void Name(ValueView* v, const Target& t) const;
  // Every item's status; per-user items of an all-users run once per user, after the others.
  // alongside: further work (the boot store's walks) spread over the threads with the
  // machine-wide checks.
  std::vector<Engine::ItemState> StatesOf(const std::vector<const ToolItem*>& items, int threads,
                                          const std::function<void(size_t, ItemStatus)>& done,
                                          const std::vector<std::function<void()>>& alongside = {}) const;
};

namespace {

// The boot store's walks make COM create a window on each thread, and the first window of a
// process connects it to the desktop (under Wine: starts the desktop's process). Threads that
// meet that at the same time can stop each other under Wine, so before walks run side by side
// it is done here, once, on the calling thread. Runs without walks on several threads never
// connect: a desktop started by the tool would hold the handles it inherited.
void ConnectDesktop() { GetDesktopWindow(); }

// Runs work(0) .. work(count - 1) on up to threads threads, the calling thread one of them.
void Spread(size_t count, int threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t n; (n = next++) < count;) work(n);
  };
  const size_t used = std::min(count, static_cast<size_t>(threads > 1 ? threads : 1));
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < used; ++t) helpers.emplace_back(worker);
  worker();
  for (std::thread& t : helpers) t.join();
}

// The items' indexes with the boot-menu item, whose check walks the boot store (the longest
// check), first: it does not end the run alone.
std::vector<size_t> LongestFirst(const std::vector<const ToolItem*>& items) {
  std::vector<size_t> order;
  for (size_t i = 0; i < items.size(); ++i)
    if (ReachesBootStore(*items[i])) order.push_back(i);
  for (size_t i = 0; i < items.size(); ++i)
    if (!ReachesBootStore(*items[i])) order.push_back(i);
  return order;
}

bool Optimizes(const ChangeRequest& r) { return r.What == ChangeRequest::Optimize; }
bool Sets(const ChangeRequest& r) { return r.What == ChangeRequest::Optimize || r.What == ChangeRequest::Restore; }

std::wstring Now() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char when[64];
  std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return Wide(when);
}

// Takes out of a backup every value and absent key in a user's hive that is not loaded now:
// HKEY_USERS holds only loaded hives, so a write there would reach no user. Each such user is
// added to users once, not reached.
void LeaveUnloadedUsers(Backup* backup, std::vector<UserReach>* users) {
  // Each user is looked up once, however many values the backup names of it.
  std::map<std::string, bool> known;
  auto loaded = [&](const Place& where) {
    std::string user;
    Place currentUser;
    if (!SplitUserPlace(where, &user, &currentUser)) return true;
    const std::string folded = PlaceIndexKey({HKEY_USERS, user, false}, "");
    const auto found = known.find(folded);
    if (found != known.end()) return found->second;
    const bool there = KeyExists({HKEY_USERS, user, false});
    known[folded] = there;
    if (there) return true;
    bool named = false;
    for (const UserReach& u : *users) named |= SameText(u.Hive.Sid, user);
    if (!named) users->push_back({{user, user, "", HiveSource::Missing}, ERROR_FILE_NOT_FOUND, ""});
    return false;
  };
  std::vector<BackupValue> values;
  for (const BackupValue& v : backup->Values)
    if (loaded(v.Where)) values.push_back(v);
  backup->Values = values;
  std::vector<Place> removed;
  for (const Place& k : backup->RemovedKeys)
    if (loaded(k)) removed.push_back(k);
  backup->RemovedKeys = removed;
}

// The user named user in users, added (reached, with its SID as its label) when not listed yet.
UserReach& UserIn(std::vector<UserReach>* users, const std::string& user, const std::string& label) {
  for (UserReach& u : *users)
    if (SameText(u.Hive.Sid, user)) return u;
  users->push_back({{user, label, "", HiveSource::Loaded}, ERROR_SUCCESS, ""});
  return users->back();
}

// The values and absent keys a backup names under HKEY_CURRENT_USER, which releases before
// this one wrote (this one names every user's values in that user's hive): in a backup file
// a person puts back they are the running account's, as the registry editor takes them
// (ownSid: that account); in the record of originals, or for every user at once, whose
// account they were is not known, and they are left alone and named in leftAlone.
void LeaveUnownedValues(Backup* backup, const std::string& ownSid, std::vector<std::string>* leftAlone, bool twoViews) {
  auto own = [&](Place* where, const std::string& shown) {
    if (where->Root != HKEY_CURRENT_USER) return true;
    if (ownSid.empty()) {
      leftAlone->push_back(shown);
      return false;
    }
    *where = InUserHive(ownSid, *where);
    return true;
  };
  std::vector<BackupValue> values;
  for (BackupValue v : backup->Values)
    if (own(&v.Where, ValueText(v.Where, v.Name, twoViews))) values.push_back(v);
  backup->Values = values;
  std::vector<Place> removed;
  for (Place k : backup->RemovedKeys)
    if (own(&k, EditorPath(k, twoViews) + " (absent before)")) removed.push_back(k);
  backup->RemovedKeys = removed;
}

// Each user whose values did not all read back as the rollback planned is not reached: named
// with the count, so that a rollback never reports a user's values back that are not.
void MissedValuesOfUsers(ChangeResult* result) {
  std::vector<std::pair<std::string, size_t>> missed;  // each user once, in the order met
  for (const ValueOutcome& v : result->Values) {
    std::string user;
    Place currentUser;
    if (v.Matched() || !SplitUserPlace(v.Where, &user, &currentUser)) continue;
    auto at = std::find_if(missed.begin(), missed.end(), [&](const auto& m) { return SameText(m.first, user); });
    if (at == missed.end()) missed.emplace_back(user, 1);
    else ++at->second;
  }
  for (const auto& [user, count] : missed) {
    UserReach& u = UserIn(&result->Users, user, user);
    if (u.Reached()) u.Why = Count(count, "value", "values") + " of its own did not come back";
  }
}

// What the change under way has written so far (WrittenByTheChange).
WrittenSoFar gWritten;

// Empties the lock's mark when the change returns, however it ends; a change cut short (its
// process ended, or an exception thrown through it) leaves the mark for the next run to find.
class MarkedRun {
 public:
  explicit MarkedRun(StoreLock* lock) : lock_(lock) {}
  ~MarkedRun() {
    if (!std::uncaught_exceptions()) lock_->Unmark();
  }
  MarkedRun(const MarkedRun&) = delete;
  MarkedRun& operator=(const MarkedRun&) = delete;

 private:
  StoreLock* lock_;
};

// --backup FILE may never be one of the store's own entries (its folders, its lock, the record
// of originals) nor carry the name of an unfinished write, and replaces a file only with --force.
bool CheckBackupTarget(const ChangeRequest& request, Failure* error) {
  const std::wstring& file = request.BackupFile;
  if (file.empty()) return true;
  const std::wstring full = FullPath(file);
  const std::string problem = BackupTargetProblem(StoreEntryOf(file), Utf8(full.empty() ? file : full));
  if (!problem.empty()) return Fail(error, Failure::BadInput, "--backup " + Utf8(file) + " " + problem);
  if (PathExists(file) && !request.Force) {
    Fail(error, Failure::BadInput, "--backup " + Utf8(file) + " exists");
    error->Advice = " (--force replaces it)";
    return false;
  }
  return true;
}

// Writes the run's backup to --backup FILE or to a new per-run file of the store.
bool WriteRunBackup(const ChangeRequest& request, const std::string& bytes, std::wstring* path, Failure* error) {
  if (!request.BackupFile.empty()) {
    *path = request.BackupFile;
    return WriteWholeFile(*path, bytes, request.Force, error);
  }
  if (!PrepareStoreFolder(BackupsFolder(), error)) return false;
  SYSTEMTIME now;
  GetLocalTime(&now);
  for (int n = 1; n < 1000; ++n) {
    *path = WideFromAnsi(BackupsFolder() + PerRunName(now, n));
    if (PathExists(*path)) continue;
    if (WriteWholeFile(*path, bytes, false, error)) return true;
    if (!PathExists(*path)) return false;  // another failure than a name taken meanwhile
  }
  return Fail(error, Failure::System, "no free backup name in " + BackupsFolder());
}

}  // namespace

bool Engine::Parts::ReadRecord(Backup* record, Failure* error) const {
  if (PathExists(BackupsFolder()) && !CheckStorePath(BackupsFolder(), error)) return false;
  const std::string originals = OriginalsPath();
  if (!PathExists(originals)) {
    *record = Backup();
    record->Notes.push_back(L"qordex: each value's state before the tool first changed it");
    return true;
  }
  std::string bytes, why;
  if (!ReadCheckedFile(originals, true, &bytes, error)) {
    if (error->What != Failure::BadInput) return false;  // refused, or a read that failed
    why = error->Message;
  } else if (ParseBackup(bytes, CatalogueKeys(TwoViews), record, &why)) {
    return true;
  }
  Fail(error, Failure::BadInput, "the record of originals " + originals + " is not usable: " + why);
  error->Advice = "; move the file aside to start a new record";
  return false;
}

bool Engine::Parts::LockStore(StoreLock* lock, Failure* error, const LockWait& wait) {
  if (!PrepareStoreFolder(StoreFolder(), error) || !lock->Acquire(error, wait)) return false;
  UnloadLeftoverHives();
  return true;
}

bool Engine::Parts::OpenStore(const ChangeRequest& request, bool act, const LockWait& wait, StoreLock* lock,
                              Backup* record, Failure* error) const {
  if (act) {
    if (!HoldsLock && !LockStore(lock, error, wait)) return false;
    return ReadRecord(record, error);
  }
  // Only read: the record is replaced in one step, so no lock is needed to read it whole.
  if (request.What == ChangeRequest::RollbackOriginal && PathExists(StoreFolder()))
    return CheckStorePath(StoreFolder(), error) && ReadRecord(record, error);
  return true;
}

bool Engine::Parts::PlanSet(const ChangeRequest& request, ChangeResult* result, Failure* error) const {
  const bool optimize = Optimizes(request);
  result->Command = optimize ? "apply" : "restore";
  for (const ToolItem* item : request.Items) result->Items.push_back({ItemId(*item), item->Title, std::nullopt, {}});
  std::vector<UserLeft> left;
  if (!PlanValues(request.Items, optimize, Facts, PlannedUsers(), Timeout(), &result->Values, AllUsers ? &left : nullptr,
                  error))
    return false;
  LeaveUsers(left, &result->Users);
  return true;
}

TimeoutAccess Engine::Parts::Timeout() const {
  return {[this] { return Opti->GetBootTimeout(); }, [this](int32_t seconds) { Opti->SetBootTimeout(seconds); },
          [this] { return Dll.IsMutliOS() != 0; }};
}

std::vector<std::string> Engine::Parts::PlannedUsers() const {
  if (AllUsers) return ReachedKeys();
  return OwnSid.empty() ? std::vector<std::string>{} : std::vector<std::string>{OwnSid};
}

void Engine::Parts::LeaveUsers(const std::vector<UserLeft>& left, std::vector<UserReach>* users) const {
  for (const UserLeft& l : left)
    UserIn(users, l.User, SameText(l.User, OwnSid) ? l.User + " (the account running)" : l.User).Why =
        l.Why + "; its values were left alone";
}

bool Engine::Parts::PlanRollback(const ChangeRequest& request, const Backup& record, Backup* backup,
                                 ChangeResult* result, Failure* error) const {
  const KeySet keys = CatalogueKeys(TwoViews);
  result->Command = "rollback";
  if (request.What == ChangeRequest::RollbackOriginal) {
    result->Source = WideFromAnsi(OriginalsPath());
    result->Original = true;
    if (!PathExists(result->Source))
      return Fail(error, Failure::BadInput, "no record of originals yet (" + Utf8(result->Source) + ")");
    *backup = record;
  } else {
    const std::wstring& path = request.File;
    result->Source = path;
    // A backup of the store, reached by any path, is checked like the record; one elsewhere
    // is the user's own.
    std::string bytes, why;
    if (!ReadCheckedFile(path, false, &bytes, error)) return false;
    if (!ParseBackup(bytes, keys, backup, &why))
      return Fail(error, Failure::BadInput, "refused " + Utf8(path) + ": " + why);
  }
  if (!request.Items.empty()) {
    // Only the items asked for; those the backup holds nothing of are named, not put back.
    std::vector<std::string> ids;
    for (const ToolItem* item : request.Items) ids.push_back(ItemId(*item));
    *backup = BackupOfItems(*backup, ids, keys);
    const std::vector<std::string> held = ItemsHeld(*backup, keys);
    for (const std::string& id : ids)
      if (std::find(held.begin(), held.end(), id) == held.end()) result->NotHeld.push_back(id);
  }
  LeaveUnownedValues(backup, request.What == ChangeRequest::RollbackOriginal || AllUsers ? "" : OwnSid,
                     &result->LeftAlone, TwoViews);
  LeaveUnloadedUsers(backup, &result->Users);
  std::vector<UserLeft> left;
  if (!qordex::PlanRollback(*backup, keys, Timeout(), &result->Values, AllUsers ? &left : nullptr, error)) return false;
  LeaveUsers(left, &result->Users);
  for (const ValueOutcome& v : result->Values) {
    bool seen = false;
    for (const ItemOutcome& item : result->Items) seen |= item.Id == v.Item;
    for (const ToolItem& item : ToolItems())
      if (!seen && !v.Item.empty() && ItemId(item) == v.Item) result->Items.push_back({v.Item, item.Title, std::nullopt, {}});
  }
  return true;
}

void Engine::Parts::NameOwnValues(const ChangeRequest& request, ChangeResult* result) const {
  ChangeRequest back = request;
  back.What = ChangeRequest::RollbackOriginal;
  Backup record, backup;
  ChangeResult originals;
  Failure ignored;
  // The store is checked as a rollback's plan checks it: a record it cannot trust names nothing.
  if (!PathExists(OriginalsPath()) || !CheckStorePath(StoreFolder(), &ignored) || !ReadRecord(&record, &ignored) ||
      !PlanRollback(back, record, &backup, &originals, &ignored))
    return;
  qordex::NameOwnValues(originals, result);
}

bool Engine::Parts::BackUp(const ChangeRequest& request, ChangeResult* result, Backup* record, Failure* error) const {
  Backup run;
  if (!BackupOfPlan(result->Values, TwoViews, &run, error)) return false;
  run.Notes.push_back(request.Note + L", " + Now() + L": the state before this run");
  run.Notes.push_back(AllUsers ? L"put back with: qordex rollback --all-users FILE, or reg import FILE with each "
                                 L"user's hive loaded"
                               : L"put back with: qordex rollback FILE, or reg import FILE");
  if (result->ChangesAnything() && !request.NoBackup &&
      !WriteRunBackup(request, FormatBackup(run, TwoViews), &result->BackupFile, error))
    return false;
  const std::string before = FormatBackup(*record, TwoViews);
  MergeOriginals(record, run);
  const std::string after = FormatBackup(*record, TwoViews);
  if (after != before || !PathExists(OriginalsPath())) {
    // The record is kept whole or not at all: one that could not be read back is never written.
    if (after.size() > kMaxBackupBytes) {
      Fail(error, Failure::System,
           "the record of originals would grow to " + Count(after.size(), "byte", "bytes") + ", more than the " +
               std::to_string(kMaxBackupBytes >> 20) + " MB it may hold");
      error->NothingWritten = result->BackupFile.empty();
      return false;
    }
    if (!WriteWholeFile(OriginalsPath(), after, true, error)) {
      // The run's backup may be written by now; the registry is not.
      error->NothingWritten = result->BackupFile.empty();
      return false;
    }
    result->RecordChanged = true;
  }
  return true;
}

bool Engine::Parts::Run(const ChangeRequest& request, bool act, const ChangeTerms& terms, ChangeResult* result,
                        Failure* error) {
  *result = ChangeResult();
  result->WhatIf = !act;
  result->TwoViews = TwoViews;
  result->AllUsers = AllUsers;
  result->Users = Users;
  result->Skipped = Skipped;
  if (Sets(request) && !CheckBackupTarget(request, error)) return false;
  // Everything is read and checked, under the lock (another run may be changing the same
  // values), before the first write.
  StoreLock lock;
  Backup record, backup;
  if (!OpenStore(request, act, terms.Wait, &lock, &record, error)) return false;
  if (Sets(request) ? !PlanSet(request, result, error) : !PlanRollback(request, record, &backup, result, error))
    return false;
  // A plan is for a person to confirm: a restore's names this PC's own values.
  if (!act) {
    if (request.What == ChangeRequest::Restore) NameOwnValues(request, result);
    return true;
  }
  // What a person confirmed is what is done: the plan made again under the lock must be it.
  if (terms.Confirmed) {
    const std::string changed = PlanDifference(*terms.Confirmed, *result);
    if (!changed.empty()) {
      result->WhatIf = true;
      if (request.What == ChangeRequest::Restore) NameOwnValues(request, result);
      Fail(error, Failure::PlanChanged, "the machine changed since the plan was confirmed: " + changed);
      error->Advice = "; the plan as it is now needs confirming";
      return false;
    }
  }

  // From here the library may be called, and an error that leaves it ends the process: what
  // was written by then is kept for that report, and the lock's mark for the next run.
  gWritten = WrittenSoFar();
  StoreLock& held = HoldsLock ? UsersLock : lock;
  RunMark mark{request.Note, Now(), L"", Sets(request) ? L"" : result->Source};
  if (!held.Mark(mark, error)) return false;
  const MarkedRun marked(&held);
  if (Sets(request)) {
    if (!BackUp(request, result, &record, error)) return false;
    gWritten = {true, result->BackupFile};
    mark.Backup = result->BackupFile;
    if (!mark.Backup.empty() && !held.Mark(mark, error)) {
      error->NothingWritten = false;
      return false;
    }
    auto set = [&](const ToolItem& item) {
      if (Optimizes(request))
        Dll.QordexOpti(item.Category, item.Item);
      else
        Dll.QordexRestore(item.Category, item.Item);
    };
    for (const ToolItem* item : request.Items)
      if (!EachUser(*item)) set(*item);
    // Per-user items, one user at a time, through HKEY_CURRENT_USER redirected to the user's
    // hive; a user whose values the plan left alone is not touched. A user whose hive cannot
    // be opened now shows in the read back: nothing took there.
    if (AllUsers)
      for (const UserReach& user : result->Users) {
        CurrentUserRedirect redirect;
        if (!user.Reached() || redirect.Redirect(user.Hive.Sid) != ERROR_SUCCESS) continue;
        for (const ToolItem* item : request.Items)
          if (EachUser(*item)) set(*item);
      }
  } else {
    gWritten = {true, L""};
    result->Keys = PutBack(backup, TwoViews, Timeout(), &result->Values);
  }
  // Success is what reading back shows, not what was asked.
  ReadBack(Timeout(), &result->Values);
  if (!Sets(request) && AllUsers) MissedValuesOfUsers(result);
  if (Sets(request)) {
    const std::vector<Engine::ItemState> states = StatesOf(request.Items, 1, {});
    for (size_t i = 0; i < request.Items.size(); ++i) {
      result->Items[i].Status = states[i].Status;
      for (size_t u = 0; u < states[i].Users.size(); ++u)
        result->Items[i].Users.push_back({Users[u].Hive.Sid, Users[u].Hive.Label, states[i].Users[u]});
    }
  }
  return true;
}

ItemStatus Engine::Parts::Check(const ToolItem& item, std::vector<ValueView>* drift) const {
  const ItemStatus checked =
      StatusFromCheck(item, Facts, [&] { return Dll.QordexNeedOpti(item.Category, item.Item) != 0; });
  if (checked != ItemStatus::Optimized) return checked;
  // The library's check reads only some of the values apply writes: its "needs nothing" holds
  // only where the plan of apply agrees.
  std::vector<ValueView> values = DriftOf(item);
  if (values.empty()) return checked;
  if (drift) *drift = std::move(values);
  return ItemStatus::Drifted;
}

std::vector<ValueView> Engine::Parts::DriftOf(const ToolItem& item) const {
  // The library's check of the boot-menu timeout reads all that apply sets: only registry
  // values can drift.
  if (ReachesBootStore(item)) return {};
  std::vector<ValueView> drifted;
  // Every value the item touches, read as the process reaches them now (HKEY_CURRENT_USER as
  // currently redirected).
  for (const ValueView& v : ViewsOf(item, TouchedTargets(item, Facts)))
    if (v.ReadError == ERROR_SUCCESS && v.AfterOptimize && *v.AfterOptimize != v.Now) drifted.push_back(v);
  return drifted;
}

std::vector<ValueView> Engine::Parts::ViewsOf(const ToolItem& item, const std::vector<Target>& targets) const {
  const std::vector<PlannedState> optimize = PlannedStates(item, true, Facts), restore = PlannedStates(item, false, Facts);
  auto after = [](const std::vector<PlannedState>& plan, const Target& t) -> std::optional<ValueState> {
    std::string user;
    Place where = t.Where;  // a user's value is planned as the current user's
    SplitUserPlace(t.Where, &user, &where);
    for (const PlannedState& p : plan)
      if (SamePlace(p.What.Where, where) && SameText(p.What.Name, t.Name)) return p.After;
    return std::nullopt;
  };
  std::vector<ValueView> views;
  for (const Target& t : targets) {
    ValueView v;
    Name(&v, t);
    if (t.Kind == SettingKind::BootTimeout) {
      // Through the library, as a change reads and plans it.
      const int32_t now = Opti->GetBootTimeout();
      auto seconds = [](std::optional<int32_t> s) { return s ? std::optional<ValueState>(SecondsState(*s)) : std::nullopt; };
      v.Now = SecondsState(now);
      v.AfterOptimize = seconds(tarnik::PlanBootTimeout(true, Dll.IsMutliOS() != 0, now));
      v.AfterRestore = seconds(tarnik::PlanBootTimeout(false, false, now));
    } else {
      v.Now = ReadValue(t.Where, t.Name, &v.ReadError);
      v.AfterOptimize = after(optimize, t);
      v.AfterRestore = after(restore, t);
    }
    views.push_back(v);
  }
  return views;
}

void Engine::Parts::Name(ValueView* v, const Target& t) const {
  v->What = t;
  v->Path = Utf8FromAnsi(t.Kind == SettingKind::RegistryValue ? EditorPath(t.Where, TwoViews) + "\\" + t.Name
                                                              : SettingText(t, TwoViews));
  v->View = t.Kind == SettingKind::RegistryValue ? ViewLabel(t.Where, TwoViews) : "";
}

bool Engine::Parts::ReachUsers(Failure* error) {
  // The users are found under the lock, so that no other run's hives are taken for logged-on
  // users' and none is unloaded under this run; an interrupted run's are let go of first.
  if (!LockStore(&UsersLock, error)) return false;
  HoldsLock = true;
  const std::string folder = DefaultProfileFolder();
  const bool defaultHive = !folder.empty() && FileExists(Wide(HiveFileOf(folder)));
  for (const UserHive& hive : PlanUsers(ReadProfileList(&Skipped), LoadedHives(), folder, defaultHive)) {
    UserReach user{hive, ERROR_SUCCESS, ""};
    if (hive.Source == HiveSource::Missing) {
      user.Code = ERROR_FILE_NOT_FOUND;
    } else if (hive.Source == HiveSource::File) {
      MountedHive mounted;
      user.Code = mounted.Mount(hive.Sid, hive.HiveFile);
      if (user.Code == ERROR_SUCCESS) Hives.push_back(std::move(mounted));
    }
    Users.push_back(user);
  }
  return true;
}

std::vector<std::string> Engine::Parts::ReachedKeys() const {
  std::vector<std::string> keys;
  for (const UserReach& user : Users)
    if (user.Reached()) keys.push_back(user.Hive.Sid);
  return keys;
}

std::vector<Engine::ItemState> Engine::Parts::StatesOf(const std::vector<const ToolItem*>& items, int threads,
                                                       const std::function<void(size_t, ItemStatus)>& done,
                                                       const std::vector<std::function<void()>>& alongside) const {
  std::vector<Engine::ItemState> states(items.size());
  // The longest checks first; per-user items of an all-users run wait for the rest.
  std::vector<size_t> order;
  for (size_t i : LongestFirst(items))
    if (!EachUser(*items[i])) order.push_back(i);
  if (threads > 1 && (!alongside.empty() || (!order.empty() && ReachesBootStore(*items[order[0]])))) ConnectDesktop();
  // The library keeps no state between calls: each check builds its own optimizer and enters
  // and leaves COM itself, so the checks share nothing but the next index.
  Spread(alongside.size() + order.size(), threads, [&](size_t n) {
    if (n < alongside.size()) return alongside[n]();
    const size_t i = order[n - alongside.size()];
    states[i].Status = Check(*items[i], &states[i].Drift);
    if (done) done(i, states[i].Status);
  });
  if (!AllUsers) return states;
  // HKEY_CURRENT_USER is the process's: one user at a time, with no other check running.
  for (const UserReach& user : Users) {
    CurrentUserRedirect redirect;
    const bool reached = user.Reached() && redirect.Redirect(user.Hive.Sid) == ERROR_SUCCESS;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!EachUser(*items[i])) continue;
      if (!reached) {
        states[i].Users.push_back(std::nullopt);
        continue;
      }
      std::vector<ValueView> drift;
      states[i].Users.push_back(Check(*items[i], &drift));
      // Read through the redirected current user: named where they lie, in the user's hive.
      for (ValueView& v : drift)
        if (v.What.Where.Root == HKEY_CURRENT_USER) Name(&v, {InUserHive(user.Hive.Sid, v.What.Where), v.What.Name});
      states[i].Drift.insert(states[i].Drift.end(), drift.begin(), drift.end());
    }
  }
  for (size_t i = 0; i < items.size(); ++i)
    if (EachUser(*items[i])) {
      states[i].Status = OverUsers(states[i].Users);
      if (done) done(i, states[i].Status);
    }
  return states;
}

bool Engine::Forget(const std::string& user, bool whatIf, ForgetResult* result, Failure* error) {
  Parts& p = *parts_;
  *result = ForgetResult();
  result->User = user;
  result->WhatIf = whatIf;
  StoreLock lock;
  if (!whatIf && !p.HoldsLock && !Parts::LockStore(&lock, error)) return false;
  Backup record;
  if (!PathExists(OriginalsPath())) return Fail(error, Failure::BadInput, "no record of originals yet (" + OriginalsPath() + ")");
  if (!p.ReadRecord(&record, error)) return false;
  // A user whose hive can be reached is no user that is gone: its values can still come back.
  for (const std::string& key : LoadedHives())
    if (SameText(key, user))
      return Fail(error, Failure::BadInput,
                  user + ": its hive is loaded (HKEY_USERS\\" + key + "); only a user whose profile is gone is let go of");
  std::vector<SkippedProfile> skipped;
  for (const ProfileEntry& profile : ReadProfileList(&skipped))
    if (SameText(profile.Sid, user) && profile.HiveFileExists)
      return Fail(error, Failure::BadInput,
                  user + ": its profile still exists (" + HiveFileOf(profile.Folder) + "); only a user whose profile is gone is let go of");
  auto mine = [&](const Place& where) {
    std::string owner;
    Place currentUser;
    return SplitUserPlace(where, &owner, &currentUser) && SameText(owner, user);
  };
  Backup taken, kept = record;
  kept.Values.clear();
  kept.RemovedKeys.clear();
  for (const BackupValue& v : record.Values) (mine(v.Where) ? taken.Values : kept.Values).push_back(v);
  for (const Place& k : record.RemovedKeys) (mine(k) ? taken.RemovedKeys : kept.RemovedKeys).push_back(k);
  result->Values = taken.Values.size();
  result->Keys = taken.RemovedKeys.size();
  if (taken.Values.empty() && taken.RemovedKeys.empty())
    return Fail(error, Failure::BadInput, "the record of originals names nothing of " + user);
  if (whatIf) return true;
  taken.Notes.push_back(L"qordex forget " + Wide(user) + L", " + Now() + L": the record's entries of this user, taken out of it");
  taken.Notes.push_back(L"put back with: qordex rollback --all-users FILE once the user's hive is back");
  ChangeRequest request;
  if (!WriteRunBackup(request, FormatBackup(taken, p.TwoViews), &result->BackupFile, error)) return false;
  if (!WriteWholeFile(OriginalsPath(), FormatBackup(kept, p.TwoViews), true, error)) {
    error->NothingWritten = false;
    return false;
  }
  return true;
}

Engine::Engine() : parts_(std::make_unique<Parts>()) {}
Engine::~Engine() = default;

bool Engine::Open(Failure* error, bool loadLibrary, bool allUsers) {
  try {
    parts_->Opti = std::make_unique<tarnik::TQordexOpti>();
  } catch (const std::exception& e) {
    return Fail(error, Failure::Library, std::string("cannot build the OS record: ") + e.what());
  }
  const tarnik::TZymOSInfo& os = *parts_->Opti->OSInfo;
  parts_->Facts = {os.OSName, os.MajorVersion, os.IsWow64, parts_->Opti->PageLockLimitFor()};
  parts_->TwoViews = qordex::TwoViews(parts_->Facts);
  std::string why;
  if (loadLibrary && !parts_->Dll.Load(LibraryPath(), OwnVersion(), &why)) return Fail(error, Failure::Library, why);
  parts_->OwnSid = tarnik::ProcessUserSid();
  parts_->AllUsers = allUsers;
  return !allUsers || parts_->ReachUsers(error);
}

const tarnik::TZymOSInfo& Engine::Os() const { return *parts_->Opti->OSInfo; }
const TSystemFacts& Engine::Facts() const { return parts_->Facts; }
int32_t Engine::MemoryMB() const { return parts_->Opti->MemoryMB; }
int32_t Engine::PageLockLimit() const { return parts_->Facts.PageLockLimit; }
bool Engine::TwoViews() const { return parts_->TwoViews; }
int32_t Engine::BootTimeout() const { return parts_->Opti->GetBootTimeout(); }
bool Engine::MultiOS() const { return parts_->Dll.IsMutliOS() != 0; }

std::string Engine::Account() const {
  std::vector<BYTE> sid = tarnik::ProcessUser();
  if (sid.empty()) return "";
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid.data(), name, &nameSize, domain, &domainSize, &use)) return "";
  return Utf8(std::wstring(domain, domainSize)) + "\\" + Utf8(std::wstring(name, nameSize));
}

bool Engine::AllUsers() const { return parts_->AllUsers; }
const std::vector<SkippedProfile>& Engine::SkippedProfiles() const { return parts_->Skipped; }

WrittenSoFar WrittenByTheChange() { return gWritten; }
const std::vector<UserReach>& Engine::Users() const { return parts_->Users; }

ItemStatus Engine::StatusOf(const ToolItem& item) const { return parts_->StatesOf({&item}, 1, {})[0].Status; }

std::vector<ItemStatus> Engine::StatusOf(const std::vector<const ToolItem*>& items, int threads,
                                         const std::function<void(size_t, ItemStatus)>& done) const {
  std::vector<ItemStatus> statuses;
  for (const ItemState& state : parts_->StatesOf(items, threads, done)) statuses.push_back(state.Status);
  return statuses;
}

std::vector<Engine::ItemState> Engine::StatesOf(const std::vector<const ToolItem*>& items, int threads,
                                                const std::function<void(size_t, ItemStatus)>& done) const {
  return parts_->StatesOf(items, threads, done);
}

Engine::Survey Engine::SurveyOf(const std::vector<const ToolItem*>& items, int threads) const {
  Survey survey;
  survey.States = parts_->StatesOf(items, threads, {},
                                   {[&] { survey.BootTimeout = BootTimeout(); }, [&] { survey.MultiOS = MultiOS(); }});
  for (const ItemState& state : survey.States) survey.Statuses.push_back(state.Status);
  return survey;
}

std::vector<ValueView> Engine::ValuesOf(const ToolItem& item) const {
  std::vector<Target> targets = TouchedTargets(item, parts_->Facts);
  if (PerUser(item)) {
    const std::vector<Target> own = targets;
    targets.clear();
    for (const std::string& user : parts_->PlannedUsers())
      for (const Target& t : own) targets.push_back({InUserHive(user, t.Where), t.Name});
  }
  return parts_->ViewsOf(item, targets);
}

bool Engine::RecordDamaged(Failure* why) const {
  Backup record;
  return PathExists(OriginalsPath()) && !parts_->ReadRecord(&record, why) && why->What == Failure::BadInput;
}

bool Engine::MoveRecordAside(std::wstring* movedTo, Failure* error) {
  StoreLock lock;
  if (!parts_->HoldsLock && !Parts::LockStore(&lock, error)) return false;
  // Under the lock another run may have moved or replaced it since the start.
  Failure why;
  if (!RecordDamaged(&why))
    return Fail(error, Failure::BadInput, "the record of originals " + OriginalsPath() + " is not damaged, or no longer there");
  SYSTEMTIME now;
  GetLocalTime(&now);
  *movedTo = WideFromAnsi(StoreFolder() + DamagedRecordName(now));
  if (!MoveFileExW(WideFromAnsi(OriginalsPath()).c_str(), movedTo->c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    return Fail(error, Failure::System, "cannot move " + OriginalsPath() + " aside: " + SystemMessage(code), code);
  }
  return true;
}

std::wstring Engine::FirstBackup() const {
  WIN32_FIND_DATAW found;
  const std::wstring folder = WideFromAnsi(BackupsFolder());
  tarnik::UniqueFindHandle find(FindFirstFileW((folder + L"qordex-*.reg").c_str(), &found));
  if (!find) return L"";
  std::wstring first;
  do
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (first.empty() || lstrcmpiW(found.cFileName, first.c_str()) < 0))
      first = found.cFileName;
  while (FindNextFileW(find.get(), &found));
  return first.empty() ? L"" : folder + first;
}

bool Engine::SummaryOf(const std::wstring& path, BackupSummary* summary, Failure* error) const {
  const KeySet keys = CatalogueKeys(parts_->TwoViews);
  std::string bytes, why;
  Backup backup;
  if (!ReadCheckedFile(path, false, &bytes, error)) return false;
  if (!ParseBackup(bytes, keys, &backup, &why)) return Fail(error, Failure::BadInput, "refused " + Utf8(path) + ": " + why);
  *summary = BackupSummary();
  for (const std::wstring& note : backup.Notes)
    if (SplitRunNote(note, &summary->Asked, &summary->When)) break;
  summary->Items = ItemsHeld(backup, keys);
  return true;
}

std::optional<RunMark> Engine::CutShortRun() const {
  if (parts_->HoldsLock) return parts_->UsersLock.LeftBehind();
  if (!PathExists(LockPath())) return std::nullopt;
  // A run that holds the lock now is still going, not cut short: no wait for it.
  StoreLock lock;
  LockWait noWait;
  noWait.GiveUp = [] { return true; };
  Failure ignored;
  if (!lock.Acquire(&ignored, noWait)) return std::nullopt;
  return lock.LeftBehind();
}

bool Engine::Plan(const ChangeRequest& request, ChangeResult* plan, Failure* error) const {
  return parts_->Run(request, false, {}, plan, error);
}

bool Engine::Change(const ChangeRequest& request, ChangeResult* result, Failure* error) {
  return parts_->Run(request, true, {}, result, error);
}

bool Engine::Change(const ChangeRequest& request, const ChangeTerms& terms, ChangeResult* result, Failure* error) {
  return parts_->Run(request, true, terms, result, error);
}

}  // namespace qordex
