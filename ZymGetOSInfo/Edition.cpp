/*
 * Names the Windows edition in one of two ways. For major version 5, GetEditionNT5 collects the
 * product type, suite mask and four system metrics and passes them to EditionNT5, which separates
 * workstations from servers and takes the first rule that matches. For later versions,
 * GetEditionNT6 asks the system for a product-type code, and EditionForProductType looks it up in
 * a table. The platform calls stay in the two gathering methods, so the naming functions depend on
 * their arguments alone. An empty string means that no edition could be named.
 */
#include "Edition.h"

#include "../Global/RuntimeLookup.h"
#include "ZymGetOSInfo.h"

namespace tarnik {
namespace {

bool Has(uint16_t suiteMask, uint16_t bit) { return (suiteMask & bit) != 0; }

// The rules are tried from top to bottom and the first match wins, so their order is part of the
// result. An XP machine with both the tablet metric and the personal suite bit is named "Tablet PC
// Edition", not "Home Edition".
std::string WorkstationEdition(const std::string& osName, uint16_t suiteMask, const EditionMetrics& metrics) {
  // Version 5.0 and 5.2 workstations have no edition name of their own.
  if (osName != "XP") return "";
  // The metrics come first: a Starter machine also reports the personal suite bit.
  if (metrics.starter) return "Starter Edition";
  if (metrics.mediaCenter) return "Media Center Edition";
  if (metrics.tabletPC) return "Tablet PC Edition";
  // The suite bits are consulted only once no metric has named the edition.
  if (Has(suiteMask, VER_SUITE_PERSONAL)) return "Home Edition";
  if (Has(suiteMask, VER_SUITE_EMBEDDEDNT)) return "Embedded";
  // Professional has no bit of its own to test; it is what remains when nothing above matches.
  return "Professional";
}

// Suite bits can be set together, so each list is a precedence order. The same bit also has a
// different name per system: the enterprise bit gives "Advanced Server" on 2000 and "Enterprise
// Edition" on 2003.
std::string ServerEdition(const std::string& osName, uint16_t suiteMask, const EditionMetrics& metrics) {
  if (osName == "2000") {
    // Datacenter must be tested before Enterprise: with both bits set the answer is "Datacenter
    // Server", and swapping the lines would turn it into "Advanced Server".
    if (Has(suiteMask, VER_SUITE_DATACENTER)) return "Datacenter Server";
    if (Has(suiteMask, VER_SUITE_ENTERPRISE)) return "Advanced Server";
    return "Server";
  }
  if (osName == "2003") {
    // The blade bit outranks the rest, so a mask with blade and enterprise set gives "Web
    // Edition".
    if (Has(suiteMask, VER_SUITE_BLADE)) return "Web Edition";
    if (Has(suiteMask, VER_SUITE_COMPUTE_SERVER)) return "Compute Cluster Edition";
    if (Has(suiteMask, VER_SUITE_DATACENTER)) return "Datacenter Edition";
    if (Has(suiteMask, VER_SUITE_ENTERPRISE)) return "Enterprise Edition";
    // R2 is named only when no suite names the edition.
    if (metrics.serverR2) return "Server 2003 R2";
    // Reached when none of the four suite bits is set and the R2 metric is zero.
    return "Server";
  }
  // A server product under any other short name, an empty one included, gets no edition.
  return "";
}

// Indexed by product-type code; empty entries are codes without a name.
const char* const kProductTypeEditions[] = {
    "",                                                                    // 0x00
    "Ultimate",                                                            // 0x01
    "Home Basic",                                                          // 0x02
    "Home Premium",                                                        // 0x03
    "Enterprise",                                                          // 0x04
    "Home Basic N",                                                        // 0x05
    "Business",                                                            // 0x06
    "Server Standard",                                                     // 0x07
    "Server Datacenter",                                                   // 0x08
    "Small Business Server",                                               // 0x09
    "Server Enterprise",                                                   // 0x0A
    "Starter",                                                             // 0x0B
    "Server Datacenter",                                                   // 0x0C
    "Server Standard",                                                     // 0x0D
    "Server Enterprise",                                                   // 0x0E
    "Server Enterprise for Itanium-based Systems",                         // 0x0F
    "Business N",                                                          // 0x10
    "Web Server",                                                          // 0x11
    "HPC Edition",                                                         // 0x12
    "Home Server",                                                         // 0x13
    "Storage Server Express",                                              // 0x14
    "Storage Server Standard",                                             // 0x15
    "Storage Server Workgroup",                                            // 0x16
    "Storage Server Enterprise",                                           // 0x17
    "Server 2008 for Windows Essential Server Solutions",                  // 0x18
    "Small Business Server Premium",                                       // 0x19
    "Home Premium N",                                                      // 0x1A
    "Enterprise N",                                                        // 0x1B
    "Ultimate N",                                                          // 0x1C
    "Web Server",                                                          // 0x1D
    "Essential Business Server Management Server",                         // 0x1E
    "Essential Business Server Security Server",                           // 0x1F
    "Essential Business Server Messaging Server",                          // 0x20
    "",                                                                    // 0x21
    "",                                                                    // 0x22
    "Server 2008 without Hyper-V for Windows Essential Server Solutions",  // 0x23
    "Server Standard without Hyper-V",                                     // 0x24
    "Server Datacenter without Hyper-V",                                   // 0x25
    "Server Enterprise without Hyper-V",                                   // 0x26
    "Server Datacenter without Hyper-V",                                   // 0x27
    "Server Standard without Hyper-V",                                     // 0x28
    "Server Enterprise without Hyper-V",                                   // 0x29
    "Hyper-V Server",                                                      // 0x2A
};

}  // namespace

// The names are compared as exact text, so osName must be the short form that ShortOSName
// produces.
std::string EditionNT5(const std::string& osName, uint8_t productType, uint16_t suiteMask,
                       const EditionMetrics& metrics) {
  // Domain controllers and servers are named alike.
  if (productType == VER_NT_WORKSTATION) return WorkstationEdition(osName, suiteMask, metrics);
  return ServerEdition(osName, suiteMask, metrics);
}

std::string EditionForProductType(uint32_t code) {
  // The table has 43 entries, 0x00 to 0x2A, and its length sets the limit here. A code of 0x2B or
  // more is turned away before the array is indexed. A new name must go at the position equal to
  // its code, with empty entries filling any gap.
  if (code >= sizeof kProductTypeEditions / sizeof kProductTypeEditions[0]) return "";
  return kProductTypeEditions[code];
}

// OSName must already be set when this runs, because the naming rules select on it.
std::string TZymOSInfo::GetEditionNT5() {
  OSVERSIONINFOEXA ex = {};
  // The size tells GetVersionExA that the extended structure is being passed; with the plain size
  // the product type and suite mask would not be filled in.
  ex.dwOSVersionInfoSize = sizeof ex;
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) return "";
  // Stored only after the query succeeds; on failure the caller's 0 stays in place.
  ProductType = ex.wProductType;
  EditionMetrics metrics;
  metrics.tabletPC = GetSystemMetrics(SM_TABLETPC) != 0;
  metrics.mediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
  metrics.starter = GetSystemMetrics(SM_STARTER) != 0;
  metrics.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  return EditionNT5(OSName, ex.wProductType, ex.wSuiteMask, metrics);
}

// The version must come from the extended query, since the plain version structure has no numeric
// service pack fields to pass on.
std::string TZymOSInfo::GetEditionNT6(const OSVERSIONINFOEXA& version) {
  using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
  // Systems before version 6 have no product-type lookup.
  const LoadedFunction<GetProductInfoFn> getProductInfo("Kernel32.dll", "GetProductInfo");
  // The function is looked up at run time so that the library still loads where kernel32 does not
  // export it; there the edition stays empty.
  if (!getProductInfo) return "";
  DWORD code = 0;
  if (!getProductInfo.get()(version.dwMajorVersion, version.dwMinorVersion, version.wServicePackMajor,
                            version.wServicePackMinor, &code))
    return "";
  return EditionForProductType(code);
}

}  // namespace tarnik
