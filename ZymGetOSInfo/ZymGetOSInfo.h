// The OS information record: everything the library needs to know about the running
// Windows, gathered once by the constructor and read for the length of one exported call.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tarnik {

// Short OS name for a reported version: "98", "Me", "2000", "XP", "2003", "Vista", "7",
// empty for unnamed versions of majors 4 to 6, "Invalidated" for any other major. Version
// 6.0 server products are renamed "2008" later, from the extended version query.
std::string ShortOSName(int32_t major, int32_t minor);

// The OS name once the extended version query's product type is known: version 6.0
// ("Vista") on any product other than a workstation (a server, a domain controller) is
// "2008"; every other name stays as it is.
std::string OSNameForProductType(const std::string& shortName, BYTE productType);

// "SP" and the one character after the first "Service Pack " in CSDVersion, else empty.
std::string ServicePackFrom(const std::string& csdVersion);

class TZymOSInfo {
 public:
  // Gathers every field. Throws TarnikError when "ProgramFilesDir" holds data of a
  // non-string type, or when the WOW64 query fails.
  TZymOSInfo();

  std::string OSName;
  std::string Edition;
  uint8_t ProductType = 0;
  int32_t MajorVersion = 0;
  int32_t MinorVersion = 0;
  int32_t BuildNumber = 0;
  std::string CSDVersion;
  std::string ComCtlVersion;
  std::string IEVersion;
  std::string OEVersion;
  std::string WMPVersion;
  std::string DirectXVersion;
  std::string ProgramFilesDir;
  bool IsWow64 = false;
  std::string ServicePack;

 private:
  void ReadProgramFilesDir();
  void GetOSVersion();
  void GetServicePack();
  bool GetIsWow64();

  // Edition of a major-version-5 system; also sets ProductType.
  std::string GetEditionNT5();
  // Edition of a major-version-6-or-later system, from the product-type lookup.
  std::string GetEditionNT6(const OSVERSIONINFOEXA& version);

  // Trimmed file version of ProgramFilesDir followed directly by relativePath.
  std::string GetProgramFileVersion(const std::string& relativePath);
  std::string GetComCtlVersion();
  std::string GetIEVersion();
  std::string GetOEVersion();
  std::string GetWMPVersion();
  std::string GetDirectXVersion();
};

}  // namespace tarnik
