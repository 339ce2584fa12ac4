#include <gtest/gtest.h>

#include "FileVersion.h"
#include "Fixtures.h"

namespace {

using fixtures::File;

TEST(GetVersionInfoString, ReadsTheFirstTranslationWithTheFixedFallback) {
  struct Case {
    std::string file;
    const char* item;
    const char* text;
  };
  const Case cases[] = {
      // The first table lacks "FileVersion": the fixed part answers, not the later table.
      {File("translations"), "FileVersion", "1.2.3.4"},
      {File("translations"), "ProductName", "First table"},
      // Only a later table has it, and no fallback serves other names.
      {File("translations"), "CompanyName", ""},
      // Returned whole: the build note and the blanks around it stay.
      {File("buildnote"), "FileVersion", " \t6.0.2900.5512 (xpsp.080413-2105)\r\n "},
      // Blanks are a text: the fixed part is not consulted.
      {File("blanks"), "FileVersion", "   "},
      // No string table.
      {File("fixedonly"), "FileVersion", "65535.0.7.65534"},
      {File("fixedonly"), "ProductName", ""},
      // The fallback is for "FileVersion" exactly.
      {File("fixedonly"), "fileversion", ""},
      // No translation table: the bare item name finds no string.
      {File("notranslation"), "FileVersion", "3.1.4.1"},
      // No version resource, no file, no name.
      {File("noresource"), "FileVersion", ""},
      {File("missing"), "FileVersion", ""},
      {"", "FileVersion", ""},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(tarnik::GetVersionInfoString(cases[i].file, cases[i].item), cases[i].text)
        << "row " << i << ": " << cases[i].file << ", " << cases[i].item;
}

TEST(GetFixedFileVersion, FormatsTheFourWords) {
  struct Case {
    std::string file;
    const char* version;
  };
  const Case cases[] = {
      {File("translations"), "1.2.3.4"},
      {File("buildnote"), "6.0.2900.5512"},
      {File("blanks"), "5.6.7.8"},
      // Words in their order, unsigned, without leading zeros.
      {File("fixedonly"), "65535.0.7.65534"},
      {File("noresource"), ""},
      {File("missing"), ""},
      {"", ""},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(tarnik::GetFixedFileVersion(cases[i].file), cases[i].version) << "row " << i << ": " << cases[i].file;
}

}  // namespace
