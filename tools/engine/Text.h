// Text for people and scripts: the tool keeps its output in UTF-8, and converts the system's
// UTF-16 and ANSI text into it. Also the system's own wording of an error code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qordex {

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(const std::wstring& text);
// Text in the system's ANSI code page (the library's strings, the command line) as UTF-8.
std::string Utf8FromAnsi(const std::string& text);
// Text in the system's ANSI code page as UTF-16.
std::wstring WideFromAnsi(const std::string& text);
// UTF-8 as UTF-16.
std::wstring Wide(const std::string& utf8);

// UTF-16 little-endian bytes as text, unit for unit; a last odd byte is half a character and
// is dropped.
std::wstring Utf16FromBytes(const std::string& bytes);
// The strings of string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) as the system reads them:
// a string ends at a NUL or, without one, at the end of the data; REG_SZ and REG_EXPAND_SZ
// hold one string (what follows its NUL is not read), REG_MULTI_SZ a list that ends at an
// empty string or the end of the data. False, and strings untouched, for any other type and
// for an odd number of bytes, which is no UTF-16 text.
bool RegStrings(DWORD type, const std::string& data, std::vector<std::wstring>* strings);
// The one string of REG_SZ or REG_EXPAND_SZ data, read as RegStrings reads it; false for
// every other type and for an odd number of bytes.
bool RegText(DWORD type, const std::string& data, std::wstring* text);

// Text folded as the registry and the file system compare names: each character upper-cased
// one for one by the system's invariant table (no "ß" to "SS", no Turkish dotted I).
// Two names are the same name exactly when their folded forms are equal.
std::wstring FoldCase(const std::wstring& text);
std::string FoldCase(const std::string& utf8);
// True when the two names are the same name, as the registry compares key and value names.
bool SameText(const std::wstring& a, const std::wstring& b);
bool SameText(const std::string& a, const std::string& b);

// The system's message for a Win32 error code, one line, with the code beside it:
// "Access denied. (error 5)". Where the message names an insert (%1), what is put in it.
std::string SystemMessage(DWORD code, const std::string& insert = "");

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "1 value", "2 values".
std::string Count(size_t n, const char* one, const char* many);

}  // namespace qordex
