// Names compare as the registry compares them: a key made under one spelling and opened
// under another, and a value set and read the same way, against the tool's own answer (its
// comparison, its places, and the index of places, whose folded text may be longer or
// shorter than the name).
#include <gtest/gtest.h>

#include <windows.h>

#include "RegKey.h"
#include "RegPlace.h"
#include "TestBed.h"
#include "Text.h"

namespace {

using namespace qordex;

const wchar_t kKey[] = L"Software\\TarnikTest\\Case";

struct CaseRow {
  const char* what;
  const wchar_t* made;
  const wchar_t* asked;
  bool same;
};

const CaseRow kRows[] = {
    {"ASCII", L"MenuShowDelay", L"menushowdelay", true},
    {"a umlaut", L"\u00e4", L"\u00c4", true},
    {"y diaeresis, upper case outside Latin-1", L"\u00ff", L"\u0178", true},
    {"sharp s stays one letter", L"\u00df", L"SS", false},
    {"sharp s and its capital", L"\u00df", L"\u1e9e", false},
    {"dotted capital I is no I", L"\u0130", L"I", false},
    {"dotted capital I is no i", L"\u0130", L"i", false},
    {"dotless i is no i", L"\u0131", L"i", false},
    {"Greek sigma", L"\u03c3", L"\u03a3", true},
    {"Cyrillic", L"\u0436", L"\u0416", true},
    {"a stroke, whose capital is shorter in UTF-8", L"\u2c65", L"\u023a", true},
    {"turned a, whose capital is longer in UTF-8", L"\u0250", L"\u2c6f", true},
    {"ligature ff stays one letter", L"\ufb00", L"FF", false},
    {"different letters", L"a", L"b", false},
};

class NameCase : public testing::Test {
 protected:
  void SetUp() override { testbed::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\TarnikTest"); }
  void TearDown() override { testbed::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\TarnikTest"); }
};

TEST_F(NameCase, TheToolsComparisonIsTheRegistrys) {
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    const CaseRow& c = kRows[i];
    tarnik::RegKey parent;
    ASSERT_EQ(ERROR_SUCCESS, parent.Create(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS)) << i;
    {
      tarnik::RegKey made;
      ASSERT_EQ(ERROR_SUCCESS, made.Create(parent.Handle(), c.made, KEY_READ)) << "row " << i << " (" << c.what << ")";
    }
    tarnik::RegKey asked;
    const bool keyFound = asked.Open(parent.Handle(), c.asked, KEY_READ) == ERROR_SUCCESS;
    const char data[] = "x";
    ASSERT_EQ(ERROR_SUCCESS, parent.SetValue(c.made, REG_BINARY, data, 1)) << i;
    DWORD type = REG_NONE;
    std::string read;
    const bool valueFound = parent.QueryData(c.asked, &type, &read) == ERROR_SUCCESS;

    const std::string made = Utf8(c.made), askedName = Utf8(c.asked);
    EXPECT_EQ(c.same, keyFound) << "row " << i << " (" << c.what << "): the registry's keys";
    EXPECT_EQ(c.same, valueFound) << "row " << i << " (" << c.what << "): the registry's values";
    EXPECT_EQ(c.same, SameText(made, askedName)) << "row " << i << " (" << c.what << ")";
    EXPECT_EQ(c.same, SameText(std::wstring(c.made), std::wstring(c.asked))) << "row " << i << " (" << c.what << ")";
    const Place a{HKEY_CURRENT_USER, "Software\\" + made, false}, b{HKEY_CURRENT_USER, "SOFTWARE\\" + askedName, false};
    EXPECT_EQ(c.same, SamePlace(a, b)) << "row " << i << " (" << c.what << ")";
    EXPECT_EQ(c.same, PlaceIndexKey(a, made) == PlaceIndexKey(b, askedName)) << "row " << i << " (" << c.what << ")";
    testbed::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\TarnikTest");
  }
}

}  // namespace
