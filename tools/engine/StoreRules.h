// The rules for the tool's machine-wide store, as pure decisions: who may own and
// write the folder and its files, how per-run backups are named, and which names --backup
// may not take.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qordex {

// The SIDs trusted with the store: BUILTIN\Administrators and SYSTEM.
extern const char kAdministratorsSid[];
extern const char kSystemSid[];

// One entry of a DACL as the system reports it.
struct AceFacts {
  BYTE Type = ACCESS_ALLOWED_ACE_TYPE;
  BYTE Flags = 0;
  DWORD Mask = 0;
  std::string Sid;  // "S-1-5-32-544"
};

// A file's or folder's owner and DACL.
struct SecurityFacts {
  std::string Owner;     // empty when there is none
  bool HasDacl = false;  // false: a null DACL, which grants everyone everything
  std::vector<AceFacts> Aces;
};

// The access rights that let someone change a folder, its entries or a file: write, append,
// delete, change the DACL or the owner, and the generic rights that include them.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                               FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                               GENERIC_ALL;

// Empty when only trusted SIDs own the object and nobody else is granted a write right (by
// any entry that grants, inherited-only entries included: they reach the files); otherwise
// what is wrong, in a few words ("owned by S-1-5-21-...", "grants write access to S-1-1-0").
// Trusted are Administrators, SYSTEM and runningAdministrator: the user running the tool when
// that user is an administrator (empty otherwise), whose own objects are as safe as theirs.
std::string AccessProblem(const SecurityFacts& facts, const std::string& runningAdministrator);

// "qordex-YYYYMMDD-HHMMSS-NNN.reg": per-run backups sort by the time of their run, and NNN
// (from 1) counts the runs within one second.
std::string PerRunName(const SYSTEMTIME& when, int number);

// "originals.damaged-YYYYMMDD-HHMMSS.reg": where a damaged record of originals is moved aside.
std::string DamagedRecordName(const SYSTEMTIME& when);

// The entries the store keeps under fixed names.
enum class StoreEntry { None, Folder, BackupsFolder, Lock, Record };

// The suffix of the temporary file that a whole-file write moves into place; the lock's
// holder removes leftovers of that name from the store.
extern const char kPartialSuffix[];

// Empty when --backup FILE may be written as far as the store's own names go; otherwise why
// not, in a few words ("is the record of originals"). entry: the store's entry FILE names in
// whatever spelling (Store.h's StoreEntryOf). A FILE whose name ends in .partial (any case,
// trailing dots and spaces dropped as Windows drops them) is refused wherever it lies: in the
// store the next run would delete it, and a link or another spelling can lead any path there.
std::string BackupTargetProblem(StoreEntry entry, const std::string& file);

// A backup's note of the run it was written before, "qordexw optimize 2.2, 2026-12-25
// 14:32:05: the state before this run", taken apart: what asked for the run, and when (the
// time as the note gives it). False for a note of another shape.
bool SplitRunNote(const std::wstring& note, std::wstring* asked, std::wstring* when);

// What a change leaves in the lock's file while it writes, so that a run cut short (its
// process ended, the machine turned off) shows to the next one: what asked for it, when it
// began, its backup (empty: none yet, or none written) and, for a rollback, what it put back.
// The change empties the file once every value was read back.
struct RunMark {
  std::wstring Note, Started, Backup, Source;
};
// The mark as the lock's file holds it: UTF-8 lines "name: value" after a first line that says
// what the file is.
std::string FormatRunMark(const RunMark& mark);
// False for a file that holds no mark (empty: the last run ended); a line this release does not
// know is passed over.
bool ParseRunMark(const std::string& text, RunMark* mark);

}  // namespace qordex
