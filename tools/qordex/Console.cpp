#include "Console.h"

#include "Text.h"

namespace qordex {
namespace {

DWORD gLost = ERROR_SUCCESS;  // the first failed write's code
bool gReported = false;       // the lost output was told on stderr

// Writes the whole text; false with the system's code. A handle that is missing (the stream
// closed by whoever started the program) refuses every write.
bool WriteAll(HANDLE handle, const char* data, size_t size, DWORD* code) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    *code = ERROR_INVALID_HANDLE;
    return false;
  }
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
    if (!WriteFile(handle, data, chunk, &written, nullptr)) {
      *code = GetLastError();
      return false;
    }
    if (written == 0) {
      *code = ERROR_WRITE_FAULT;
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool Write(DWORD which, const std::string& utf8, DWORD* code) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  std::string bytes;
  std::wstring text;
  for (char c : utf8) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
      GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Wide(bytes);
    DWORD written = 0;
    if (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
        written == wide.size())
      return true;
  }
  // No console (a file, a pipe), or one that took no UTF-16: the UTF-8 bytes. Written
  // straight to the handle, so nothing waits in a buffer that could fail unseen at exit.
  return WriteAll(handle, bytes.data(), bytes.size(), code);
}

// Writes to one stream and keeps the code of the first write that failed.
void WriteChecked(DWORD which, const std::string& utf8) {
  DWORD code = ERROR_SUCCESS;
  if (!Write(which, utf8, &code) && gLost == ERROR_SUCCESS) gLost = code == ERROR_SUCCESS ? ERROR_WRITE_FAULT : code;
}

}  // namespace

void Print(const std::string& utf8) { WriteChecked(STD_OUTPUT_HANDLE, utf8); }

void PrintError(const std::string& utf8) { WriteChecked(STD_ERROR_HANDLE, utf8 + "\n"); }

DWORD LostOutput() { return gLost; }

bool ReportLostOutput(const std::string& command, const std::string& done) {
  if (gLost == ERROR_SUCCESS) return false;
  if (!gReported) {
    gReported = true;
    const DWORD lost = gLost;
    PrintError("qordex " + command + ": the output could not be written: " + SystemMessage(lost) + done);
  }
  return true;
}

}  // namespace qordex
