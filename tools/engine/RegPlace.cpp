#include "RegPlace.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "HiveNames.h"
#include "Text.h"

namespace qordex {
namespace {

bool StartsWithText(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

}  // namespace

std::wstring WidenAscii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool PlainText(const ValueState& state, std::wstring* text) {
  std::wstring read;
  if (state.Type != REG_SZ || !RegText(state.Type, state.Data, &read) ||
      state.Data != Bytes16(read) + std::string(2, '\0'))
    return false;
  for (wchar_t c : read)
    if (c < 0x20) return false;
  *text = read;
  return true;
}

std::string Bytes16(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xff);
    bytes += static_cast<char>((c >> 8) & 0xff);
  }
  return bytes;
}

ValueState ValueState::Dword(DWORD value) {
  return {true, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value)};
}

ValueState ValueState::Sz(const std::string& text) { return {true, REG_SZ, Bytes16(WidenAscii(text)) + std::string(2, '\0')}; }

bool SamePlace(const Place& a, const Place& b) {
  return a.Root == b.Root && a.View64 == b.View64 && SameText(a.Key, b.Key);
}

std::string PlaceIndexKey(const Place& where, const std::string& name) {
  // Folded as SameText compares; the folded key's length keeps the key and the name apart.
  const std::string key = FoldCase(where.Key);
  return std::to_string(reinterpret_cast<uintptr_t>(where.Root)) + (where.View64 ? "|1|" : "|0|") +
         std::to_string(key.size()) + "|" + key + FoldCase(name);
}

bool AtOrBelow(const Place& b, const Place& a) {
  if (a.Root != b.Root || a.View64 != b.View64) return false;
  return SameText(a.Key, b.Key) || (b.Key.size() > a.Key.size() && b.Key[a.Key.size()] == '\\' &&
                                    StartsWithText(b.Key, a.Key));
}

bool IsRedirected(HKEY root, const std::string& key) {
  return (root == HKEY_LOCAL_MACHINE && StartsWithText(key, "SOFTWARE\\")) ||
         (root == HKEY_CLASSES_ROOT && StartsWithText(key, "CLSID\\"));
}

Place PlaceOf(HKEY root, const std::string& key, bool wow64Asked, bool twoViews) {
#ifdef _WIN64
  // A 64-bit program's own view is the 64-bit one: every value it writes lands there.
  (void)wow64Asked;
  (void)twoViews;
  return {root, key, IsRedirected(root, key)};
#else
  return {root, key, wow64Asked && twoViews && IsRedirected(root, key)};
#endif
}

std::string RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (root == HKEY_USERS) return "HKEY_USERS";
  return "";
}

Place InUserHive(const std::string& user, const Place& currentUser) {
  return {HKEY_USERS, user + "\\" + currentUser.Key, false};
}

bool SplitUserPlace(const Place& where, std::string* user, Place* currentUser) {
  const size_t slash = where.Key.find('\\');
  if (where.Root != HKEY_USERS || slash == 0 || slash == std::string::npos || slash + 1 == where.Key.size())
    return false;
  *user = where.Key.substr(0, slash);
  *currentUser = {HKEY_CURRENT_USER, where.Key.substr(slash + 1), false};
  return true;
}

int KeyDepth(const std::string& key) {
  int depth = key.empty() ? 0 : 1;
  for (char c : key) depth += c == '\\';
  return depth;
}

std::string EditorPath(const Place& place, bool twoViews) {
  std::string key = place.Key;
  if (twoViews && !place.View64 && IsRedirected(place.Root, key)) {
    // The 64-bit editor shows the 32-bit copy of HKLM\SOFTWARE\X as HKLM\SOFTWARE\Wow6432Node\X
    // and that of HKCR\CLSID\X as HKCR\Wow6432Node\CLSID\X.
    if (place.Root == HKEY_LOCAL_MACHINE)
      key = key.substr(0, 9) + "Wow6432Node\\" + key.substr(9);
    else
      key = "Wow6432Node\\" + key;
  }
  return RootName(place.Root) + "\\" + key;
}

bool PlaceFromEditorPath(const std::string& path, bool twoViews, Place* place) {
  const size_t slash = path.find('\\');
  if (slash == std::string::npos || slash + 1 == path.size()) return false;
  const std::string root = path.substr(0, slash);
  std::string key = path.substr(slash + 1);
  Place p;
  for (HKEY r : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS})
    if (SameText(root, RootName(r))) p.Root = r;
  if (!p.Root) return false;
  bool view32 = false;
  if (twoViews && p.Root == HKEY_LOCAL_MACHINE && StartsWithText(key, "SOFTWARE\\Wow6432Node\\")) {
    key = key.substr(0, 9) + key.substr(21);
    view32 = true;
  } else if (twoViews && p.Root == HKEY_CLASSES_ROOT && StartsWithText(key, "Wow6432Node\\")) {
    key = key.substr(12);
    view32 = true;
  }
  // A Wow6432Node path of a key that is not redirected names nothing the tool writes.
  if (view32 && !IsRedirected(p.Root, key)) return false;
  p.Key = key;
  p.View64 = twoViews && !view32 && IsRedirected(p.Root, key);
  *place = p;
  return true;
}

namespace {

// True for the key of a person's hive under HKEY_USERS, as a run loads it: a SID (no service
// account's, whose hive is no person's) or the default profile's.
bool PersonsHive(const std::string& user) {
  if (SameText(user, kDefaultProfileKey)) return true;
  if (!StartsWithText(user, "S-1-") || IsServiceAccount(user)) return false;
  for (char c : user)
    if (c != '-' && c != 'S' && c != 's' && (c < '0' || c > '9')) return false;
  return true;
}

// The place the catalogue names for a place: a person's hive holds the current user's keys.
Place CataloguePlace(const Place& where) {
  std::string user;
  Place currentUser;
  return SplitUserPlace(where, &user, &currentUser) && PersonsHive(user) ? currentUser : where;
}

}  // namespace

const KeySet::Key* KeySet::Find(const Place& given) const {
  const Place where = CataloguePlace(given);
  for (const Key& key : Keys)
    if (SamePlace(key.Where, where)) return &key;
  return nullptr;
}

const char* KeySet::NameAt(const Place& where, const std::string& name) const {
  if (const Key* key = Find(where))
    for (const std::string& n : key->Names)
      if (SameText(n, name)) return n.c_str();
  return nullptr;
}

bool KeySet::MayRemove(const Place& given) const {
  // Below HKEY_USERS the user's hive is the root: HKEY_USERS\USER\A\B is as deep as HKCU\A\B.
  if (given.Root == HKEY_USERS && CataloguePlace(given).Root == HKEY_USERS) return false;
  const Place where = CataloguePlace(given);
  for (const Key& key : Keys) {
    if (SamePlace(key.Where, where)) return true;
    if (KeyDepth(where.Key) >= kMinRemovalDepth && AtOrBelow(key.Where, where)) return true;
  }
  return false;
}

std::string ViewLabel(const Place& where, bool twoViews) {
  if (!twoViews || !IsRedirected(where.Root, where.Key)) return "";
  return where.View64 ? "64-bit view" : "32-bit view";
}

std::string TypeName(DWORD type) {
  static const char* const kNames[] = {"REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD",
                                       "REG_DWORD_BIG_ENDIAN", "REG_LINK", "REG_MULTI_SZ", "REG_RESOURCE_LIST",
                                       "REG_FULL_RESOURCE_DESCRIPTOR", "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD"};
  if (type < sizeof kNames / sizeof kNames[0]) return kNames[type];
  return "type " + std::to_string(type);
}

std::string DescribeValue(const ValueState& state) {
  if (!state.Exists) return "absent";
  std::wstring text;
  if (PlainText(state, &text)) return "REG_SZ \"" + Utf8(text) + "\"";
  if (state.Type == REG_DWORD && state.Data.size() == 4) {
    DWORD value = 0;
    std::memcpy(&value, state.Data.data(), 4);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "REG_DWORD %ld (0x%08lx)", static_cast<long>(static_cast<int32_t>(value)),
                  static_cast<unsigned long>(value));
    return buffer;
  }
  std::string s = TypeName(state.Type) + " " + std::to_string(state.Data.size()) + " bytes";
  for (size_t i = 0; i < state.Data.size() && i < 16; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, " %02x", static_cast<unsigned char>(state.Data[i]));
    s += b;
  }
  if (state.Data.size() > 16) s += " ...";
  return s;
}

}  // namespace qordex
