// String data as the tool reads it: terminators there or missing, NULs inside, odd byte
// counts and lists, one way for every reader (reports, backups, profile paths).
#include <gtest/gtest.h>

#include <windows.h>

#include "RegPlace.h"
#include "Text.h"

namespace {

using namespace qordex;

// The bytes of UTF-16 text that may hold NULs (the length is the literal's, less its own NUL).
template <size_t N>
std::string B(const wchar_t (&text)[N]) {
  return Bytes16(std::wstring(text, N - 1));
}

struct DataRow {
  const char* what;
  DWORD type;
  std::string data;
  bool text;                          // read as text at all
  std::vector<std::wstring> strings;  // what RegStrings reads
};

const DataRow kRows[] = {
    {"terminated", REG_SZ, B(L"ab\0"), true, {L"ab"}},
    {"no terminator", REG_SZ, B(L"ab"), true, {L"ab"}},
    {"a NUL inside ends the string", REG_EXPAND_SZ, B(L"a\0b\0"), true, {L"a"}},
    {"no bytes", REG_SZ, "", true, {L""}},
    {"only its NUL", REG_EXPAND_SZ, B(L"\0"), true, {L""}},
    {"a surrogate pair", REG_SZ, B(L"\xd83d\xde00\0"), true, {L"\xd83d\xde00"}},
    {"an odd byte count", REG_SZ, B(L"ab\0") + "x", false, {}},
    {"one byte", REG_EXPAND_SZ, "a", false, {}},
    {"list", REG_MULTI_SZ, B(L"a\0bc\0\0"), true, {L"a", L"bc"}},
    {"list without its closing empty string", REG_MULTI_SZ, B(L"a\0bc\0"), true, {L"a", L"bc"}},
    {"list without a terminator", REG_MULTI_SZ, B(L"a\0bc"), true, {L"a", L"bc"}},
    {"list ends at its first empty string", REG_MULTI_SZ, B(L"a\0\0b\0\0"), true, {L"a"}},
    {"empty list", REG_MULTI_SZ, "", true, {}},
    {"empty list of one NUL", REG_MULTI_SZ, B(L"\0"), true, {}},
    {"list of an odd byte count", REG_MULTI_SZ, B(L"a\0\0") + "b", false, {}},
    {"binary", REG_BINARY, B(L"ab\0"), false, {}},
    {"dword", REG_DWORD, std::string("\1\0\0\0", 4), false, {}},
};

TEST(RegData, EveryShapeOfStringDataReadsOneWay) {
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    const DataRow& r = kRows[i];
    std::vector<std::wstring> strings = {L"sentinel"};
    EXPECT_EQ(r.text, RegStrings(r.type, r.data, &strings)) << "row " << i << " (" << r.what << ")";
    EXPECT_EQ(r.text ? r.strings : std::vector<std::wstring>{L"sentinel"}, strings) << "row " << i << " (" << r.what << ")";

    // One string, for the two single-string types only.
    const bool single = r.text && r.type != REG_MULTI_SZ;
    std::wstring text = L"sentinel";
    EXPECT_EQ(single, RegText(r.type, r.data, &text)) << "row " << i << " (" << r.what << ")";
    EXPECT_EQ(single ? r.strings[0] : std::wstring(L"sentinel"), text) << "row " << i << " (" << r.what << ")";
  }
}

TEST(RegData, UnitsComeFromLittleEndianPairs) {
  EXPECT_EQ(std::wstring(L"A\x20ac\0", 3), Utf16FromBytes(std::string("A\0\xac\x20\0\0", 6)));
  EXPECT_EQ(std::wstring(L"A"), Utf16FromBytes(std::string("A\0\xac", 3))) << "half a character is dropped";
  EXPECT_EQ(std::wstring(), Utf16FromBytes(""));
}

}  // namespace
