#include <gtest/gtest.h>

#include <cstdio>

#include "Edition.h"
#include "TestBed.h"
#include "ZymGetOSInfo.h"

namespace {

using tarnik::EditionForProductType;
using tarnik::EditionMetrics;
using tarnik::EditionNT5;

// Metrics by initial: T tablet PC, M media center, S starter, R server R2.
EditionMetrics Metrics(const char* set) {
  EditionMetrics m;
  for (const char* c = set; *c; ++c) {
    if (*c == 'T') m.tabletPC = true;
    if (*c == 'M') m.mediaCenter = true;
    if (*c == 'S') m.starter = true;
    if (*c == 'R') m.serverR2 = true;
  }
  return m;
}

constexpr uint16_t kEnterprise = 0x0002, kEmbedded = 0x0040, kDatacenter = 0x0080, kSingleUser = 0x0100,
                   kPersonal = 0x0200, kBlade = 0x0400, kComputeServer = 0x4000;

TEST(EditionNT5, EveryRuleAndItsOrder) {
  struct Case {
    const char* osName;
    uint8_t productType;
    uint16_t suite;
    const char* metrics;
    const char* edition;
  };
  const Case cases[] = {
      // XP workstations: each rule alone.
      {"XP", 1, 0, "S", "Starter Edition"},
      {"XP", 1, 0, "M", "Media Center Edition"},
      {"XP", 1, 0, "T", "Tablet PC Edition"},
      {"XP", 1, kPersonal, "", "Home Edition"},
      {"XP", 1, kEmbedded, "", "Embedded"},
      {"XP", 1, 0, "", "Professional"},
      {"XP", 1, kSingleUser, "", "Professional"},
      // XP workstations: a metric before a suite bit, and the metrics in their order.
      {"XP", 1, kPersonal, "S", "Starter Edition"},
      {"XP", 1, kPersonal | kEmbedded, "TMS", "Starter Edition"},
      {"XP", 1, kEmbedded, "TM", "Media Center Edition"},
      {"XP", 1, kPersonal, "T", "Tablet PC Edition"},
      {"XP", 1, kPersonal | kEmbedded, "", "Home Edition"},
      // Server bits and the R2 metric name no workstation.
      {"XP", 1, kDatacenter | kEnterprise | kBlade, "R", "Professional"},
      // Other version-5 workstations have no edition.
      {"2000", 1, kPersonal, "S", ""},
      {"2003", 1, 0, "", ""},
      {"2003", 1, kEnterprise, "R", ""},
      {"xp", 1, 0, "", ""},
      {"", 1, 0, "", ""},
      // 2000 servers; domain controllers are named alike.
      {"2000", 3, kDatacenter, "", "Datacenter Server"},
      {"2000", 3, kEnterprise, "", "Advanced Server"},
      {"2000", 3, kDatacenter | kEnterprise, "", "Datacenter Server"},
      {"2000", 3, 0, "", "Server"},
      {"2000", 2, kEnterprise, "", "Advanced Server"},
      {"2000", 2, 0, "", "Server"},
      {"2000", 3, kBlade | kComputeServer | kPersonal, "RS", "Server"},
      // 2003 servers: each rule alone.
      {"2003", 3, kBlade, "", "Web Edition"},
      {"2003", 3, kComputeServer, "", "Compute Cluster Edition"},
      {"2003", 3, kDatacenter, "", "Datacenter Edition"},
      {"2003", 3, kEnterprise, "", "Enterprise Edition"},
      {"2003", 3, 0, "R", "Server 2003 R2"},
      {"2003", 3, 0, "", "Server"},
      {"2003", 3, kSingleUser, "", "Server"},
      // 2003 servers: suite bits in their order, R2 after all of them.
      {"2003", 3, kBlade | kComputeServer | kDatacenter | kEnterprise, "R", "Web Edition"},
      {"2003", 3, kComputeServer | kDatacenter | kEnterprise, "R", "Compute Cluster Edition"},
      {"2003", 3, kDatacenter | kEnterprise, "R", "Datacenter Edition"},
      {"2003", 3, kEnterprise, "R", "Enterprise Edition"},
      {"2003", 2, 0, "R", "Server 2003 R2"},
      // Workstation metrics and bits name no server.
      {"2003", 3, kPersonal | kEmbedded, "TMS", "Server"},
      // Any product type other than a workstation is a server.
      {"2003", 0, kEnterprise, "", "Enterprise Edition"},
      // Other names on a server product have no edition.
      {"XP", 3, kEnterprise, "", ""},
      {"Vista", 3, 0, "", ""},
      {"", 2, kDatacenter, "R", ""},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(EditionNT5(c.osName, c.productType, c.suite, Metrics(c.metrics)), c.edition)
        << "row " << i << ": " << c.osName << ", type " << int(c.productType) << ", suite 0x" << std::hex << c.suite
        << ", metrics " << c.metrics;
  }
}

TEST(EditionForProductType, EveryCode) {
  // Index = code. Written out in full, so that a shifted row shows.
  const char* const expected[] = {
      "",
      "Ultimate",
      "Home Basic",
      "Home Premium",
      "Enterprise",
      "Home Basic N",
      "Business",
      "Server Standard",
      "Server Datacenter",
      "Small Business Server",
      "Server Enterprise",
      "Starter",
      "Server Datacenter",
      "Server Standard",
      "Server Enterprise",
      "Server Enterprise for Itanium-based Systems",
      "Business N",
      "Web Server",
      "HPC Edition",
      "Home Server",
      "Storage Server Express",
      "Storage Server Standard",
      "Storage Server Workgroup",
      "Storage Server Enterprise",
      "Server 2008 for Windows Essential Server Solutions",
      "Small Business Server Premium",
      "Home Premium N",
      "Enterprise N",
      "Ultimate N",
      "Web Server",
      "Essential Business Server Management Server",
      "Essential Business Server Security Server",
      "Essential Business Server Messaging Server",
      "",
      "",
      "Server 2008 without Hyper-V for Windows Essential Server Solutions",
      "Server Standard without Hyper-V",
      "Server Datacenter without Hyper-V",
      "Server Enterprise without Hyper-V",
      "Server Datacenter without Hyper-V",
      "Server Standard without Hyper-V",
      "Server Enterprise without Hyper-V",
      "Hyper-V Server",
  };
  static_assert(sizeof expected / sizeof expected[0] == 43, "codes 0 to 42");
  for (uint32_t code = 0; code < 43; ++code) EXPECT_EQ(EditionForProductType(code), expected[code]) << "code " << code;
}

TEST(EditionForProductType, SharedTextsAndUnnamedCodes) {
  const uint32_t shared[][2] = {{7, 13}, {8, 12}, {10, 14}, {17, 29}, {36, 40}, {37, 39}, {38, 41}};
  for (const auto& pair : shared) {
    EXPECT_NE(EditionForProductType(pair[0]), "") << pair[0];
    EXPECT_EQ(EditionForProductType(pair[0]), EditionForProductType(pair[1])) << pair[0] << " and " << pair[1];
  }
  // Above the table: the next codes, a large one, the "unlicensed" code and the top.
  for (uint32_t code : {0u, 33u, 34u, 43u, 44u, 0x48u, 0x100u, 0xABCDABCDu, 0xFFFFFFFFu})
    EXPECT_EQ(EditionForProductType(code), "") << "code " << code;
}

// What the record holds is what the platform's own answers give.
TEST(EditionRecord, HoldsWhatThePlatformReports) {
  OSVERSIONINFOEXA ex = {};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
  const tarnik::TZymOSInfo info;

  std::string expected;
  uint8_t expectedType = 0;
  DWORD productInfo = 0;
  BOOL productInfoOk = FALSE;
  if (ex.dwMajorVersion == 5) {
    EditionMetrics m;
    m.tabletPC = GetSystemMetrics(SM_TABLETPC) != 0;
    m.mediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
    m.starter = GetSystemMetrics(SM_STARTER) != 0;
    m.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    expected = EditionNT5(tarnik::ShortOSName(5, ex.dwMinorVersion), ex.wProductType, ex.wSuiteMask, m);
    expectedType = ex.wProductType;
  } else if (ex.dwMajorVersion > 5) {
    using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    const auto getProductInfo = reinterpret_cast<GetProductInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProductInfo")));
    ASSERT_NE(getProductInfo, nullptr);
    productInfoOk = getProductInfo(ex.dwMajorVersion, ex.dwMinorVersion, ex.wServicePackMajor,
                                   ex.wServicePackMinor, &productInfo);
    if (productInfoOk) expected = EditionForProductType(productInfo);
  }
  EXPECT_EQ(info.Edition, expected);
  EXPECT_EQ(info.ProductType, expectedType);

  std::printf("as %s: %lu.%lu SP %u.%u, product type %u, suite 0x%04X, product info %s%lu; record: %s, \"%s\", type %u\n",
              testbed::RunningAs().c_str(), ex.dwMajorVersion, ex.dwMinorVersion, ex.wServicePackMajor,
              ex.wServicePackMinor, ex.wProductType, ex.wSuiteMask, productInfoOk ? "" : "failed ",
              productInfo, info.OSName.c_str(), info.Edition.c_str(), info.ProductType);
}

// The texts Wine gives per Windows version it reports, as named in the test bed.
TEST(EditionRecord, KnownTextsUnderWine) {
  struct Known {
    const char* runningAs;
    const char* osName;
    uint8_t productType;
    const char* edition;
  };
  const Known known[] = {
      {"2000", "2000", 1, ""},                  // a 5.0 workstation has no edition
      {"xp", "XP", 1, "Professional"},          // suite 0x0100 names nothing
      {"2003", "2003", 3, "Server"},
      {"vista", "Vista", 0, "Ultimate N"},      // product info 28
      {"2008", "2008", 0, "Server Standard"},   // product info 7
      {"7", "7", 0, "Server Standard"},         // Wine reports a server here
      {"2008r2", "7", 0, "Ultimate N"},
      {"default", "7", 0, "Ultimate N"},
  };
  const std::string as = testbed::RunningAs();
  for (const Known& k : known) {
    if (as != k.runningAs) continue;
    const tarnik::TZymOSInfo info;
    EXPECT_EQ(info.OSName, k.osName);
    EXPECT_EQ(int(info.ProductType), int(k.productType));
    EXPECT_EQ(info.Edition, k.edition);
    return;
  }
  GTEST_SKIP() << "no known texts for " << as;
}

}  // namespace
