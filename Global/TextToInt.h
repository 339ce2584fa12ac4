// Text-to-integer conversion with a fallback, shared by the catalogue and the boot.ini reader.
#pragma once

#include <string>

namespace tarnik {

// Converts Text to a signed 32-bit integer, or returns Default when Text is not a number.
// Accepted: leading spaces, at most one sign, then decimal digits (within the signed 32-bit
// range) or up to eight hexadecimal digits after "$", "x", "X", "0x" or "0X" (a 32-bit
// pattern); nothing may follow the digits.
int TextToIntDef(const std::string& Text, int Default);

}  // namespace tarnik
