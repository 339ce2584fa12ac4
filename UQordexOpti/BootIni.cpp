#include <charconv>
#include <string>

#include "../Global/TextToInt.h"
#include "UQordexOpti.h"

namespace tarnik {

namespace {

const char kBootIni[] = "c:\\boot.ini";
const char kSection[] = "boot loader";
const char kKey[] = "timeout";
constexpr DWORD kReadBuffer = 2048;

// The profile API may keep a file it has read or written cached; this lets go of boot.ini
// so that the next call, and every other program, sees the file as it is on disk.
void ReleaseBootIni() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, kBootIni); }

}  // namespace

int32_t TQordexOpti::GetBootTimeout() { return OSInfo->MajorVersion < 6 ? GetBootIniTimeout() : GetBcdTimeout(); }

void TQordexOpti::SetBootTimeout(int32_t Value) {
  if (OSInfo->MajorVersion < 6)
    SetBootIniTimeout(Value);
  else
    SetBcdTimeout(Value);
}

int32_t TQordexOpti::GetBootIniTimeout() {
  int32_t result = 0;  // what an error in the read leaves
  try {
    std::string text(kReadBuffer, '\0');
    const DWORD length = GetPrivateProfileStringA(kSection, kKey, "", &text[0], kReadBuffer, kBootIni);
    text.resize(length);
    result = TextToIntDef(text, kBootTimeoutFallback);
  } catch (...) {
    // The read and the conversion answer through their results; only memory can fail here.
  }
  ReleaseBootIni();
  return result;
}

void TQordexOpti::SetBootIniTimeout(int32_t Value) {
  char text[16];  // the decimal form of any 32-bit number and its NUL
  *std::to_chars(text, text + sizeof text - 1, Value).ptr = '\0';
  // A refused write (read-only file, no access) is dropped: the caller learns nothing.
  WritePrivateProfileStringA(kSection, kKey, text, kBootIni);
  ReleaseBootIni();
}

}  // namespace tarnik
