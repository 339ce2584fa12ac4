// The engine both faces of the tool run on: qordex.exe (for scripts) and qordexw.exe (for
// people). It examines the machine, plans, takes the store's lock, backs up, acts through the
// library's four exports, reads every value back and hands the result over as plain data.
// Neither face writes the registry or the store itself, and neither repeats this flow.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CatalogueView.h"
#include "ChangeResult.h"
#include "Failure.h"
#include "Store.h"
#include "Users.h"
#include "ZymGetOSInfo.h"

namespace qordex {

// ItemStatus (an item's status, an enum until it is printed), StatusText and StatusName are
// declared in CatalogueView.h (their words in ItemWords.def); Failure (why a run stopped) in Failure.h.

// What a change is asked to do.
struct ChangeRequest {
  enum Action { Optimize, Restore, RollbackFile, RollbackOriginal };
  Action What = Optimize;
  // Optimize, Restore: the items to set. RollbackOriginal, RollbackFile: the items whose values
  // are put back, as the backup holds them (empty: every value of the backup).
  std::vector<const ToolItem*> Items;
  std::wstring File;                   // RollbackFile: the backup to put back
  std::wstring BackupFile;             // Optimize, Restore: --backup FILE (empty: a per-run file)
  bool Force = false;                  // BackupFile may be replaced
  bool NoBackup = false;               // no per-run backup (the record of originals is still kept)
  std::wstring Note;                   // what asked for the run, written into the backup's notes
};

// What a face that asks a person adds to a change.
struct ChangeTerms {
  // The plan the person confirmed (Plan's answer): the change is made only while the machine,
  // read again under the store's lock, still holds what that plan was made from (PlanDifference
  // finds nothing); otherwise nothing is written, the failure is PlanChanged, and the result
  // is the plan as it is now, to be confirmed again.
  const ChangeResult* Confirmed = nullptr;
  // The wait for the store's lock while another run holds it.
  LockWait Wait;
};

// One setting an item touches, as a person sees it: where, what it holds, what each set leaves.
struct ValueView {
  Target What;
  std::string Path;  // as the 64-bit registry editor names it, with the value's name (UTF-8); "boot-menu timeout"
  std::string View;  // "32-bit view", "64-bit view", or empty where the key has one view
  ValueState Now;
  LONG ReadError = ERROR_SUCCESS;
  std::optional<ValueState> AfterOptimize;  // none: optimize does not write the value
  std::optional<ValueState> AfterRestore;
};

// What the change under way has written so far, for a process that ends before the change
// returns (an error that left the library ends it where it is): whether anything was written
// (the run's backup, the record, a setting) and the run's backup once it is written.
struct WrittenSoFar {
  bool Anything = false;
  std::wstring Backup;
};
WrittenSoFar WrittenByTheChange();

// What a backup file says of itself, for a person choosing one: the run it was written before
// (its note: what asked for the run, and when; empty where the file does not say) and the
// items it holds something of.
struct BackupSummary {
  std::wstring Asked, When;
  std::vector<std::string> Items;  // "2.2", "1.6"
};

// What letting go of a user did: the record's entries of the user taken out (values and
// absent keys), and the backup of them.
struct ForgetResult {
  std::string User;
  bool WhatIf = false;
  size_t Values = 0, Keys = 0;
  std::wstring BackupFile;  // empty for a plan
};

class Engine {
 public:
  Engine();
  ~Engine();
  // Loads TarnikS1.dll from the program's own folder (only of the program's own version and
  // build) and builds the OS record. False with the reason; nothing is written either way.
  // Without loadLibrary only the OS record is built: enough for a rollback, which writes the
  // values itself (and for nothing that asks the library: StatusOf, MultiOS, an optimize).
  // With allUsers per-user items are treated once per user (Users()): the store's lock is
  // taken (false with the reason when it cannot be), then the users found and the hives of
  // profiles that are not loaded loaded, until the engine ends, which unloads them before it
  // lets go of the lock. Without it they are treated for the account the process runs as (the
  // console asks for all users when run as LocalSystem), whose values are named in its hive.
  bool Open(Failure* error, bool loadLibrary = true, bool allUsers = false);

  const tarnik::TZymOSInfo& Os() const;
  // What the catalogue's conditions are decided on: OS name, major version, WOW64, page-lock limit.
  const tarnik::TSystemFacts& Facts() const;
  int32_t MemoryMB() const;
  int32_t PageLockLimit() const;
  // True where the registry has a 32-bit and a 64-bit view of the redirected keys.
  bool TwoViews() const;
  // The boot-menu timeout and the library's multi-OS answer, asked afresh at each call. Safe
  // to call from any thread, also while StatusOf runs.
  int32_t BootTimeout() const;
  bool MultiOS() const;
  // The account whose HKEY_CURRENT_USER the per-user items reach: "DOMAIN\user".
  std::string Account() const;
  // True when per-user items are treated once per user (Open's allUsers).
  // Their checks and sets then redirect the process's HKEY_CURRENT_USER to each user's hive in
  // turn, one user at a time: nothing else of the process may use HKEY_CURRENT_USER meanwhile.
  bool AllUsers() const;
  // The users of an all-users run, each reached or not (empty otherwise), and the ProfileList
  // entries it did not treat.
  const std::vector<UserReach>& Users() const;
  const std::vector<SkippedProfile>& SkippedProfiles() const;

  // An item's status and, for a per-user item of an all-users run, each user's, in the order
  // of Users() (none: that user's hive was not reached). Drift: the values apply would still
  // change, as the check that found the item drifted read them (a user's named in that user's
  // hive, HKEY_USERS\USER); empty unless the item, or one of its users, has drifted.
  struct ItemState {
    ItemStatus Status = ItemStatus::Optimized;
    std::vector<std::optional<ItemStatus>> Users;
    std::vector<ValueView> Drift;
  };
  // As StatusOf below, with each user's status; per-user checks run after the others, one user
  // at a time.
  std::vector<ItemState> StatesOf(const std::vector<const ToolItem*>& items, int threads,
                                  const std::function<void(size_t, ItemStatus)>& done = {}) const;

  // The item's status: the library's check, and, where the library answers that the item needs
  // nothing, drifted when apply would still change one of its values. Safe to call from
  // several threads at once.
  ItemStatus StatusOf(const ToolItem& item) const;
  // The status of every item given, checked on up to threads threads; each answer is also
  // handed to done (on a checking thread) as it comes. Answers in the order of items.
  std::vector<ItemStatus> StatusOf(const std::vector<const ToolItem*>& items, int threads,
                                   const std::function<void(size_t, ItemStatus)>& done = {}) const;
  // The status of every item given, the boot-menu timeout and the multi-OS answer: a whole
  // status pass, spread over up to threads threads (the boot store's walks beside the
  // machine-wide checks; per-user items of an all-users run after them, one user at a time).
  struct Survey {
    std::vector<ItemState> States;     // in the order of items
    std::vector<ItemStatus> Statuses;  // the same, each item's status over every user
    int32_t BootTimeout = 0;
    bool MultiOS = false;
  };
  Survey SurveyOf(const std::vector<const ToolItem*>& items, int threads) const;
  // Every setting the item touches, read now, with what optimize and restore would leave (in an
  // all-users run a per-user item's values in each reached user's hive; the boot-menu item's
  // timeout as the library reads and plans it).
  std::vector<ValueView> ValuesOf(const ToolItem& item) const;

  // The plan only: every setting with its state now and the state the change would leave (a
  // restore's also with this PC's own values, where the record of originals holds others).
  // Nothing is written and no lock is taken.
  bool Plan(const ChangeRequest& request, ChangeResult* plan, Failure* error) const;
  // The change: under the store's lock, backed up, done through the exports (rollback writes
  // the values itself), every value read back. True when it ran (result.Succeeded() tells
  // whether everything took); false with the reason when it stopped before acting.
  // One change at a time per process; StatusOf may run meanwhile on other threads.
  bool Change(const ChangeRequest& request, ChangeResult* result, Failure* error);
  // The change on the terms a person set: the plan they confirmed, their say in the wait.
  bool Change(const ChangeRequest& request, const ChangeTerms& terms, ChangeResult* result, Failure* error);

  // The change the store shows was cut short (it began writing and never ended: its process
  // was ended, the machine turned off), as the lock's file marks it; none when the last change
  // ended, or when another run holds the lock now (it is still going). Writes nothing; takes
  // the lock for a moment when no run holds it.
  std::optional<RunMark> CutShortRun() const;

  // The record of originals as a start finds it: true, with why (the file, the line, what is
  // wrong), when it exists but does not parse, which blocks every change. Reads only.
  bool RecordDamaged(Failure* why) const;
  // Moves a damaged record aside in the store (originals.damaged-YYYYMMDD-HHMMSS.reg), under the
  // store's lock, so that the next change starts a new one; movedTo: its new path. False with
  // the reason, moving nothing, when the record is not damaged (any more) or cannot be moved.
  bool MoveRecordAside(std::wstring* movedTo, Failure* error);
  // The store's first per-run backup (by its name, which sorts by the time of its run), or
  // empty: it holds the values as they were before the first change it was written for.
  std::wstring FirstBackup() const;

  // What the backup file says of itself; false with the reason when it cannot be read or is
  // refused (as a rollback of it would refuse it). Writes nothing.
  bool SummaryOf(const std::wstring& path, BackupSummary* summary, Failure* error) const;

  // Lets go of a user whose profile no longer exists (its entries would keep a rollback for
  // every user from ever succeeding): under the store's lock, every value and absent key the
  // record names in HKEY_USERS\user is written to a per-run backup, then taken out of the
  // record. False with the reason, writing nothing, when the user's hive can still be reached
  // (it is loaded, or its profile lists a hive file that exists), the record names nothing of
  // the user, or the store cannot be written. whatIf: only counts, writes nothing.
  bool Forget(const std::string& user, bool whatIf, ForgetResult* result, Failure* error);

  // The threads StatusOf spreads a whole list over when a face has no better figure.
  static constexpr int kCheckThreads = 4;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace qordex
