// The backup file: registry-editor text ("Windows Registry Editor Version 5.00", UTF-16LE
// with a byte-order mark, CRLF lines) holding the prior content of the values an operation
// touches, and the keys that did not exist. Everything here is pure: no registry access.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "RegPlace.h"

namespace qordex {

// One value of a backup: where, which, and what it held.
struct BackupValue {
  Place Where;
  std::string Name;
  ValueState Prior;
};

struct Backup {
  std::vector<std::wstring> Notes;     // comment lines, without the leading "; "
  std::vector<Place> RemovedKeys;      // keys that did not exist: rolling back removes them
  std::vector<BackupValue> Values;     // values under RemovedKeys are absent
  std::optional<int32_t> BootTimeout;  // the boot-menu timeout in seconds, when touched
};
// True when the value lies under one of the backup's removed keys.
bool UnderRemovedKey(const Backup& backup, const Place& where);

// The keys a backup lists as absent, indexed: Covers answers as UnderRemovedKey does, with one
// look-up for each level of the place's key however many keys are listed.
class RemovedKeyIndex {
 public:
  RemovedKeyIndex() = default;
  explicit RemovedKeyIndex(const std::vector<Place>& keys);
  void Add(const Place& key);
  bool Covers(const Place& where) const;

 private:
  std::unordered_set<std::string> keys_;
};

// The first line of every registry-editor file of this version.
extern const wchar_t kRegHeader[];

// The value line for one value, with the registry editor's escapes and 80-column hex wrapping.
std::wstring FormatValueLine(const std::string& name, const ValueState& state);
// The whole file as bytes: byte-order mark, UTF-16LE text, CRLF lines, closed by a line that
// counts its entries (so a cut-off file is told from a whole one). A key that did not exist
// is a comment line, and its values are written as removals: importing the file with the
// registry editor deletes no key.
std::string FormatBackup(const Backup& backup, bool twoViews);
// Reads a file made by FormatBackup (also one of an earlier version, whose absent keys were
// "[-KEY]" sections). Refuses (false, with a one-line reason) anything else: no
// byte-order mark or header, a cut-off file, an unreadable line, or a key or value outside keys.
bool ParseBackup(const std::string& bytes, const KeySet& keys, Backup* backup, std::string* error);

// The boot-menu timeout of a backup's comment line ("30 seconds"): a signed 32-bit number,
// -1 or more. Nothing, with the reason in why, for any other text.
std::optional<int32_t> ParseBootSeconds(const std::string& text, std::string* why);

// Adds to the record of originals the prior content of every value of run that it does not
// hold yet, so that a value's first content is the one kept.
void MergeOriginals(Backup* record, const Backup& run);

}  // namespace qordex
