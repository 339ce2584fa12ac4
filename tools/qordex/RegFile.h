// The backup file: registry-editor text ("Windows Registry Editor Version 5.00", UTF-16LE
// with a byte-order mark, CRLF lines) holding the prior state of the values an operation
// touches, and the registry places it names. Everything here is pure: no registry access.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qordex {

// One value's state: absent, or its type and raw data bytes.
struct ValueState {
  bool Exists = false;
  DWORD Type = REG_NONE;
  std::string Data;

  static ValueState Absent() { return {}; }
  static ValueState Dword(DWORD value);
  // A REG_SZ of ASCII text with its terminating NUL, as the registry stores it.
  static ValueState Sz(const std::string& text);
  bool operator==(const ValueState& o) const {
    return Exists == o.Exists && (!Exists || (Type == o.Type && Data == o.Data));
  }
  bool operator!=(const ValueState& o) const { return !(*this == o); }
};

// A key in one registry view. View64 is set only where the 64-bit view is a key of its own:
// under WOW64, for a key that the system redirects for 32-bit programs.
struct Place {
  HKEY Root = nullptr;
  std::string Key;
  bool View64 = false;
};
bool SamePlace(const Place& a, const Place& b);
// Key and value names compare as the registry compares them, without regard to case.
bool SameText(const std::string& a, const std::string& b);
// True when b is a or lies below it, in the same view.
bool AtOrBelow(const Place& b, const Place& a);

// True for keys that WOW64 redirects for 32-bit programs: HKLM\SOFTWARE\... and HKCR\CLSID\...
bool IsRedirected(HKEY root, const std::string& key);
// The place a value read or written with this view flag lands in (for a 64-bit program
// always its own, 64-bit view).
Place PlaceOf(HKEY root, const std::string& key, bool wow64Asked, bool isWow64);
// The path the 64-bit registry editor shows for a place: under WOW64 the 32-bit view of a
// redirected key lies below Wow6432Node.
std::string EditorPath(const Place& place, bool isWow64);
// The place an editor path names; false for a root the catalogue never uses.
bool PlaceFromEditorPath(const std::string& path, bool isWow64, Place* place);
// "HKEY_CURRENT_USER" and the like; empty for other roots.
std::string RootName(HKEY root);
// Number of backslash-separated parts of a key path.
int KeyDepth(const std::string& key);

// One value of a backup: where, which, and what it held.
struct BackupValue {
  Place Where;
  std::string Name;
  ValueState Prior;
};

struct Backup {
  std::vector<std::string> Notes;      // comment lines, without the leading "; "
  std::vector<Place> RemovedKeys;      // keys that did not exist: rolling back removes them
  std::vector<BackupValue> Values;     // values under RemovedKeys are absent
  std::optional<int32_t> BootTimeout;  // the boot-menu timeout in seconds, when touched
};
// True when the value lies under one of the backup's removed keys.
bool UnderRemovedKey(const Backup& backup, const Place& where);

// The keys and value names a backup may name: every value of the catalogue, in every view it
// can be read or written in on this system.
struct KeySet {
  bool IsWow64 = false;
  struct Key {
    Place Where;
    std::vector<std::string> Names;
  };
  std::vector<Key> Keys;

  // The catalogue's own spelling of the name, or nullptr when the key does not hold it.
  const char* NameAt(const Place& where, const std::string& name) const;
  const Key* Find(const Place& where) const;
  // A key a backup may remove: a catalogue key, or an ancestor of one at least three levels deep.
  bool MayRemove(const Place& where) const;
};
constexpr int kMinRemovalDepth = 3;

// The first line of every registry-editor file of this version.
extern const wchar_t kRegHeader[];

// The value line for one value, with the registry editor's escapes and 80-column hex wrapping.
std::wstring FormatValueLine(const std::string& name, const ValueState& state);
// The whole file as bytes: byte-order mark, UTF-16LE text, CRLF lines, closed by a line that
// counts its entries (so a cut-off file is told from a whole one). A key that did not exist
// is a comment line, and its values are written as removals: importing the file with the
// registry editor deletes no key.
std::string FormatBackup(const Backup& backup, bool isWow64);
// Reads a file made by FormatBackup (also one of an earlier version, whose absent keys were
// "[-KEY]" sections). Refuses (false, with a one-line reason) anything else: no
// byte-order mark or header, a cut-off file, an unreadable line, or a key or value outside keys.
bool ParseBackup(const std::string& bytes, const KeySet& keys, Backup* backup, std::string* error);

// The boot-menu timeout of a backup's comment line ("30 seconds"): a signed 32-bit number,
// -1 or more. Nothing, with the reason in why, for any other text.
std::optional<int32_t> ParseBootSeconds(const std::string& text, std::string* why);

// Adds to the record of originals the prior state of every value of run that it does not
// hold yet, so that a value's first state is the one kept.
void MergeOriginals(Backup* record, const Backup& run);

// The prior-state text of a value for people, in UTF-8: REG_SZ "text", REG_DWORD 26 (0x0000001a), ...
std::string DescribeValue(const ValueState& state);
// "REG_SZ", "REG_DWORD", ... or "type N".
std::string TypeName(DWORD type);

}  // namespace qordex
