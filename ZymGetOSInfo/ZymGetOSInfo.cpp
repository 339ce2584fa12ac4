/*
 * Fills the OS record in one pass at construction: the program files folder, the version with its
 * derived name, edition and service pack, the component versions, and the WOW64 flag. Later steps
 * read fields that earlier ones set, so the order of the calls matters. Most failed queries leave
 * a field empty or at its default, but two conditions throw and so leave no record at all.
 */
#include "ZymGetOSInfo.h"

#include "../Global/RuntimeLookup.h"
#include "../Global/RegKey.h"
#include "../Global/TarnikError.h"

namespace tarnik {

std::string ShortOSName(int32_t major, int32_t minor) {
  switch (major) {
    case 4:
      if (minor == 10) return "98";
      if (minor == 90) return "Me";
      return "";
    case 5:
      if (minor == 0) return "2000";
      if (minor == 1) return "XP";
      if (minor == 2) return "2003";
      return "";
    case 6:
      if (minor == 0) return "Vista";
      if (minor == 1) return "7";
      return "";
    // Also the result when the version query fails, because the major version then keeps its
    // initial 0.
    default:
      return "Invalidated";
  }
}

std::string OSNameForProductType(const std::string& shortName, BYTE productType) {
  return shortName == "Vista" && productType != VER_NT_WORKSTATION ? "2008" : shortName;
}

// "Service Pack 3" gives "SP3": the phrase is 13 characters long, so the character at offset 13 is
// taken.
std::string ServicePackFrom(const std::string& csdVersion) {
  static const std::string kPhrase = "Service Pack ";
  const size_t at = csdVersion.find(kPhrase);
  if (at == std::string::npos) return "";
  const size_t next = at + kPhrase.size();
  // Nothing after the phrase: no number to name, so no service pack.
  if (next >= csdVersion.size()) return "";
  return std::string("SP") + csdVersion[next];
}

// The folder must be read first, since the Internet Explorer, Outlook Express and media player
// probes build their paths from it.
TZymOSInfo::TZymOSInfo() {
  ReadProgramFilesDir();
  GetOSVersion();
  ComCtlVersion = GetComCtlVersion();
  IEVersion = GetIEVersion();
  OEVersion = GetOEVersion();
  WMPVersion = GetWMPVersion();
  DirectXVersion = GetDirectXVersion();
  IsWow64 = GetIsWow64();  // last: its failure ends the construction after all else is filled
}

void TZymOSInfo::ReadProgramFilesDir() {
  static const char kName[] = "ProgramFilesDir";
  RegKey key;
  // Without the key or the value the folder stays empty and construction goes on.
  if (key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", KEY_ALL_ACCESS) !=
      ERROR_SUCCESS)
    return;
  DWORD type = REG_NONE;
  std::string data;
  if (key.QueryData(kName, &type, &data) != ERROR_SUCCESS) return;
  // Unlike the catalogue's string reads, data of another type is an error here: the
  // component probes would otherwise build paths out of raw bytes.
  if (!data.empty() && !IsStringType(type))
    throw TarnikError(std::string("Invalid data type for '") + kName + "'");
  ProgramFilesDir = StringFromRegData(type, std::move(data));
}

void TZymOSInfo::GetOSVersion() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (GetVersionExA(&info)) {
    MajorVersion = static_cast<int32_t>(info.dwMajorVersion);
    MinorVersion = static_cast<int32_t>(info.dwMinorVersion);
    // Windows 9x keeps the major and minor version in the high word, so only the low word is the
    // build number.
    BuildNumber = static_cast<int32_t>(info.dwBuildNumber & 0xFFFF);
    CSDVersion.assign(info.szCSDVersion, strnlen(info.szCSDVersion, sizeof info.szCSDVersion));
  }
  OSName = ShortOSName(MajorVersion, MinorVersion);
  // This reset must stay ahead of GetEditionNT5, which stores the reported product type in the
  // same field.
  ProductType = 0;

  if (MajorVersion == 5) Edition = GetEditionNT5();

  if (MajorVersion > 5) {
    OSVERSIONINFOEXA ex = {};
    ex.dwOSVersionInfoSize = sizeof ex;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)) || ex.dwMajorVersion < 6) {
      Edition.clear();
    } else {
      // The rename needs the product type, which only the extended query supplies.
      OSName = OSNameForProductType(OSName, ex.wProductType);
      Edition = GetEditionNT6(ex);
    }
  }

  if (MajorVersion > 4) GetServicePack();
}

void TZymOSInfo::GetServicePack() {
  if (CSDVersion.empty()) return;
  ServicePack = ServicePackFrom(CSDVersion);
}

bool TZymOSInfo::GetIsWow64() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto isWow64Process = MappedFunction<IsWow64ProcessFn>("kernel32", "IsWow64Process");
  // A system that does not export the function has no WOW64, so its absence is an answer and not
  // an error.
  if (!isWow64Process) return false;
  BOOL flag = FALSE;
  if (!isWow64Process(GetCurrentProcess(), &flag)) throw TarnikError("Tarnik get Wow64 information error!");
  return flag != FALSE;
}

}  // namespace tarnik
