#include "Backup.h"

#include <windows.h>

#include <cstdio>

#include "Handles.h"
#include "RegAccess.h"

namespace qordex {
namespace {

// The shallowest missing key on the way to a missing key, at least kMinRemovalDepth levels
// deep: removing it takes away everything a write there created.
Place FirstMissing(const Place& where) {
  size_t at = 0;
  for (int depth = 1; depth < KeyDepth(where.Key); ++depth) {
    at = where.Key.find('\\', at + 1);
    if (depth < kMinRemovalDepth) continue;
    const Place ancestor{where.Root, where.Key.substr(0, at), where.View64};
    if (!KeyExists(ancestor)) return ancestor;
  }
  return where;
}

}  // namespace

Backup TakeBackup(const std::vector<const ToolItem*>& items, bool optimize, const tarnik::TSystemFacts& facts,
                  const std::function<int32_t()>& bootTimeout) {
  Backup backup;
  for (const ToolItem* item : items) {
    if (!item->Def) {
      backup.BootTimeout = bootTimeout();
      continue;
    }
    for (const PlannedState& planned : PlannedStates(*item, optimize, facts)) {
      const Target& t = planned.What;
      bool seen = false;
      for (const BackupValue& v : backup.Values) seen |= SamePlace(v.Where, t.Where) && v.Name == t.Name;
      if (seen) continue;
      if (!UnderRemovedKey(backup, t.Where) && !KeyExists(t.Where)) backup.RemovedKeys.push_back(FirstMissing(t.Where));
      backup.Values.push_back({t.Where, t.Name, UnderRemovedKey(backup, t.Where) ? ValueState::Absent()
                                                                                 : ReadValue(t.Where, t.Name)});
    }
  }
  return backup;
}

bool PutBack(const Backup& backup, const KeySet& keys, const std::function<int32_t()>& bootTimeout,
             const std::function<void(int32_t)>& setBootTimeout) {
  bool ok = true;
  int written = 0;
  for (const BackupValue& v : backup.Values) {
    if (UnderRemovedKey(backup, v.Where)) continue;
    const LONG r = WriteValue(v.Where, v.Name, v.Prior);
    if (r != ERROR_SUCCESS) {
      std::fprintf(stderr, "qordex: cannot put back %s\\%s (error %ld)\n", EditorPath(v.Where, keys.IsWow64).c_str(),
                   v.Name.c_str(), r);
      ok = false;
    } else {
      ++written;
    }
  }
  std::printf("put back %d value%s\n", written, written == 1 ? "" : "s");
  for (const Place& removed : backup.RemovedKeys) {
    const std::string path = EditorPath(removed, keys.IsWow64);
    for (const KeySet::Key& key : keys.Keys)
      if (AtOrBelow(key.Where, removed))
        for (const std::string& name : key.Names) WriteValue(key.Where, name, ValueState::Absent());
    if (!KeyExists(removed)) continue;
    // Only a key that the tool's writes made and that holds nothing else goes.
    if (TreeHoldsValues(removed)) {
      std::printf("kept %s: it holds values of its own\n", path.c_str());
      continue;
    }
    const LONG r = DeleteTree(removed);
    if (r != ERROR_SUCCESS) {
      std::fprintf(stderr, "qordex: cannot remove %s (error %ld)\n", path.c_str(), r);
      ok = false;
    } else {
      std::printf("removed %s\n", path.c_str());
    }
  }
  // An unchanged timeout is left alone: below major version 6 a write would create c:\boot.ini.
  if (backup.BootTimeout && bootTimeout() != *backup.BootTimeout) {
    setBootTimeout(*backup.BootTimeout);
    std::printf("boot-menu timeout set to %ld seconds\n", static_cast<long>(*backup.BootTimeout));
  }
  return ok;
}

bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* error) {
  tarnik::UniqueFileHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = "cannot open " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  bytes->clear();
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    bytes->append(buffer, n);
    if (bytes->size() > (16u << 20)) {
      *error = path + " is too large for a backup";
      return false;
    }
  }
  return true;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string* error) {
  const std::string partial = path + ".partial";
  {
    tarnik::UniqueFileHandle file(
        CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      *error = "cannot write " + path + " (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    DWORD n = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n != bytes.size()) {
      *error = "cannot write " + path + " (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
  }
  if (!MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *error = "cannot write " + path + " (error " + std::to_string(GetLastError()) + ")";
    DeleteFileA(partial.c_str());
    return false;
  }
  return true;
}

bool EnsureFolder(const std::string& folder, std::string* error) {
  if (CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
  *error = "cannot create " + folder + " (error " + std::to_string(GetLastError()) + ")";
  return false;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string DefaultBackupPath(const std::string& folder) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char name[64];
  std::snprintf(name, sizeof name, "qordex-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  std::string path = folder + name + ".reg";
  for (int n = 2; FileExists(path); ++n) path = folder + name + "-" + std::to_string(n) + ".reg";
  return path;
}

}  // namespace qordex
