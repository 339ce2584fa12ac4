// The registry as the tool sees it: a value's content, the place (root, key, view) it lives
// in, how the 64-bit registry editor names that place, and the set of places the catalogue
// names. Everything here is pure: no registry access.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Text.h"

namespace qordex {

// One value's content: absent, or its type and raw data bytes.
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

// The UTF-16 text of a REG_SZ that the quoted form carries exactly: one terminating NUL, no
// other NUL and no control character. False for data of any other shape.
bool PlainText(const ValueState& state, std::wstring* text);
// ASCII text (the catalogue's names) as UTF-16.
std::wstring WidenAscii(const std::string& s);
// UTF-16 text as its little-endian bytes, as the registry stores it.
std::string Bytes16(const std::wstring& text);

// A key in one registry view. View64 is set only where the 64-bit view is a key of its own:
// with two views (twoViews below), for a key that the system redirects for 32-bit programs.
struct Place {
  HKEY Root = nullptr;
  std::string Key;
  bool View64 = false;
};
bool SamePlace(const Place& a, const Place& b);
// Key and value names compare as the registry compares them, without regard to case: SameText.
// True when b is a or lies below it, in the same view.
bool AtOrBelow(const Place& b, const Place& a);
// A place and a name in it as one text, the key of an index of places or values: two are the
// same text exactly when their places are SamePlace and their names SameText. A key's own
// entry uses an empty name.
std::string PlaceIndexKey(const Place& where, const std::string& name);

// True for keys that WOW64 redirects for 32-bit programs: HKLM\SOFTWARE\... and HKCR\CLSID\...
bool IsRedirected(HKEY root, const std::string& key);
// The place a value read or written with this view flag lands in (for a 64-bit program
// always its own, 64-bit view). twoViews: the registry has a 32-bit and a 64-bit view.
Place PlaceOf(HKEY root, const std::string& key, bool wow64Asked, bool twoViews);
// The path the 64-bit registry editor shows for a place: with two views the 32-bit view of a
// redirected key lies below Wow6432Node.
std::string EditorPath(const Place& place, bool twoViews);
// The place an editor path names; false for a root the catalogue never uses.
bool PlaceFromEditorPath(const std::string& path, bool twoViews, Place* place);
// "32-bit view", "64-bit view", or empty where the system has one view of the key.
std::string ViewLabel(const Place& where, bool twoViews);
// "HKEY_CURRENT_USER" and the like; empty for other roots.
std::string RootName(HKEY root);
// A current-user place as it lies in the hive loaded at HKEY_USERS\user: each user's own
// values, named so that the registry editor finds them in that user's hive.
Place InUserHive(const std::string& user, const Place& currentUser);
// For a place below HKEY_USERS\USER: USER and the place as the current user names it. False
// for every other place.
bool SplitUserPlace(const Place& where, std::string* user, Place* currentUser);
// Number of backslash-separated parts of a key path.
int KeyDepth(const std::string& key);

// The keys and value names a backup may name: every value of the catalogue, in every view it
// can be read or written in on this system.
struct KeySet {
  bool TwoViews = false;
  struct Key {
    Place Where;
    std::vector<std::string> Names;
  };
  std::vector<Key> Keys;

  // A place below HKEY_USERS\USER, where USER is a person's SID or the default profile's key,
  // is looked up as the current user's place: each user's hive holds the current user's keys.
  // The catalogue's own spelling of the name, or nullptr when the key does not hold it.
  const char* NameAt(const Place& where, const std::string& name) const;
  const Key* Find(const Place& where) const;
  // A key a backup may remove: a catalogue key, or an ancestor of one at least three levels deep.
  bool MayRemove(const Place& where) const;
};
constexpr int kMinRemovalDepth = 3;

// A value's content for people, in UTF-8: REG_SZ "text", REG_DWORD 26 (0x0000001a), ...
std::string DescribeValue(const ValueState& state);
// "REG_SZ", "REG_DWORD", ... or "type N".
std::string TypeName(DWORD type);

}  // namespace qordex
