#include "Store.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <vector>

#include "ProcessUser.h"
#include "RuntimeLookup.h"

#include "Text.h"

namespace qordex {
namespace {

using LocalSecurity = tarnik::UniqueLocal<PSECURITY_DESCRIPTOR>;
using tarnik::SidText;

// Owner Administrators; full control for Administrators and SYSTEM, passed on to every folder
// and file below; protected, so nothing is inherited from %ProgramData%.
const char kFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// A file of the store: owner Administrators, the DACL inherited from the folder.
const char kFileSecurity[] = "O:BA";

// A security descriptor from its text form, freed with LocalFree.
LocalSecurity Descriptor(const char* text) {
  LocalSecurity sd;
  ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, sd.put(), nullptr);
  return sd;
}

// The SID of the user running the tool when the process's token is an administrator's.
std::string RunningAdministrator() {
  tarnik::UniqueKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return "";
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  BOOL member = FALSE;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size) ||
      !CheckTokenMembership(nullptr, admins, &member) || !member)
    return "";
  return tarnik::ProcessUserSid();
}

// Access denied is an administrator's task only when the tool does not run as one; for an
// administrator it is the folder (read-only, or an access list that shuts them out).
Failure::Kind Refusal(DWORD code) {
  return code == ERROR_ACCESS_DENIED && RunningAdministrator().empty() ? Failure::NotAdmin : Failure::System;
}
std::string Advice(DWORD code) {
  if (code != ERROR_ACCESS_DENIED) return "";
  if (RunningAdministrator().empty()) return "; the tool's state needs an administrator";
  return "; the state folder refuses this administrator: check its read-only attribute and its access list";
}

// The fix of a refused store, as the failure's Repair.
std::string Repair() {
  std::string folder = StoreFolder();
  folder.pop_back();
  return "check its files, then move it aside (move \"" + folder + "\" \"" + folder +
         ".untrusted\") and run the tool again (qordex or the window), which makes a protected one";
}

}  // namespace

std::string StoreFolder() {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) {
    const DWORD n = GetEnvironmentVariableA("ProgramData", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) lstrcpyA(path, "C:\\ProgramData");
  }
  std::string folder = path;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + "TarnikS1\\";
}

std::string OriginalsPath() { return StoreFolder() + "originals.reg"; }
std::string BackupsFolder() { return StoreFolder() + "backups\\"; }
std::string LockPath() { return StoreFolder() + "qordex.lock"; }

namespace {

SecurityFacts FactsOf(PSID owner, PACL dacl) {
  SecurityFacts f;
  f.Owner = SidText(owner);
  f.HasDacl = dacl != nullptr;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
    AceFacts ace;
    ace.Type = header->AceType;
    ace.Flags = header->AceFlags;
    // Allowed and denied entries share one layout: header, mask, SID. Any other kind keeps
    // an unknown SID, which is never trusted.
    const auto* simple = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    ace.Mask = simple->Mask;
    if (ace.Type == ACCESS_ALLOWED_ACE_TYPE || ace.Type == ACCESS_DENIED_ACE_TYPE)
      ace.Sid = SidText(const_cast<DWORD*>(&simple->SidStart));
    if (ace.Sid.empty()) ace.Sid = "(an entry of kind " + std::to_string(ace.Type) + ")";
    f.Aces.push_back(ace);
  }
  return f;
}

// The volume and file index of an opened file: one file, however its path was spelled.
struct FileIdentity {
  DWORD Volume = 0, High = 0, Low = 0;
  bool operator==(const FileIdentity& o) const { return Volume == o.Volume && High == o.High && Low == o.Low; }
};

bool IdentityOf(HANDLE file, FileIdentity* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// Opens a file or folder to learn what it is (following links, as every open of it does).
tarnik::UniqueFileHandle OpenToQuery(const std::wstring& path) {
  return tarnik::UniqueFileHandle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IdentityOfPath(const std::wstring& path, FileIdentity* id) {
  const tarnik::UniqueFileHandle file = OpenToQuery(path);
  return file && IdentityOf(file.get(), id);
}

// The path the system gives the opened file ("C:\ProgramData\TarnikS1\originals.reg"),
// every link and drive letter resolved; empty where the system cannot tell (before Vista).
std::wstring FinalPath(HANDLE file) {
  using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  static const auto finalPath = tarnik::MappedFunction<FinalPathFn>("kernel32.dll", "GetFinalPathNameByHandleW");
  wchar_t path[MAX_PATH * 2];
  const DWORD size = MAX_PATH * 2;
  const DWORD n = finalPath ? finalPath(file, path, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) : 0;
  if (n == 0 || n >= size) return L"";
  std::wstring text(path, n);
  if (text.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\" + text.substr(7);
  if (text.compare(0, 4, L"\\\\?\\") == 0) return text.substr(4);
  return text;
}

// The folders a path lies in, innermost first ("C:\a\b\c" gives "C:\a\b\", "C:\a\", "C:\").
std::vector<std::wstring> Ancestors(const std::wstring& path) {
  std::vector<std::wstring> folders;
  std::wstring rest = path;
  while (!rest.empty() && rest.back() == L'\\') rest.pop_back();
  for (size_t at; (at = rest.find_last_of(L'\\')) != std::wstring::npos;) {
    rest.resize(at);
    folders.push_back(rest + L"\\");
  }
  return folders;
}

// True when one of the folders the path lies in is the store folder itself (the same file of
// the same volume: another drive letter, a link to the folder or a "\\?\" spelling is no
// way around it).
bool UnderStoreFolder(const std::wstring& path) {
  FileIdentity store;
  if (!IdentityOfPath(WideFromAnsi(StoreFolder()), &store)) return false;
  for (const std::wstring& folder : Ancestors(path)) {
    FileIdentity id;
    if (IdentityOfPath(folder, &id) && id == store) return true;
  }
  return false;
}

std::wstring LeafName(const std::wstring& path) {
  std::wstring rest = path;
  while (!rest.empty() && rest.back() == L'\\') rest.pop_back();
  const size_t at = rest.find_last_of(L'\\');
  return at == std::wstring::npos ? rest : rest.substr(at + 1);
}

// Empty when the opened file is the entry its path names in its folder; otherwise what it is
// instead: a link or reparse point, which the store never holds (a planted one would lead its
// checks and writes elsewhere).
std::string LinkProblem(const std::wstring& path, HANDLE file) {
  std::wstring name = path;
  while (!name.empty() && name.back() == L'\\') name.pop_back();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return "it is a link or reparse point";
  const std::wstring final = FinalPath(file);
  if (final.empty()) return "";
  const std::vector<std::wstring> folders = Ancestors(FullPath(name));
  if (folders.empty()) return "";
  const tarnik::UniqueFileHandle parent = OpenToQuery(folders[0]);
  const std::wstring parentFinal = parent ? FinalPath(parent.get()) : L"";
  if (parentFinal.empty()) return "";
  const std::wstring expected = parentFinal + (parentFinal.back() == L'\\' ? L"" : L"\\") + LeafName(name);
  if (SameText(final, expected)) return "";
  return "it is a link to " + Utf8(final);
}

// The store's rules for an opened file or folder: no link, nobody but Administrators and
// SYSTEM may write it. The access list is read from the handle: the file checked is the one
// opened.
bool CheckOpened(const std::wstring& path, HANDLE file, Failure* error) {
  std::string problem = LinkProblem(path, file);
  if (problem.empty()) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    LocalSecurity sd;
    const DWORD r = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                    nullptr, &dacl, nullptr, sd.put());
    if (r != ERROR_SUCCESS)
      return Fail(error, Failure::System, "cannot read the access list of " + Utf8(path) + ": " + SystemMessage(r), r);
    problem = AccessProblem(FactsOf(owner, dacl), RunningAdministrator());
  }
  if (problem.empty()) return true;
  Fail(error, Failure::StoreRefused, "refused " + Utf8(path) + ": " + problem);
  error->Repair = Repair();
  return false;
}

}  // namespace

bool CheckStorePath(const std::string& path, Failure* error) { return CheckStorePath(WideFromAnsi(path), error); }

bool CheckStorePath(const std::wstring& path, Failure* error) {
  const tarnik::UniqueFileHandle file = OpenToQuery(path);
  if (!file) {
    const DWORD code = GetLastError();
    return Fail(error, Failure::System, "cannot open " + Utf8(path) + ": " + SystemMessage(code), code);
  }
  return CheckOpened(path, file.get(), error);
}

bool PrepareStoreFolder(const std::string& folder, Failure* error) {
  LocalSecurity sd = Descriptor(kFolderSecurity);
  if (!sd) {
    const DWORD code = GetLastError();
    return Fail(error, Failure::System, "cannot build the state folder's access list: " + SystemMessage(code), code);
  }
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd.get(), FALSE};
  const std::wstring path = WideFromAnsi(folder);
  const DWORD code = CreateDirectoryW(path.c_str(), &sa) ? ERROR_SUCCESS : GetLastError();
  if (code != ERROR_SUCCESS && code != ERROR_ALREADY_EXISTS) {
    Fail(error, Refusal(code), "cannot create " + Utf8(path) + ": " + SystemMessage(code), code);
    error->Advice = Advice(code);
    return false;
  }
  std::wstring file = path;
  if (!file.empty() && file.back() == L'\\') file.pop_back();
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    const std::string name = Utf8(file);
    Fail(error, Failure::StoreRefused, name + " is a file, not the folder the tool keeps its state in");
    error->Repair = "move it aside (move \"" + name + "\" \"" + name + ".file\") and run the tool again";
    return false;
  }
  return CheckStorePath(path, error);
}

bool InStore(const std::string& path) { return InStore(WideFromAnsi(path)); }

bool InStore(const std::wstring& path) {
  const std::wstring full = FullPath(path);
  if (UnderStoreFolder(full)) return true;
  // An existing file is in the store where the system finds it, through every link.
  const tarnik::UniqueFileHandle file = OpenToQuery(full);
  const std::wstring final = file ? FinalPath(file.get()) : L"";
  return !final.empty() && UnderStoreFolder(final);
}

namespace {

// True when the two full paths name one entry: where both exist, one file of one volume;
// where either does not exist yet, the same name (in any case) in the same folder.
bool SameEntry(const std::wstring& a, const std::wstring& b) {
  FileIdentity ia, ib;
  const bool hasA = IdentityOfPath(a, &ia), hasB = IdentityOfPath(b, &ib);
  if (hasA && hasB) return ia == ib;
  if (hasA != hasB || !SameText(LeafName(a), LeafName(b))) return false;
  const std::vector<std::wstring> pa = Ancestors(a), pb = Ancestors(b);
  if (pa.empty() || pb.empty()) return SameText(a, b);
  return SameEntry(pa[0], pb[0]);
}

}  // namespace

bool IsRecordPath(const std::string& path) { return IsRecordPath(WideFromAnsi(path)); }

bool IsRecordPath(const std::wstring& path) {
  return SameEntry(FullPath(path), FullPath(WideFromAnsi(OriginalsPath())));
}

StoreEntry StoreEntryOf(const std::wstring& path) {
  const std::wstring full = FullPath(path);
  if (full.empty()) return StoreEntry::None;
  const std::pair<StoreEntry, std::string> entries[] = {{StoreEntry::Record, OriginalsPath()},
                                                        {StoreEntry::Lock, LockPath()},
                                                        {StoreEntry::BackupsFolder, BackupsFolder()},
                                                        {StoreEntry::Folder, StoreFolder()}};
  for (const auto& [entry, own] : entries)
    if (SameEntry(full, FullPath(WideFromAnsi(own)))) return entry;
  return StoreEntry::None;
}

bool StoreLock::Acquire(Failure* error, const LockWait& wait) {
  bool waited = false;
  const bool taken = Attempt(error, wait, &waited);
  if (waited && wait.Ended) wait.Ended();
  return taken;
}

bool StoreLock::Attempt(Failure* error, const LockWait& wait, bool* waited) {
  const std::wstring lock = WideFromAnsi(LockPath());
  const std::string path = Utf8(lock);
  LocalSecurity sd = Descriptor(kFileSecurity);
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd.get(), FALSE};
  // Another run holds the file open without sharing it; the wait covers a whole apply.
  constexpr DWORD kWaitMs = 10000, kStepMs = 50;
  for (DWORD waitedMs = 0;; waitedMs += kStepMs) {
    file_.reset(CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &sa, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    const DWORD code = file_ ? ERROR_SUCCESS : GetLastError();
    if (file_) {
      // A lock planted as a link would be taken elsewhere, by every run alike.
      const std::string problem = LinkProblem(lock, file_.get());
      if (!problem.empty()) {
        file_.reset();
        Fail(error, Failure::StoreRefused, "refused " + path + ": " + problem);
        error->Repair = Repair();
        return false;
      }
      RemoveLeftovers();
      ReadMark();
      return true;
    }
    if (code == ERROR_ACCESS_DENIED) {
      Fail(error, Refusal(code), "cannot open the lock " + path + ": " + SystemMessage(code), code);
      error->Advice = Advice(code);
      return false;
    }
    if (code != ERROR_SHARING_VIOLATION)
      return Fail(error, Failure::System, "cannot open the lock " + path + ": " + SystemMessage(code), code);
    if (!*waited) {
      *waited = true;
      if (wait.Began) wait.Began();
    }
    if (wait.GiveUp && wait.GiveUp())
      return Fail(error, Failure::GaveUp, "given up waiting for another qordex run, which holds the lock " + path);
    if (waitedMs >= kWaitMs) {
      Fail(error, Failure::LockHeld,
           "another qordex run holds the lock " + path + " (waited " + std::to_string(kWaitMs / 1000) + " seconds)");
      error->Advice = "; try again when it has ended";
      return false;
    }
    Sleep(kStepMs);
  }
}

void StoreLock::ReadMark() {
  left_.reset();
  char text[8192];
  DWORD n = 0;
  RunMark mark;
  if (ReadFile(file_.get(), text, sizeof text, &n, nullptr) && ParseRunMark(std::string(text, n), &mark)) left_ = mark;
}

bool StoreLock::Mark(const RunMark& mark, Failure* error) {
  const std::string text = FormatRunMark(mark);
  DWORD n = 0;
  if (SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &n, nullptr) || n != text.size() ||
      !SetEndOfFile(file_.get()) || !FlushFileBuffers(file_.get())) {
    const DWORD code = GetLastError();
    return Fail(error, Failure::System, "cannot write " + Utf8(WideFromAnsi(LockPath())) + ": " + SystemMessage(code), code);
  }
  return true;
}

void StoreLock::Unmark() {
  if (SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) SetEndOfFile(file_.get());
  FlushFileBuffers(file_.get());
}

void StoreLock::RemoveLeftovers() {
  for (const std::wstring& folder : {WideFromAnsi(StoreFolder()), WideFromAnsi(BackupsFolder())}) {
    WIN32_FIND_DATAW found;
    tarnik::UniqueFindHandle find(FindFirstFileW((folder + L"*" + WideFromAnsi(kPartialSuffix)).c_str(), &found));
    if (!find) continue;
    do {
      // Only plain files: a folder or a link of that name is no write of the tool's.
      if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(find.get(), &found));
  }
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 2];
  const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  if (n == 0 || n >= MAX_PATH * 2) return L"";
  // Short (8.3) names are spelled out where the file exists; the rest is kept as given.
  wchar_t longer[MAX_PATH * 2];
  const DWORD m = GetLongPathNameW(full, longer, MAX_PATH * 2);
  return m > 0 && m < MAX_PATH * 2 ? std::wstring(longer, m) : std::wstring(full, n);
}

bool PathExists(const std::string& path) { return PathExists(WideFromAnsi(path)); }

bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring LongPath(const std::wstring& path) {
  if (path.size() < MAX_PATH - 12 || path.rfind(L"\\\\?\\", 0) == 0) return path;
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

bool ReadOpened(const std::wstring& path, HANDLE file, std::string* bytes, Failure* error) {
  bytes->clear();
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD code = GetLastError();
      return Fail(error, Failure::System, "cannot read " + Utf8(path) + ": " + SystemMessage(code), code);
    }
    if (n == 0) return true;
    bytes->append(buffer, n);
    if (bytes->size() > kMaxBackupBytes) return Fail(error, Failure::BadInput, Utf8(path) + " is too large for a backup");
  }
}

tarnik::UniqueFileHandle OpenToRead(const std::wstring& path, Failure* error) {
  tarnik::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    Fail(error, Failure::BadInput, "cannot open " + Utf8(path) + ": " + SystemMessage(code), code);
  }
  return file;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::string* bytes, Failure* error) {
  return ReadFileBytes(WideFromAnsi(path), bytes, error);
}

bool ReadFileBytes(const std::wstring& path, std::string* bytes, Failure* error) {
  const tarnik::UniqueFileHandle file = OpenToRead(path, error);
  return file && ReadOpened(path, file.get(), bytes, error);
}

bool ReadCheckedFile(const std::string& path, bool inStore, std::string* bytes, Failure* error) {
  return ReadCheckedFile(WideFromAnsi(path), inStore, bytes, error);
}

bool ReadCheckedFile(const std::wstring& path, bool inStore, std::string* bytes, Failure* error) {
  const tarnik::UniqueFileHandle file = OpenToRead(path, error);
  if (!file) return false;
  if (!inStore) {
    const std::wstring final = FinalPath(file.get());
    inStore = UnderStoreFolder(FullPath(path)) || (!final.empty() && UnderStoreFolder(final));
  }
  if (inStore && !CheckOpened(path, file.get(), error)) return false;
  return ReadOpened(path, file.get(), bytes, error);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, bool replace, Failure* error) {
  return WriteWholeFile(WideFromAnsi(path), bytes, replace, error);
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes, bool replace, Failure* error) {
  return WriteWholeFile(path, bytes, replace, error, FileCommit());
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes, bool replace, Failure* error,
                    const FileCommit& commit) {
  // One temporary name per process: two runs writing beside each other never share one.
  const std::wstring partial = path + L"." + std::to_wstring(GetCurrentProcessId()) + WideFromAnsi(kPartialSuffix);
  LocalSecurity sd;
  if (InStore(path)) sd = Descriptor(kFileSecurity);
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd.get(), FALSE};
  const std::string failed = "cannot write " + Utf8(path) + ": ";
  {
    tarnik::UniqueFileHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, sd ? &sa : nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      const DWORD code = GetLastError();
      return Fail(error, Failure::System, failed + SystemMessage(code), code);
    }
    // The code of the call that failed, as it returned; a write that took fewer bytes than
    // given without an error found the disk full.
    DWORD n = 0, code = ERROR_SUCCESS;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr))
      code = GetLastError();
    else if (n != bytes.size())
      code = ERROR_DISK_FULL;
    else if (!commit.Flush(file.get()))
      code = GetLastError();
    else if (!CloseHandle(file.release()))
      code = GetLastError();
    if (code != ERROR_SUCCESS) {
      file.reset();
      DeleteFileW(partial.c_str());
      return Fail(error, Failure::System, failed + SystemMessage(code), code);
    }
  }
  if (!commit.Move(partial.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0))) {
    const DWORD code = GetLastError();
    DeleteFileW(partial.c_str());
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
      return Fail(error, Failure::BadInput, Utf8(path) + " exists", code);
    return Fail(error, Failure::System, failed + SystemMessage(code), code);
  }
  return true;
}

}  // namespace qordex
