#include "Console.h"

#include <windows.h>

#include <cstdio>

#include "Text.h"

namespace qordex {
namespace {

void Write(DWORD which, FILE* stream, const std::string& utf8) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
      GetConsoleMode(handle, &mode)) {
    // What the C library holds for this stream goes first, so the order stays.
    std::fflush(stream);
    std::wstring text;
    for (wchar_t c : Wide(utf8)) {
      if (c == L'\n') text += L'\r';
      text += c;
    }
    DWORD written = 0;
    if (WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

}  // namespace

void Print(const std::string& utf8) { Write(STD_OUTPUT_HANDLE, stdout, utf8); }

void PrintError(const std::string& utf8) { Write(STD_ERROR_HANDLE, stderr, utf8 + "\n"); }

}  // namespace qordex
