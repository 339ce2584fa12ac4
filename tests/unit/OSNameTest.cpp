#include <gtest/gtest.h>

#include "ZymGetOSInfo.h"

namespace {

TEST(ShortOSName, ByReportedVersion) {
  struct Case {
    int major, minor;
    const char* name;
  };
  const Case cases[] = {
      {4, 10, "98"}, {4, 90, "Me"}, {4, 0, ""}, {4, 11, ""},
      {5, 0, "2000"}, {5, 1, "XP"}, {5, 2, "2003"}, {5, 3, ""},
      {6, 0, "Vista"}, {6, 1, "7"}, {6, 2, ""}, {6, 3, ""},
      {0, 0, "Invalidated"}, {3, 51, "Invalidated"}, {10, 0, "Invalidated"}, {-1, 0, "Invalidated"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(tarnik::ShortOSName(cases[i].major, cases[i].minor), cases[i].name) << "row " << i;
}

// Wine reports only workstations (1) and servers (3); a domain controller (2) is a server
// product too, so on it version 6.0 is "2008" and the items kept from 2008 stay untouched.
TEST(OSNameForProductType, VersionSixServerProductsAre2008) {
  struct Case {
    const char* shortName;
    BYTE productType;
    const char* name;
  };
  const Case cases[] = {
      {"Vista", VER_NT_WORKSTATION, "Vista"},
      {"Vista", VER_NT_DOMAIN_CONTROLLER, "2008"},
      {"Vista", VER_NT_SERVER, "2008"},
      {"7", VER_NT_DOMAIN_CONTROLLER, "7"},
      {"7", VER_NT_SERVER, "7"},
      {"2003", VER_NT_DOMAIN_CONTROLLER, "2003"},
      {"XP", VER_NT_WORKSTATION, "XP"},
      {"", VER_NT_DOMAIN_CONTROLLER, ""},
      {"Invalidated", VER_NT_SERVER, "Invalidated"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(tarnik::OSNameForProductType(cases[i].shortName, cases[i].productType), cases[i].name)
        << "row " << i << ": " << cases[i].shortName << ", product type " << int(cases[i].productType);
}

TEST(ServicePackFrom, TakesOneCharacterAfterThePhrase) {
  struct Case {
    const char* csd;
    const char* pack;
  };
  const Case cases[] = {
      {"Service Pack 3", "SP3"}, {"Service Pack 2", "SP2"}, {"Service Pack 10", "SP1"},
      {"service pack 2", ""},    {"", ""},                  {" A", ""},
      {"Service Pack ", ""},     {"Service Pack", ""},      {"Beta Service Pack 1a", "SP1"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(tarnik::ServicePackFrom(cases[i].csd), cases[i].pack) << "row " << i << ": " << cases[i].csd;
}

}  // namespace
