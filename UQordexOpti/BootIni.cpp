#include "UQordexOpti.h"

namespace tarnik {

int32_t TQordexOpti::GetBootTimeout() { return OSInfo->MajorVersion < 6 ? GetBootIniTimeout() : GetBcdTimeout(); }

void TQordexOpti::SetBootTimeout(int32_t Value) {
  if (OSInfo->MajorVersion < 6)
    SetBootIniTimeout(Value);
  else
    SetBcdTimeout(Value);
}

// c:\boot.ini is reached by its own change.
int32_t TQordexOpti::GetBootIniTimeout() { return 30; }
void TQordexOpti::SetBootIniTimeout(int32_t) {}

}  // namespace tarnik
