// Hostile registry state at every value the catalogue's checks or the OS record read:
// wrong types, a 16 MiB string, a string without its NUL, a REG_MULTI_SZ, a zero-length
// REG_NONE, and a 32 KiB "ProgramFilesDir". Each call must give its fixed answer, read
// nothing past the data and change nothing it does not own.
#include <gtest/gtest.h>

#include <cstdio>

#include "RegKey.h"
#include "Reliability.h"

namespace {

using reliability::Touch;
using testbed::Value;

const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

struct Form {
  const char* name;
  Value (*make)(const Value& optimized);
  bool stringOptimizedReadsEqual;  // a string read of this form gives the optimized text
  bool withoutNul;                 // stored through the wide API, which keeps the length given
};

// The ANSI API stores a terminating NUL that the data lacks; the wide one stores the bytes
// it is given, so a string without its NUL is planted through it.
void Plant(const Touch& t, const Value& v, bool withoutNul) {
  if (!withoutNul) return testbed::PutValue(t.root, t.key, t.name, v, t.view);
  tarnik::RegKey key;
  ASSERT_EQ(key.Create(t.root, t.key, KEY_SET_VALUE | t.view), ERROR_SUCCESS);
  const std::wstring name(t.name.begin(), t.name.end()), data(v.data.begin(), v.data.end());
  key.SetValue(name, v.type, data.data(), static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

std::string TextOf(const Value& v) { return v.type == REG_SZ ? std::string(v.data.c_str()) : std::string(); }

const Form kForms[] = {
    {"REG_BINARY", [](const Value&) { return Value::Raw(REG_BINARY, "abcd"); }, false, false},
    {"REG_DWORD", [](const Value&) { return Value::Dword(7); }, false, false},
    {"16 MiB REG_SZ", [](const Value&) { return Value::Raw(REG_SZ, std::string(16 << 20, 'x') + '\0'); }, false, false},
    // The optimized text itself, without its NUL: read exactly, nothing after it.
    {"REG_SZ without NUL",
     [](const Value& o) { return Value::Raw(REG_SZ, o.type == REG_SZ ? TextOf(o) : std::string("1")); }, true, true},
    {"REG_MULTI_SZ",
     [](const Value& o) { return Value::Raw(REG_MULTI_SZ, TextOf(o) + std::string("\0x\0\0", 4)); }, false, false},
    {"zero-length REG_NONE", [](const Value&) { return Value::Raw(REG_NONE, ""); }, false, false},
};

using Snapshot = std::vector<Value>;
Snapshot Take(const std::vector<Touch>& touches) {
  Snapshot s;
  for (const Touch& t : touches) s.push_back(testbed::GetValue(t.root, t.key, t.name, t.view));
  return s;
}

TEST(HostileState, EveryCheckedValueInEveryForm) {
  testbed::TarnikDll dll;
  ASSERT_TRUE(dll.module);
  const reliability::System sys = reliability::ThisSystem();
  const std::vector<Touch> all = reliability::AllTouches(sys);
  int tried = 0;
  for (const testbed::ItemModel& c : testbed::CatalogueModel(sys)) {
    if (!c.sets) continue;
    for (const Touch& t : c.touches) {
      if (!t.checked) continue;
      std::vector<Touch> rest;
      for (const Touch& o : all)
        if (!(o.key == t.key && o.name == t.name && o.view == t.view)) rest.push_back(o);
      for (const Form& form : kForms) {
        const std::string row = std::to_string(c.category) + "." + std::to_string(c.item) + " " + t.name + " as " +
                                form.name;
        dll.Apply(c.category, c.item);  // the item's other values hold their optimized settings
        const testbed::SavedValue optimized(t.root, t.key, t.name, t.view);
        Plant(t, form.make(t.afterApply), form.withoutNul);
        const Value stored = testbed::GetValue(t.root, t.key, t.name, t.view);
        const Snapshot others = Take(rest);
        // Only a string read of the optimized text without its NUL still holds the setting.
        const bool expectNeed = c.checks && !(form.stringOptimizedReadsEqual && t.afterApply.type == REG_SZ);
        EXPECT_EQ(dll.Need(c.category, c.item), expectNeed) << row;
        EXPECT_EQ(testbed::GetValue(t.root, t.key, t.name, t.view), stored) << row << ": the check changed it";
        dll.Apply(c.category, c.item);
        EXPECT_EQ(testbed::GetValue(t.root, t.key, t.name, t.view), t.afterApply) << row << ": apply";
        EXPECT_FALSE(dll.Need(c.category, c.item)) << row << " after apply";
        EXPECT_EQ(Take(rest), others) << row << ": values of other items changed";
        ++tried;
      }
    }
  }
  std::printf("hostile state: %d catalogue values x forms tried\n", tried);
}

// The OS record's reads: "ProgramFilesDir" and the DirectX "Version". A string-type value of
// any length, or nothing, is read; data of another type in "ProgramFilesDir" is the record's
// one error, raised to the host as its structured exception.
TEST(HostileState, TheOSRecordsReads) {
  const testbed::SavedValue programFiles(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir");
  const testbed::SavedValue directX(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", "Version");
  struct Case {
    const char* name;
    Value value;
    bool raises;
    bool withoutNul = false;
  };
  const std::vector<Case> cases = {
      {"REG_DWORD", Value::Dword(1), true},
      {"REG_BINARY", Value::Raw(REG_BINARY, "C:\\x"), true},
      {"REG_MULTI_SZ", Value::Raw(REG_MULTI_SZ, std::string("C:\\Program Files\0\0", 18)), true},
      {"zero-length REG_NONE", Value::Raw(REG_NONE, ""), false},
      {"32 KiB REG_SZ", Value::Sz(std::string(32 << 10, 'p')), false},
      {"16 MiB REG_SZ", Value::Raw(REG_SZ, std::string(16 << 20, 'p') + '\0'), false},
      {"REG_SZ without NUL", Value::Raw(REG_SZ, "C:\\Program Files"), false, true},
      {"REG_EXPAND_SZ", Value::Raw(REG_EXPAND_SZ, std::string("%ProgramFiles%\0", 15)), false},
  };
  const std::string host = testbed::BinFolder() + "sehhost.exe " + testbed::BinFolder() + "TarnikS1.dll ";
  int tried = 0;
  for (const Case& c : cases) {
    const Touch at{HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", testbed::kOwnView, {}, {}};
    Plant(at, c.value, c.withoutNul);
    const Value stored = testbed::GetValue(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir");
    const testbed::RunResult r = testbed::RunProgram(host + "need 4 1");
    if (c.raises)
      EXPECT_NE(r.output.find("exception 0xE0545331"), std::string::npos) << c.name << ": " << r.output;
    else
      EXPECT_NE(r.output.find("returned"), std::string::npos) << c.name << ": " << r.output;
    EXPECT_EQ(testbed::GetValue(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir"), stored) << c.name;
    ++tried;
  }
  programFiles.Put(programFiles.Original());
  // The DirectX version is read and dropped whatever it holds.
  for (const Case& c : cases) {
    Plant({HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", "Version", testbed::kOwnView, {}, {}}, c.value,
          c.withoutNul);
    const testbed::RunResult r = testbed::RunProgram(host + "need 4 1");
    EXPECT_NE(r.output.find("returned"), std::string::npos) << "DirectX Version as " << c.name << ": " << r.output;
    ++tried;
  }
  std::printf("hostile state: %d forms of the OS record's two values tried\n", tried);
}

}  // namespace
