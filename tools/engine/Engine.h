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
#include "ZymGetOSInfo.h"

namespace qordex {

// An item's status on this machine, an enum until it is printed.
enum class ItemStatus { NeedsOptimizing, Optimized, NotChecked, NotActedOn };
// "needs optimizing", "optimized", "not checked by this Windows", "not acted on by this Windows".
const char* StatusText(ItemStatus s);
// "needs-optimizing", "optimized", "not-checked", "not-acted-on".
const char* StatusName(ItemStatus s);

// Why a run stopped before it was done. Message says what and why in one line, without the
// program's name; NothingWritten is true when nothing was written to the registry, the boot
// configuration or the store, and Text() then ends with "; nothing was written".
struct Failure {
  enum Kind {
    Library,      // TarnikS1.dll missing, of another version or build, or its OS record failed
    StoreRefused, // the store folder or a file in it may be written by others (Repair: the fix)
    LockHeld,     // another run holds the store's lock
    NotAdmin,     // a change needs an administrator
    BadInput,     // a backup file that is refused, a --backup target that exists, ...
    System,       // a read or write the system refused (Code: the system's error code)
  };
  Kind What = System;
  std::string Message;
  DWORD Code = ERROR_SUCCESS;
  bool NothingWritten = true;
  std::string Repair;  // StoreRefused: the command that repairs the folder

  std::string Text() const;
};

// What a change is asked to do.
struct ChangeRequest {
  enum Action { Optimize, Restore, RollbackFile, RollbackOriginal };
  Action What = Optimize;
  std::vector<const ToolItem*> Items;  // Optimize, Restore
  std::string File;                    // RollbackFile: the backup to put back
  std::string BackupFile;              // Optimize, Restore: --backup FILE (empty: a per-run file)
  bool Force = false;                  // BackupFile may be replaced
  bool NoBackup = false;               // no per-run backup (the record of originals is still kept)
  std::string Note;                    // what asked for the run, written into the backup's notes
};

// One value an item touches, as a person sees it: where, what it holds, what each set leaves.
struct ValueView {
  Target What;
  std::string Path;  // as the 64-bit registry editor names it, with the value's name
  std::string View;  // "32-bit view", "64-bit view", or empty where the key has one view
  ValueState Now;
  LONG ReadError = ERROR_SUCCESS;
  std::optional<ValueState> AfterOptimize;  // none: optimize does not write the value
  std::optional<ValueState> AfterRestore;
};

class Engine {
 public:
  Engine();
  ~Engine();
  // Loads TarnikS1.dll from the program's own folder (only of the program's own version and
  // build) and builds the OS record. False with the reason; nothing is written either way.
  bool Open(Failure* error);

  const tarnik::TZymOSInfo& Os() const;
  int32_t MemoryMB() const;
  int32_t PageLockLimit() const;
  // True where the registry has a 32-bit and a 64-bit view of the redirected keys.
  bool TwoViews() const;
  int32_t BootTimeout() const;
  bool MultiOS() const;
  // The account whose HKEY_CURRENT_USER the per-user items reach: "DOMAIN\user".
  std::string Account() const;

  // The item's status from the library's check. Safe to call from several threads at once.
  ItemStatus StatusOf(const ToolItem& item) const;
  // The status of every item given, checked on up to threads threads; each answer is also
  // handed to done (on a checking thread) as it comes. Answers in the order of items.
  std::vector<ItemStatus> StatusOf(const std::vector<const ToolItem*>& items, int threads,
                                   const std::function<void(size_t, ItemStatus)>& done = {}) const;
  // Every value the item touches, read now, with what optimize and restore would leave.
  std::vector<ValueView> ValuesOf(const ToolItem& item) const;

  // The plan only: every value with its state now and the state the change would leave.
  // Nothing is written and no lock is taken.
  bool Plan(const ChangeRequest& request, ChangeResult* plan, Failure* error) const;
  // The change: under the store's lock, backed up, done through the exports (rollback writes
  // the values itself), every value read back. True when it ran (result.Succeeded() tells
  // whether everything took); false with the reason when it stopped before acting.
  bool Change(const ChangeRequest& request, ChangeResult* result, Failure* error);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace qordex
