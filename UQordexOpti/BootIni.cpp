#include <string>

#include "../Global/TarnikError.h"
#include "../Global/TextToInt.h"
#include "UQordexOpti.h"

namespace tarnik {

namespace {

const char kBootIni[] = "c:\\boot.ini";
const char kSection[] = "boot loader";
const char kKey[] = "timeout";
constexpr DWORD kReadBuffer = 2048;
constexpr int kTimeoutFallback = 30;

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
    result = TextToIntDef(text, kTimeoutFallback);
  } catch (...) {
    // The read and the conversion answer through their results; only memory can fail here.
  }
  ReleaseBootIni();
  return result;
}

void TQordexOpti::SetBootIniTimeout(int32_t Value) {
  try {
    const std::string text = std::to_string(Value);
    // A refused write (read-only file, no access) is dropped: the caller learns nothing.
    if (!WritePrivateProfileStringA(kSection, kKey, text.c_str(), kBootIni))
      throw TarnikError(std::string("Cannot write ") + kBootIni);
  } catch (...) {
  }
  ReleaseBootIni();
}

}  // namespace tarnik
