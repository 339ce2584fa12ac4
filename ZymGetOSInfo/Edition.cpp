#include "ZymGetOSInfo.h"

namespace tarnik {

// Editions are filled in by their own change; until then the record carries none.
std::string TZymOSInfo::GetEditionNT5() { return ""; }

std::string TZymOSInfo::GetEditionNT6(const OSVERSIONINFOEXA&) { return ""; }

}  // namespace tarnik
