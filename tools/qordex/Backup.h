// Backups on disk: taking the prior state of what an operation will write, the per-run file,
// the record of originals, and putting a backup back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "CatalogueView.h"
#include "RegFile.h"

namespace qordex {

// The prior state of every value the items' apply (optimize true) or restore writes, read
// now; keys that do not exist yet become removals. bootTimeout reads the boot-menu timeout.
Backup TakeBackup(const std::vector<const ToolItem*>& items, bool optimize, const tarnik::TSystemFacts& facts,
                  const std::function<int32_t()>& bootTimeout);

// Puts every value of the backup back; removes the keys it lists where they hold no values
// of their own; sets the boot-menu timeout through setBootTimeout where bootTimeout reads
// another. Prints what it did; false when a write failed.
bool PutBack(const Backup& backup, const KeySet& keys, const std::function<int32_t()>& bootTimeout,
             const std::function<void(int32_t)>& setBootTimeout);

bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* error);
// Writes the whole file, replacing an older one only once the new one is complete.
bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string* error);
// Creates the folder when missing.
bool EnsureFolder(const std::string& folder, std::string* error);
bool FileExists(const std::string& path);

// backups\qordex-YYYYMMDD-HHMMSS.reg in folder, one not taken yet.
std::string DefaultBackupPath(const std::string& folder);

}  // namespace qordex
