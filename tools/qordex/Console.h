// The tool's two output streams. Text is kept in UTF-8; to a console it is written as UTF-16
// (WriteConsoleW), so that every character shows whatever the console's code page; to a file
// or pipe it goes as UTF-8 bytes.
#pragma once

#include <string>

namespace qordex {

// Results: human text, or the one JSON document.
void Print(const std::string& utf8);
// Diagnostics, one line each, always on the error stream.
void PrintError(const std::string& utf8);

}  // namespace qordex
