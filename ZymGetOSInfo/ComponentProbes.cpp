#include "ZymGetOSInfo.h"

namespace tarnik {

// Component versions are filled in by their own change; until then they stay empty.
std::string TZymOSInfo::GetProgramFileVersion(const std::string&) { return ""; }
std::string TZymOSInfo::GetComCtlVersion() { return ""; }
std::string TZymOSInfo::GetIEVersion() { return ""; }
std::string TZymOSInfo::GetOEVersion() { return ""; }
std::string TZymOSInfo::GetWMPVersion() { return ""; }
std::string TZymOSInfo::GetDirectXVersion() { return ""; }

}  // namespace tarnik
