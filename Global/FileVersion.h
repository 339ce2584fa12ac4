// File-version routines: read a file's version resource.
#pragma once

#include <string>

namespace tarnik {

// Text of the string item ItemName for the file's first translation; for "FileVersion",
// the fixed part's version when the string is missing. Empty when nothing is found.
std::string GetVersionInfoString(const std::string& FileName, const std::string& ItemName);

// The fixed part's file version as "major.minor.build.revision", or empty.
std::string GetFixedFileVersion(const std::string& FileName);

}  // namespace tarnik
