// Guards for the state that test programs share through a prefix: registry values, files on
// C:, keys a test creates. Each guard writes what it found into the prefix's undo journal
// before the test changes anything, and puts it back when it goes out of scope, so a failed
// assertion leaves nothing behind. A program that dies before its guards run (a crash, a
// timeout) leaves its journal entries; the next test program in the prefix plays them back
// before its first test (UndoLeftovers, from the test bed's main).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestBed.h"

namespace testbed {

// Puts back what the journal holds, newest entry first, and empties it. Returns how many
// entries it played back.
int UndoLeftovers();

// One registry value: what it holds (or its absence) is put back at the end.
class SavedValue {
 public:
  SavedValue(HKEY root, std::string key, std::string name, REGSAM view = kOwnView);
  ~SavedValue();
  SavedValue(const SavedValue&) = delete;
  SavedValue& operator=(const SavedValue&) = delete;

  // Sets (or, for an absent Value, deletes) the guarded value.
  void Put(const Value& value) const;
  const Value& Original() const { return original_; }

 private:
  HKEY root_;
  std::string key_, name_;
  REGSAM view_;
  Value original_;
  std::string entry_;
};

// A key the test creates: deleted, with everything below it, at the end.
class CreatedKey {
 public:
  CreatedKey(HKEY root, std::string key, REGSAM view = kOwnView);
  ~CreatedKey();
  CreatedKey(const CreatedKey&) = delete;
  CreatedKey& operator=(const CreatedKey&) = delete;

 private:
  HKEY root_;
  std::string key_;
  REGSAM view_;
  std::string entry_;
};

// A file: its bytes and attributes, or its absence, are put back at the end.
class SavedFile {
 public:
  explicit SavedFile(std::string path);
  ~SavedFile();
  SavedFile(const SavedFile&) = delete;
  SavedFile& operator=(const SavedFile&) = delete;

  const std::string& Path() const { return path_; }
  bool Exists() const;
  // The file's bytes; "" when it is missing.
  std::string Read() const;
  // Replaces the file with these bytes, read-only or not.
  void Write(const std::string& bytes) const;
  void Remove() const;

 private:
  std::string path_;
  std::string entry_;
};

// One place of the catalogue's registry state: a value, or (name empty) a key.
struct CatalogueSpot {
  HKEY root;
  std::string key, name;
  REGSAM view;
};
// Every value the catalogue names and every key it lies in (with its ancestors from the third
// level on), in each view the system has (both views on 64-bit Windows), each once.
std::vector<CatalogueSpot> CatalogueSpots();

// The catalogue's registry state: every value of CatalogueSpots journalled (SavedValue) and
// every key of it that is absent now journalled as one the test creates (CreatedKey), before the
// test changes anything; at the end the values are put back, then the keys that were absent
// are deleted.
class SavedCatalogue {
 public:
  SavedCatalogue();
  SavedCatalogue(const SavedCatalogue&) = delete;
  SavedCatalogue& operator=(const SavedCatalogue&) = delete;

 private:
  // Members end in reverse order: the values go back before the absent keys go.
  std::vector<std::unique_ptr<CreatedKey>> absentKeys_;
  std::vector<std::unique_ptr<SavedValue>> values_;
};

// c:\boot.ini, the boot menu's file before version 6, owned by one test.
class BootIniFile : public SavedFile {
 public:
  BootIniFile() : SavedFile(kPath) {}
  static constexpr char kPath[] = "c:\\boot.ini";
};

// A hive file as the platform's RegSaveKey writes it (and so as its RegLoadKey reads it),
// saved from a scratch key under HKEY_USERS into which fill(key) writes the hive's content.
void MakeHiveFile(const std::string& file, const std::function<void(const std::string& key)>& fill);

// A hive file loaded at HKEY_USERS\name for as long as this object lives, as the system
// loads a logged-on user's (not under a name of the tool's own).
class LoadedHive {
 public:
  LoadedHive(std::string name, const std::string& file);
  ~LoadedHive();
  LoadedHive(const LoadedHive&) = delete;
  LoadedHive& operator=(const LoadedHive&) = delete;
  LONG Code() const { return code_; }

 private:
  std::string name_;
  LONG code_;
};

// The bytes of a file; "" when it is missing.
std::string ReadFileBytes(const std::string& path);
// Replaces a file with these bytes, read-only or not.
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace testbed
