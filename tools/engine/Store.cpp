#include "Store.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cctype>

#include "Text.h"

namespace qordex {
namespace {

using LocalSecurity = tarnik::UniqueHandle<PSECURITY_DESCRIPTOR, &::LocalFree>;
using LocalText = tarnik::UniqueHandle<char*, &::LocalFree>;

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

std::string SidText(PSID sid) {
  LocalText text;
  if (!sid || !ConvertSidToStringSidA(sid, text.put())) return "";
  return text.get();
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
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
  DWORD needed = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
  std::string buffer(needed, '\0');
  if (!needed || !GetTokenInformation(token.get(), TokenUser, &buffer[0], needed, &needed)) return "";
  return SidText(reinterpret_cast<TOKEN_USER*>(&buffer[0])->User.Sid);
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
         ".untrusted\") and run qordex again, which makes a protected one";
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

bool ReadSecurity(const std::string& path, SecurityFacts* facts, DWORD* code) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  LocalSecurity sd;
  const DWORD r = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                        &dacl, nullptr, sd.put());
  if (r != ERROR_SUCCESS) {
    *code = r;
    return false;
  }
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
  *facts = f;
  return true;
}

bool CheckStorePath(const std::string& path, Failure* error) {
  SecurityFacts facts;
  DWORD code = 0;
  if (!ReadSecurity(path, &facts, &code))
    return Fail(error, Failure::System, "cannot read the access list of " + path + ": " + SystemMessage(code), code);
  const std::string problem = AccessProblem(facts, RunningAdministrator());
  if (problem.empty()) return true;
  Fail(error, Failure::StoreRefused, "refused " + path + ": " + problem);
  error->Repair = Repair();
  return false;
}

bool PrepareStoreFolder(const std::string& folder, Failure* error) {
  LocalSecurity sd = Descriptor(kFolderSecurity);
  if (!sd) {
    const DWORD code = GetLastError();
    return Fail(error, Failure::System, "cannot build the state folder's access list: " + SystemMessage(code), code);
  }
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd.get(), FALSE};
  const DWORD code = CreateDirectoryA(folder.c_str(), &sa) ? ERROR_SUCCESS : GetLastError();
  if (code != ERROR_SUCCESS && code != ERROR_ALREADY_EXISTS) {
    Fail(error, Refusal(code), "cannot create " + folder + ": " + SystemMessage(code), code);
    error->Advice = Advice(code);
    return false;
  }
  std::string name = folder;
  if (!name.empty() && name.back() == '\\') name.pop_back();
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Fail(error, Failure::StoreRefused, name + " is a file, not the folder the tool keeps its state in");
    error->Repair = "move it aside (move \"" + name + "\" \"" + name + ".file\") and run qordex again";
    return false;
  }
  return CheckStorePath(folder, error);
}

bool InStore(const std::string& path) {
  const std::string folder = Lower(FullPath(StoreFolder()));
  const std::string full = Lower(FullPath(path));
  return !folder.empty() && full.compare(0, folder.size(), folder) == 0;
}

bool StoreLock::Acquire(Failure* error) {
  const std::string path = StoreFolder() + "qordex.lock";
  LocalSecurity sd = Descriptor(kFileSecurity);
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd.get(), FALSE};
  // Another run holds the file open without sharing it; the wait covers a whole apply.
  constexpr DWORD kWaitMs = 10000, kStepMs = 50;
  for (DWORD waited = 0;; waited += kStepMs) {
    file_.reset(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &sa, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    const DWORD code = file_ ? ERROR_SUCCESS : GetLastError();
    if (file_) {
      RemoveLeftovers();
      return true;
    }
    if (code == ERROR_ACCESS_DENIED) {
      Fail(error, Refusal(code), "cannot open the lock " + path + ": " + SystemMessage(code), code);
      error->Advice = Advice(code);
      return false;
    }
    if (code != ERROR_SHARING_VIOLATION)
      return Fail(error, Failure::System, "cannot open the lock " + path + ": " + SystemMessage(code), code);
    if (waited >= kWaitMs) {
      Fail(error, Failure::LockHeld,
           "another qordex run holds the lock " + path + " (waited " + std::to_string(kWaitMs / 1000) + " seconds)");
      error->Advice = "; try again when it has ended";
      return false;
    }
    Sleep(kStepMs);
  }
}

void StoreLock::RemoveLeftovers() {
  for (const std::string& folder : {StoreFolder(), BackupsFolder()}) {
    WIN32_FIND_DATAA found;
    tarnik::UniqueFindHandle find(FindFirstFileA((folder + "*.partial").c_str(), &found));
    if (!find) continue;
    do {
      // Only plain files: a folder or a link of that name is no write of the tool's.
      if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(find.get(), &found));
  }
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return "";
  // Short (8.3) names are spelled out where the file exists; the rest is kept as given.
  char longer[MAX_PATH * 2];
  const DWORD m = GetLongPathNameA(full, longer, sizeof longer);
  return m > 0 && m < sizeof longer ? std::string(longer, m) : std::string(full, n);
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::string fa = Lower(FullPath(a)), fb = Lower(FullPath(b));
  if (!fa.empty() && fa == fb) return true;
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    tarnik::UniqueFileHandle file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file && GetFileInformationByHandle(file.get(), info);
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return identity(a, &ia) && identity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool ReadFileBytes(const std::string& path, std::string* bytes, Failure* error) {
  tarnik::UniqueFileHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    return Fail(error, Failure::BadInput, "cannot open " + path + ": " + SystemMessage(code), code);
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      const DWORD code = GetLastError();
      return Fail(error, Failure::System, "cannot read " + path + ": " + SystemMessage(code), code);
    }
    if (n == 0) return true;
    bytes->append(buffer, n);
    if (bytes->size() > (16u << 20)) return Fail(error, Failure::BadInput, path + " is too large for a backup");
  }
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, bool replace, Failure* error) {
  // One temporary name per process: two runs writing beside each other never share one.
  const std::string partial = path + "." + std::to_string(GetCurrentProcessId()) + ".partial";
  LocalSecurity sd;
  if (InStore(path)) sd = Descriptor(kFileSecurity);
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd.get(), FALSE};
  const std::string failed = "cannot write " + path + ": ";
  {
    tarnik::UniqueFileHandle file(CreateFileA(partial.c_str(), GENERIC_WRITE, 0, sd ? &sa : nullptr, CREATE_ALWAYS,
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
    else if (!FlushFileBuffers(file.get()))
      code = GetLastError();
    else if (!CloseHandle(file.release()))
      code = GetLastError();
    if (code != ERROR_SUCCESS) {
      file.reset();
      DeleteFileA(partial.c_str());
      return Fail(error, Failure::System, failed + SystemMessage(code), code);
    }
  }
  if (!MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0))) {
    const DWORD code = GetLastError();
    DeleteFileA(partial.c_str());
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
      return Fail(error, Failure::BadInput, path + " exists", code);
    return Fail(error, Failure::System, failed + SystemMessage(code), code);
  }
  return true;
}

}  // namespace qordex
