// The wide forms of the registry key owner that the tools use: subkey names of every length
// and script, a value's bytes as stored, the views kept apart, and an open that fails
// leaving the key as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "RegKey.h"
#include "TestBed.h"

namespace {

using tarnik::RegKey;

const wchar_t kKey[] = L"Software\\TarnikTest\\RegKey";

class WideRegKey : public testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      for (REGSAM view : {testbed::kView32, testbed::kView64}) testbed::DeleteKeyTree(root, "Software\\TarnikTest", view);
  }
};

TEST_F(WideRegKey, ListsEverySubkeyByItsWholeName) {
  const std::vector<std::wstring> names = {L"a", std::wstring(255, L'L'), L"\u00c4\u20ac\u0130", L"with space"};
  RegKey parent;
  ASSERT_EQ(ERROR_SUCCESS, parent.Create(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS));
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
  ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS));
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
  ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS));
  const HKEY before = key.Handle();
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.Open(HKEY_CURRENT_USER, std::wstring(kKey) + L"\\Missing", KEY_READ));
  EXPECT_EQ(before, key.Handle());
  const char data[] = "x";
  EXPECT_EQ(ERROR_SUCCESS, key.SetValue(L"Still", REG_BINARY, data, 1)) << "the key is still open for writing";
}

TEST_F(WideRegKey, KeepsTheTwoViewsApart) {
  if (!testbed::UnderWow64() && sizeof(void*) == 4) GTEST_SKIP() << "one registry view without WOW64";
  const std::wstring key = std::wstring(kKey) + L"\\Viewed";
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
