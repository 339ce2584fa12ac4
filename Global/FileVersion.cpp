#include "FileVersion.h"

namespace tarnik {

std::string GetVersionInfoString(const std::string&, const std::string&) { return ""; }
std::string GetFixedFileVersion(const std::string&) { return ""; }

}  // namespace tarnik
