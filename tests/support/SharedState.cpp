#include "SharedState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "CatalogueModel.h"
#include "Handles.h"
#include "RegKey.h"

namespace testbed {
namespace {

// The journal: one subkey per guard alive (or left by a program that died), named by a
// sequence number so that the newest is played back first. HKCU\Software is one key in
// both registry views, so 32-bit and 64-bit test programs share it.
const char kJournal[] = "Software\\TarnikTestBed\\Undo";
const char kNext[] = "Next";

// The view a guard names, made explicit: the journal may be played back by a program of
// the other bitness, whose own view is the other one.
REGSAM ExplicitView(REGSAM view) {
  if (view != kOwnView) return view;
  if (sizeof(void*) == 8) return kView64;
  return UnderWow64() ? kView32 : kOwnView;
}

// Predefined roots are sign-extended 32-bit constants in both builds.
DWORD RootCode(HKEY root) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(root)); }
HKEY RootOf(DWORD code) { return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(code))); }

void SetDword(const tarnik::RegKey& entry, const char* name, DWORD value) {
  entry.SetValue(name, REG_DWORD, &value, sizeof value);
}
void SetText(const tarnik::RegKey& entry, const char* name, const std::string& text) {
  entry.SetValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}
void SetBytes(const tarnik::RegKey& entry, const char* name, const std::string& bytes) {
  entry.SetValue(name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}
DWORD Dword(const tarnik::RegKey& entry, const char* name) {
  DWORD type = 0, value = 0, size = 0;
  return entry.QueryDword(name, &type, &value, &size) == ERROR_SUCCESS ? value : 0;
}
std::string Data(const tarnik::RegKey& entry, const char* name) {
  DWORD type = 0;
  std::string data;
  entry.QueryData(name, &type, &data);
  return data;
}
std::string Text(const tarnik::RegKey& entry, const char* name) {
  return tarnik::StringFromRegData(REG_SZ, Data(entry, name));
}

// Adds an entry of this kind; fill writes its fields. Returns the entry's name.
template <typename Fill>
std::string Record(const char* kind, Fill fill) {
  tarnik::RegKey journal;
  if (const LONG r = journal.Create(HKEY_CURRENT_USER, kJournal, KEY_READ | KEY_WRITE); r != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot open the undo journal: " << r;
    return {};
  }
  const DWORD number = Dword(journal, kNext);
  SetDword(journal, kNext, number + 1);
  char name[16];
  std::snprintf(name, sizeof name, "%08lu", static_cast<unsigned long>(number));
  tarnik::RegKey entry;
  if (const LONG r = entry.Create(journal.Handle(), name, KEY_READ | KEY_WRITE); r != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot add to the undo journal: " << r;
    return {};
  }
  SetText(entry, "Kind", kind);
  fill(entry);
  return name;
}

void WriteFileAs(const std::string& path, bool exists, DWORD attributes, const std::string& bytes) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!exists) {
    DeleteFileA(path.c_str());
    return;
  }
  WriteFileBytes(path, bytes);
  SetFileAttributesA(path.c_str(), attributes);
}

// Puts back what one entry holds and deletes the entry. Returns a line for the log.
std::string PlayBack(const std::string& name) {
  if (name.empty()) return {};
  tarnik::RegKey journal;
  if (journal.Open(HKEY_CURRENT_USER, kJournal, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return {};
  std::string done;
  {
    tarnik::RegKey entry;
    if (entry.Open(journal.Handle(), name, KEY_READ) != ERROR_SUCCESS) return {};
    const std::string kind = Text(entry, "Kind");
    const HKEY root = RootOf(Dword(entry, "Root"));
    const std::string key = Text(entry, "Key");
    const REGSAM view = Dword(entry, "View");
    if (kind == "value") {
      const std::string value = Text(entry, "Name");
      PutValue(root, key, value,
               Dword(entry, "Exists") ? Value::Raw(Dword(entry, "Type"), Data(entry, "Data")) : Value::Absent(), view);
      done = "value " + key + "\\" + value;
    } else if (kind == "key") {
      DeleteKeyTree(root, key, view);
      done = "key " + key;
    } else if (kind == "file") {
      const std::string path = Text(entry, "Path");
      WriteFileAs(path, Dword(entry, "Exists") != 0, Dword(entry, "Attributes"), Data(entry, "Data"));
      done = "file " + path;
    }
  }
  tarnik::DeleteSubKey(journal.Handle(), std::wstring(name.begin(), name.end()), 0);
  return done;
}

}  // namespace

int UndoLeftovers() {
  std::vector<std::string> entries;
  {
    tarnik::RegKey journal;
    if (journal.Open(HKEY_CURRENT_USER, kJournal, KEY_READ) != ERROR_SUCCESS) return 0;
    // The entries' names are the journal's own sequence numbers: digits only.
    for (const std::wstring& name : journal.SubKeyNames()) entries.emplace_back(name.begin(), name.end());
  }
  // Newest first: where two guards held one value, the older one's state is the one to keep.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    std::fprintf(stderr, "test bed: put back the %s that an earlier test program left changed\n",
                 PlayBack(*it).c_str());
  return static_cast<int>(entries.size());
}

SavedValue::SavedValue(HKEY root, std::string key, std::string name, REGSAM view)
    : root_(root), key_(std::move(key)), name_(std::move(name)), view_(view) {
  original_ = GetValue(root_, key_, name_, view_);
  entry_ = Record("value", [&](const tarnik::RegKey& entry) {
    SetDword(entry, "Root", RootCode(root_));
    SetText(entry, "Key", key_);
    SetText(entry, "Name", name_);
    SetDword(entry, "View", static_cast<DWORD>(ExplicitView(view_)));
    SetDword(entry, "Exists", static_cast<DWORD>(original_.exists));
    SetDword(entry, "Type", original_.type);
    SetBytes(entry, "Data", original_.data);
  });
}

SavedValue::~SavedValue() { PlayBack(entry_); }

void SavedValue::Put(const Value& value) const { PutValue(root_, key_, name_, value, view_); }

CreatedKey::CreatedKey(HKEY root, std::string key, REGSAM view) : root_(root), key_(std::move(key)), view_(view) {
  entry_ = Record("key", [&](const tarnik::RegKey& entry) {
    SetDword(entry, "Root", RootCode(root_));
    SetText(entry, "Key", key_);
    SetDword(entry, "View", static_cast<DWORD>(ExplicitView(view_)));
  });
}

CreatedKey::~CreatedKey() { PlayBack(entry_); }

SavedFile::SavedFile(std::string path) : path_(std::move(path)) {
  const DWORD attributes = GetFileAttributesA(path_.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  const std::string bytes = exists ? ReadFileBytes(path_) : std::string();
  entry_ = Record("file", [&](const tarnik::RegKey& entry) {
    SetText(entry, "Path", path_);
    SetDword(entry, "Exists", static_cast<DWORD>(exists));
    SetDword(entry, "Attributes", attributes);
    SetBytes(entry, "Data", bytes);
  });
}

SavedFile::~SavedFile() { PlayBack(entry_); }

bool SavedFile::Exists() const { return GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES; }
std::string SavedFile::Read() const { return ReadFileBytes(path_); }
void SavedFile::Write(const std::string& bytes) const { WriteFileBytes(path_, bytes); }
void SavedFile::Remove() const { WriteFileAs(path_, false, 0, {}); }

std::vector<CatalogueSpot> CatalogueSpots() {
  std::vector<REGSAM> views = {kOwnView};
  // 64-bit Windows: the x86 build under WOW64 and the x64 build both reach the two views.
  if (UnderWow64() || sizeof(void*) == 8) views = {kView32, kView64};
  std::vector<CatalogueSpot> spots;
  auto add = [&](const CatalogueSpot& s) {
    for (const CatalogueSpot& o : spots)
      if (o.root == s.root && o.key == s.key && o.name == s.name && o.view == s.view) return;
    spots.push_back(s);
  };
  for (const ItemModel& item : CatalogueModel(ThisSystem()))
    for (const Touch& t : item.touches)
      for (REGSAM view : views) {
        int depth = 1;
        for (size_t at = t.key.find('\\'); at != std::string::npos; at = t.key.find('\\', at + 1))
          if (++depth > 3) add({t.root, t.key.substr(0, at), "", view});
        add({t.root, t.key, "", view});
        add({t.root, t.key, t.name, view});
      }
  return spots;
}

SavedCatalogue::SavedCatalogue() {
  for (const CatalogueSpot& s : CatalogueSpots()) {
    if (!s.name.empty())
      values_.push_back(std::make_unique<SavedValue>(s.root, s.key, s.name, s.view));
    else if (!KeyExists(s.root, s.key, s.view))
      absentKeys_.push_back(std::make_unique<CreatedKey>(s.root, s.key, s.view));
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

namespace {

void EnableHivePrivileges() {
  tarnik::UniqueKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.put())) return;
  for (const char* name : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
    TOKEN_PRIVILEGES privileges = {1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    if (LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
  }
}

}  // namespace

void MakeHiveFile(const std::string& file, const std::function<void(const std::string& key)>& fill) {
  const std::string scratch = "TarnikTest.HiveScratch";
  DeleteKeyTree(HKEY_USERS, scratch);
  tarnik::RegKey().Create(HKEY_USERS, scratch, KEY_WRITE);
  fill(scratch);
  DeleteFileA(file.c_str());
  EnableHivePrivileges();
  tarnik::RegKey key;
  if (key.Open(HKEY_USERS, scratch, KEY_READ) == ERROR_SUCCESS) RegSaveKeyA(key.Handle(), file.c_str(), nullptr);
  DeleteKeyTree(HKEY_USERS, scratch);
}

LoadedHive::LoadedHive(std::string name, const std::string& file) : name_(std::move(name)) {
  EnableHivePrivileges();
  code_ = RegLoadKeyA(HKEY_USERS, name_.c_str(), file.c_str());
}

LoadedHive::~LoadedHive() {
  if (code_ == ERROR_SUCCESS) RegUnLoadKeyA(HKEY_USERS, name_.c_str());
}

}  // namespace testbed
