// The registry primitives over every value state a read can meet, in both registry views.
// States are prepared and checked with the Win32 API directly. Then the wide forms of the
// key owner that the tools use: subkey names of every length and script, a value's bytes as
// stored, the views kept apart, and an open that fails leaving the key as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "RegKey.h"
#include "TestBed.h"
#include "UQordexOpti.h"

namespace {

using testbed::Value;

const char kKey[] = "Software\\TarnikTest\\Primitives";
const char kName[] = "V";

std::string Bytes(const char* data, size_t size) { return std::string(data, size); }

class Primitives : public testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      for (REGSAM view : {testbed::kView32, testbed::kView64}) testbed::DeleteKeyTree(root, "Software\\TarnikTest", view);
  }
  tarnik::TQordexOpti opti;
};

TEST_F(Primitives, AccessMaskAsksForThe64BitViewOnlyUnderWow64) {
  EXPECT_EQ(opti.OSInfo->IsWow64, testbed::UnderWow64());
  const struct {
    bool wow64Flag, isWow64;
    REGSAM mask;
  } cases[] = {{false, false, 0x000F003F}, {true, false, 0x000F003F}, {false, true, 0x000F003F}, {true, true, 0x000F013F}};
  for (const auto& c : cases) {
    opti.OSInfo->IsWow64 = c.isWow64;
    EXPECT_EQ(opti.RegAccessMask(c.wow64Flag), c.mask) << c.wow64Flag << c.isWow64;
  }
}

// What each read yields for a value state stored in the process's own view.
struct ReadCase {
  const char* what;
  bool createKey;
  Value stored;
  std::string asString;  // ReadRegString, default "-1"
  int asInteger;         // ReadRegInteger, default -7
};

std::vector<ReadCase> ReadCases() {
  const std::string mib(1 << 20, 'x');
  return {
      {"key missing", false, Value::Absent(), "-1", -7},
      {"value missing", true, Value::Absent(), "", -7},
      {"string", true, Value::Sz("abc"), "abc", -7},
      {"string holding a digit", true, Value::Sz("1"), "1", -7},
      {"string of zero bytes", true, Value::Raw(REG_SZ, ""), "", -7},
      {"string without its NUL", true, Value::Raw(REG_SZ, "abc"), "abc", -7},
      {"string cut at its first NUL", true, Value::Raw(REG_SZ, Bytes("a\0b\0", 4)), "a", -7},
      {"expandable string, not expanded", true, Value::Raw(REG_EXPAND_SZ, Bytes("%PATH%\0", 7)), "%PATH%", -7},
      {"dword 0", true, Value::Dword(0), Bytes("\0\0\0\0", 4), 0},
      {"dword 1", true, Value::Dword(1), Bytes("\1\0\0\0", 4), 1},
      {"dword all ones", true, Value::Dword(0xFFFFFFFF), "\xFF\xFF\xFF\xFF", -1},
      {"dword of two bytes", true, Value::Raw(REG_DWORD, Bytes("\1\0", 2)), Bytes("\1\0", 2), -7},
      {"four-byte binary", true, Value::Raw(REG_BINARY, Bytes("\1\0\0\0", 4)), Bytes("\1\0\0\0", 4), -7},
      {"big-endian dword", true, Value::Raw(REG_DWORD_BIG_ENDIAN, Bytes("\0\0\0\1", 4)), Bytes("\0\0\0\1", 4), -7},
      {"qword", true, Value::Raw(REG_QWORD, Bytes("\1\0\0\0\0\0\0\0", 8)), Bytes("\1\0\0\0\0\0\0\0", 8), -7},
      {"multi-string, whole with its NULs", true, Value::Raw(REG_MULTI_SZ, Bytes("a\0b\0\0", 5)), Bytes("a\0b\0\0", 5), -7},
      {"none of zero length", true, Value::Raw(REG_NONE, ""), "", -7},
      {"string of 1 MiB", true, Value::Sz(mib), mib, -7},
  };
}

TEST_F(Primitives, ReadsYieldTheFixedOutcomeOfEveryValueState) {
  const bool wow64 = testbed::UnderWow64();
  int row = 0;
  for (const ReadCase& c : ReadCases()) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      Clean();
      if (c.createKey) testbed::PutValue(root, kKey, "other", Value::Dword(5));
      testbed::PutValue(root, kKey, kName, c.stored);
      const std::string where = std::string("row ") + std::to_string(row) + " (" + c.what + ") under " +
                                (root == HKEY_CURRENT_USER ? "HKCU" : "HKLM");
      EXPECT_EQ(opti.ReadRegString(root, kKey, kName, "-1", false), c.asString) << where;
      EXPECT_EQ(opti.ReadRegInteger(root, kKey, kName, -7, false), c.asInteger) << where;
      // HKLM\Software has two views under WOW64: the 64-bit one does not hold the key.
      const bool separateView = wow64 && root == HKEY_LOCAL_MACHINE;
      EXPECT_EQ(opti.ReadRegString(root, kKey, kName, "-1", true), separateView ? "-1" : c.asString) << where;
      EXPECT_EQ(opti.ReadRegInteger(root, kKey, kName, -7, true), separateView ? -7 : c.asInteger) << where;
    }
    ++row;
  }
}

TEST_F(Primitives, WritesReplaceAValueOfAnotherType) {
  const struct {
    const char* what;
    Value before;
    bool integer;
    Value after;
  } cases[] = {
      {"integer over a string", Value::Sz("1"), true, Value::Dword(38)},
      {"integer over a qword", Value::Raw(REG_QWORD, std::string(8, '\0')), true, Value::Dword(38)},
      {"integer over nothing", Value::Absent(), true, Value::Dword(38)},
      {"integer over an integer", Value::Dword(7), true, Value::Dword(38)},
      {"string over an integer", Value::Dword(1), false, Value::Sz("10000")},
      {"string over an expandable string", Value::Raw(REG_EXPAND_SZ, Bytes("%X%\0", 4)), false, Value::Sz("10000")},
      {"string over a multi-string", Value::Raw(REG_MULTI_SZ, Bytes("a\0\0", 3)), false, Value::Sz("10000")},
      {"string over nothing", Value::Absent(), false, Value::Sz("10000")},
  };
  for (const auto& c : cases) {
    testbed::PutValue(HKEY_CURRENT_USER, kKey, kName, c.before);
    if (c.integer)
      opti.WriteRegInteger(HKEY_CURRENT_USER, kKey, kName, 38, false);
    else
      opti.WriteRegString(HKEY_CURRENT_USER, kKey, kName, "10000", false);
    EXPECT_EQ(testbed::GetValue(HKEY_CURRENT_USER, kKey, kName), c.after) << c.what;
  }
  opti.WriteRegString(HKEY_CURRENT_USER, kKey, kName, "", false);
  EXPECT_EQ(testbed::GetValue(HKEY_CURRENT_USER, kKey, kName), Value::Raw(REG_SZ, Bytes("\0", 1)))
      << "the empty string is one NUL byte";
  opti.WriteRegInteger(HKEY_CURRENT_USER, kKey, kName, -1, false);
  EXPECT_EQ(testbed::GetValue(HKEY_CURRENT_USER, kKey, kName), Value::Dword(0xFFFFFFFF));
}

TEST_F(Primitives, WritesCreateEveryMissingLevel) {
  const std::string deep = std::string(kKey) + "\\a\\b\\c";
  opti.WriteRegInteger(HKEY_CURRENT_USER, deep, kName, 1, false);
  EXPECT_EQ(testbed::GetValue(HKEY_CURRENT_USER, deep, kName), Value::Dword(1));
  opti.WriteRegString(HKEY_CURRENT_USER, std::string("\\") + kKey + "\\d", kName, "x", false);
  EXPECT_EQ(testbed::GetValue(HKEY_CURRENT_USER, std::string(kKey) + "\\d", kName), Value::Sz("x"))
      << "a leading backslash is dropped";
}

TEST_F(Primitives, DeleteRemovesTheValueAndKeepsTheKey) {
  testbed::PutValue(HKEY_CURRENT_USER, kKey, kName, Value::Dword(1));
  opti.DeleteRegValue(HKEY_CURRENT_USER, kKey, kName, false);
  EXPECT_FALSE(testbed::GetValue(HKEY_CURRENT_USER, kKey, kName).exists);
  EXPECT_TRUE(testbed::KeyExists(HKEY_CURRENT_USER, kKey));
  // Missing value and missing key: nothing happens, nothing is created.
  opti.DeleteRegValue(HKEY_CURRENT_USER, kKey, kName, false);
  opti.DeleteRegValue(HKEY_CURRENT_USER, std::string(kKey) + "\\none", kName, false);
  EXPECT_FALSE(testbed::KeyExists(HKEY_CURRENT_USER, std::string(kKey) + "\\none"));
}

TEST_F(Primitives, TheWow64FlagReachesThe64BitViewOnlyUnderWow64) {
  const bool wow64 = testbed::UnderWow64();
  opti.WriteRegInteger(HKEY_LOCAL_MACHINE, kKey, "I", 64, true);
  opti.WriteRegString(HKEY_LOCAL_MACHINE, kKey, "S", "Y", true);
  EXPECT_EQ(testbed::GetValue(HKEY_LOCAL_MACHINE, kKey, "I", testbed::kView64), Value::Dword(64));
  EXPECT_EQ(testbed::GetValue(HKEY_LOCAL_MACHINE, kKey, "S", testbed::kView64), Value::Sz("Y"));
  EXPECT_EQ(testbed::GetValue(HKEY_LOCAL_MACHINE, kKey, "I", testbed::kView32).exists, !wow64);
  opti.DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, "I", true);
  EXPECT_FALSE(testbed::GetValue(HKEY_LOCAL_MACHINE, kKey, "I", testbed::kView64).exists);

  opti.WriteRegInteger(HKEY_LOCAL_MACHINE, kKey, "J", 32, false);
  EXPECT_EQ(testbed::GetValue(HKEY_LOCAL_MACHINE, kKey, "J", testbed::kView32), Value::Dword(32));
  EXPECT_EQ(testbed::GetValue(HKEY_LOCAL_MACHINE, kKey, "J", testbed::kView64).exists, !wow64);
  // HKCU\Software is one key in both views.
  opti.WriteRegInteger(HKEY_CURRENT_USER, kKey, "K", 1, true);
  EXPECT_EQ(opti.ReadRegInteger(HKEY_CURRENT_USER, kKey, "K", 0, false), 1);
}

TEST_F(Primitives, AnEmptyKeyPathIsTheRootItself) {
  // Writing a value straight under HKCU would touch the user's profile root; reading
  // and deleting a missing one there shows that the root opens without creating anything.
  EXPECT_EQ(opti.ReadRegString(HKEY_CURRENT_USER, "", "TarnikTestNoSuchValue", "-1", false), "");
  EXPECT_EQ(opti.ReadRegInteger(HKEY_CURRENT_USER, "", "TarnikTestNoSuchValue", -7, false), -7);
}

// ---- the wide forms of the key owner ----

using WideRegKey = Primitives;
using tarnik::RegKey;
const wchar_t kWideKey[] = L"Software\\TarnikTest\\RegKey";

TEST_F(WideRegKey, ListsEverySubkeyByItsWholeName) {
  const std::vector<std::wstring> names = {L"a", std::wstring(255, L'L'), L"\u00c4\u20ac\u0130", L"with space"};
  RegKey parent;
  ASSERT_EQ(ERROR_SUCCESS, parent.Create(HKEY_CURRENT_USER, kWideKey, KEY_ALL_ACCESS));
  for (const std::wstring& name : names) {
    RegKey child;
    ASSERT_EQ(ERROR_SUCCESS, child.Create(parent.Handle(), name, KEY_READ)) << name.size();
  }
  std::vector<std::wstring> listed = parent.SubKeyNames();
  std::vector<std::wstring> expected = names;
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, listed);

  RegKey empty;
  ASSERT_EQ(ERROR_SUCCESS, empty.Open(parent.Handle(), L"a", KEY_READ));
  EXPECT_TRUE(empty.SubKeyNames().empty());
}

TEST_F(WideRegKey, ReadsAValuesBytesAsStored) {
  const struct {
    const char* what;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {"text with its NUL", REG_SZ, std::string("a\0\0\0", 4)},
      {"text of an odd byte count", REG_SZ, std::string("a\0b", 3)},
      {"text with a NUL inside", REG_EXPAND_SZ, std::string("a\0\0\0b\0\0\0", 8)},
      {"no bytes", REG_BINARY, ""},
      {"list of two", REG_MULTI_SZ, std::string("x\0\0\0y\0\0\0\0\0", 10)},
  };
  RegKey key;
  ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kWideKey, KEY_ALL_ACCESS));
  const std::wstring name = L"V\u00e4";
  for (const auto& c : cases) {
    ASSERT_EQ(ERROR_SUCCESS, key.SetValue(name, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()))) << c.what;
    DWORD type = REG_NONE;
    std::string read = "sentinel";
    ASSERT_EQ(ERROR_SUCCESS, key.QueryData(name, &type, &read)) << c.what;
    EXPECT_EQ(c.type, type) << c.what;
    EXPECT_EQ(c.bytes, read) << c.what;
  }
  DWORD count = 0;
  EXPECT_EQ(ERROR_SUCCESS, key.ValueCount(&count));
  EXPECT_EQ(1u, count);
  ASSERT_EQ(ERROR_SUCCESS, key.DeleteValue(name));
  std::string untouched = "sentinel";
  DWORD type = 0xdeadbeef;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.QueryData(name, &type, &untouched));
  EXPECT_EQ("sentinel", untouched);
}

TEST_F(WideRegKey, AnOpenThatFailsLeavesTheKeyAsItWas) {
  RegKey key;
  ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kWideKey, KEY_ALL_ACCESS));
  const HKEY before = key.Handle();
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.Open(HKEY_CURRENT_USER, std::wstring(kWideKey) + L"\\Missing", KEY_READ));
  EXPECT_EQ(before, key.Handle());
  const char data[] = "x";
  EXPECT_EQ(ERROR_SUCCESS, key.SetValue(L"Still", REG_BINARY, data, 1)) << "the key is still open for writing";
}

TEST_F(WideRegKey, KeepsTheTwoViewsApart) {
  if (!testbed::UnderWow64() && sizeof(void*) == 4) GTEST_SKIP() << "one registry view without WOW64";
  const std::wstring key = std::wstring(kWideKey) + L"\\Viewed";
  for (REGSAM view : {testbed::kView32, testbed::kView64}) {
    const REGSAM other = view == testbed::kView32 ? testbed::kView64 : testbed::kView32;
    {
      RegKey made;
      ASSERT_EQ(ERROR_SUCCESS, made.Create(HKEY_LOCAL_MACHINE, key, KEY_ALL_ACCESS | view)) << view;
    }
    RegKey seen;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, seen.Open(HKEY_LOCAL_MACHINE, key, KEY_READ | other)) << view;
    // Deleting in the other view finds nothing; in its own view the key goes.
    EXPECT_NE(ERROR_SUCCESS, tarnik::DeleteSubKey(HKEY_LOCAL_MACHINE, key, other)) << view;
    EXPECT_EQ(ERROR_SUCCESS, seen.Open(HKEY_LOCAL_MACHINE, key, KEY_READ | view)) << view;
    seen.Close();
    EXPECT_EQ(ERROR_SUCCESS, tarnik::DeleteSubKey(HKEY_LOCAL_MACHINE, key, view)) << view;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, seen.Open(HKEY_LOCAL_MACHINE, key, KEY_READ | view)) << view;
  }
}

}  // namespace
