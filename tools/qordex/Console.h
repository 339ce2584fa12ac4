// The tool's two output streams. Text is kept in UTF-8; to a console it is written as UTF-16
// (WriteConsoleW), so that every character shows whatever the console's code page; to a file
// or pipe it goes as UTF-8 bytes, each line ended by CR LF. Every write is checked: a stream
// that refused one is remembered, so that the command does not end as if it had been heard.
#pragma once

#include <windows.h>

#include <string>

namespace qordex {

// Results: human text, or the one JSON document.
void Print(const std::string& utf8);
// Diagnostics, one line each, always on the error stream.
void PrintError(const std::string& utf8);

// The system's code of the first write to stdout or stderr that failed (ERROR_SUCCESS: none).
DWORD LostOutput();
// When output was lost: says so on stderr (when stderr still works), with what was done
// anyway ("" or "; the change was made ..."), once per run; answers whether it was lost.
bool ReportLostOutput(const std::string& command, const std::string& done);

}  // namespace qordex
