// The tool's machine-wide store in %ProgramData%\TarnikS1: the folder and its protection, the
// lock that every change of the store is made under, and whole-file writes that never leave a
// cut file behind. Thin Win32; the rules are in StateRules.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "Failure.h"
#include "Handles.h"
#include "StoreRules.h"

namespace qordex {

// %ProgramData%\TarnikS1\ (with a trailing backslash): one folder for both builds.
std::string StoreFolder();
// The record of the machine's own values, the folder of per-run backups, and the lock.
std::string OriginalsPath();
std::string BackupsFolder();
std::string LockPath();

// The largest backup, and record of originals, the tool reads and writes: 16 MB.
constexpr size_t kMaxBackupBytes = 16u << 20;

// Paths come as UTF-16 (what the command line gives) or in the ANSI code page (the store's own
// names); each function of both forms works on the UTF-16 one, and messages name the path in
// UTF-8.

// Makes the folder when it is missing, owned by Administrators with a protected DACL that
// grants full control to Administrators and SYSTEM only (files made in it inherit that), then
// checks it as CheckStorePath does. False with the reason.
bool PrepareStoreFolder(const std::string& folder, Failure* error);
// Refuses (false, naming the path, what is wrong and the repair) a file or folder of the
// store that is a link or reparse point, or that anyone but Administrators and SYSTEM owns or
// may write; the access list is read from the file opened.
bool CheckStorePath(const std::wstring& path, Failure* error);
bool CheckStorePath(const std::string& path, Failure* error);
// True when path lies in the store: one of its folders, or (for a file that exists) the file
// the system opens through every link, is the store folder's own file (volume and file
// index), so no spelling of a path (\\?\, another drive letter, a link) is another place.
bool InStore(const std::wstring& path);
bool InStore(const std::string& path);
// True when path names the record of originals in any spelling, also before it exists.
bool IsRecordPath(const std::wstring& path);
bool IsRecordPath(const std::string& path);
// Which of the store's fixed entries (its folder, the backups folder, the lock, the record)
// path names, in any spelling and also before the entry exists, as IsRecordPath tells it.
StoreEntry StoreEntryOf(const std::wstring& path);

// How a run waits while another run holds the store's lock: Began is told once when the wait
// begins and Ended once when it is over, however it ends; GiveUp is asked at each step of the
// wait, and true ends it at once (Failure::GaveUp, nothing written).
struct LockWait {
  std::function<void()> Began, Ended;
  std::function<bool()> GiveUp;
};

// The machine-wide lock on the store: an exclusively opened file in the store, which
// both builds take and the system lets go when the holder ends, however it ends.
class StoreLock {
 public:
  // Waits a few seconds for the lock; false with the reason when it stays taken or the wait
  // is given up. Once taken, leftover temporary files (*.partial) of interrupted runs are
  // removed from the store: under the lock no other run writes there.
  // Once taken, the mark a run cut short left in the lock's file is read (LeftBehind).
  bool Acquire(Failure* error, const LockWait& wait = {});
  // The mark a run cut short left in the lock's file, if any, as Acquire found it.
  const std::optional<RunMark>& LeftBehind() const { return left_; }
  // Writes the mark of the change under way into the lock's file, replacing what was there,
  // before the change's first write; Unmark empties the file once the change has ended. False
  // with the reason.
  bool Mark(const RunMark& mark, Failure* error);
  void Unmark();

 private:
  // Acquire's attempts; waited tells whether another run was found holding the lock.
  bool Attempt(Failure* error, const LockWait& wait, bool* waited);
  static void RemoveLeftovers();
  void ReadMark();
  tarnik::UniqueFileHandle file_;
  std::optional<RunMark> left_;
};

// The full path of a file, without regard to how it was spelled (relative, short names, case
// left as given); empty when the system cannot name it.
std::wstring FullPath(const std::wstring& path);

// True when a file or a folder exists at the path (the ANSI form: in the ANSI code page).
bool PathExists(const std::wstring& path);
bool PathExists(const std::string& path);
// True when a file, not a folder, exists at the path, of any length.
bool FileExists(const std::wstring& path);
// A path for the file calls: beyond MAX_PATH only in the \\?\ form.
std::wstring LongPath(const std::wstring& path);
bool ReadFileBytes(const std::wstring& path, std::string* bytes, Failure* error);
bool ReadFileBytes(const std::string& path, std::string* bytes, Failure* error);
// Opens the file once, applies the store's checks (CheckStorePath) to the file opened when
// inStore or when it lies in the store however it was reached, and reads it from that handle.
bool ReadCheckedFile(const std::wstring& path, bool inStore, std::string* bytes, Failure* error);
bool ReadCheckedFile(const std::string& path, bool inStore, std::string* bytes, Failure* error);
// Writes the whole file to a temporary one beside it, flushes it and moves it over path in one
// step, so that a reader sees the old file or the new one and never a part. Without replace an
// existing file is kept and the write fails. In the store the file is owned by
// Administrators and inherits the folder's DACL.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes, bool replace, Failure* error);
bool WriteWholeFile(const std::string& path, const std::string& bytes, bool replace, Failure* error);
// The two calls that make the written file last and put it in place, in that order; a test
// gives its own to see them made.
struct FileCommit {
  BOOL(WINAPI* Flush)(HANDLE) = ::FlushFileBuffers;
  BOOL(WINAPI* Move)(LPCWSTR, LPCWSTR, DWORD) = ::MoveFileExW;
};
bool WriteWholeFile(const std::wstring& path, const std::string& bytes, bool replace, Failure* error,
                    const FileCommit& commit);

}  // namespace qordex
