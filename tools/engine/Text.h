// Text for people and scripts: the tool keeps its output in UTF-8, and converts the system's
// UTF-16 and ANSI text into it. Also the system's own wording of an error code.
#pragma once

#include <windows.h>

#include <string>

namespace qordex {

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(const std::wstring& text);
// Text in the system's ANSI code page (the library's strings, the command line) as UTF-8.
std::string Utf8FromAnsi(const std::string& text);
// UTF-8 as UTF-16.
std::wstring Wide(const std::string& utf8);

// The system's message for a Win32 error code, one line, with the code beside it:
// "Access denied. (error 5)". Where the message names an insert (%1), what is put in it.
std::string SystemMessage(DWORD code, const std::string& insert = "");

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "1 value", "2 values".
std::string Count(size_t n, const char* one, const char* many);

}  // namespace qordex
