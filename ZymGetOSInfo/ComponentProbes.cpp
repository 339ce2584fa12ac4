#include "../Global/FileVersion.h"
#include "../Global/Handles.h"
#include "../Global/RegKey.h"
#include "ZymGetOSInfo.h"

namespace tarnik {
namespace {

// Codes 0 to 32: the control characters and the space.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// True when the path names something that exists and is not a directory.
bool FileExists(const std::string& path) {
  WIN32_FIND_DATAA found;
  const UniqueFindHandle search(FindFirstFileA(path.c_str(), &found));
  if (!search) return false;
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string TZymOSInfo::GetProgramFileVersion(const std::string& relativePath) {
  return Trimmed(GetVersionInfoString(ProgramFilesDir + relativePath, "FileVersion"));
}

// Found by the version API's own search rules; kept as the file states it.
std::string TZymOSInfo::GetComCtlVersion() { return GetVersionInfoString("ComCtl32.dll", "FileVersion"); }

std::string TZymOSInfo::GetIEVersion() { return GetProgramFileVersion("\\Internet Explorer\\IExplore.exe"); }

std::string TZymOSInfo::GetOEVersion() { return GetProgramFileVersion("\\Outlook Express\\msimn.exe"); }

// Newer players are wmplayer.exe; older systems have only Mplayer2.exe.
std::string TZymOSInfo::GetWMPVersion() {
  static const char kPlayer[] = "\\Windows Media Player\\wmplayer.exe";
  static const char kOldPlayer[] = "\\Windows Media Player\\Mplayer2.exe";
  if (FileExists(ProgramFilesDir + kPlayer)) return GetProgramFileVersion(kPlayer);
  if (FileExists(ProgramFilesDir + kOldPlayer)) return GetProgramFileVersion(kOldPlayer);
  return "";
}

std::string TZymOSInfo::GetDirectXVersion() {
  RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", KEY_ALL_ACCESS) != ERROR_SUCCESS) return "";
  DWORD type = REG_NONE;
  std::string data;
  // As the catalogue's string reads: a value that cannot be read reads empty.
  if (key.QueryData("Version", &type, &data) != ERROR_SUCCESS) return "";
  return StringFromRegData(type, std::move(data));
}

}  // namespace tarnik
