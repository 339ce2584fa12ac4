// The boot store's automation chain: the steps behind HasMultipleOS, GetBcdTimeout and
// SetBcdTimeout, each answering which step failed.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Automation.h"

namespace tarnik {

// How one walk of the chain ended: the step that failed (bsNone when all worked) and the
// failure's code.
struct TBcdOutcome {
  TBcdStep FailedStep = bsNone;
  HRESULT Code = S_OK;
};

// The clamp of a written timeout: into 0..99 seconds.
int32_t ClampBcdTimeout(int32_t Value);

// Each initialises COM on the calling thread for its own duration, walks the chain from the
// locator to the boot manager, makes its one read or write and releases everything before
// COM is left. None raises.

// The boot manager's display-order count; Count is set only when every step worked.
TBcdOutcome ReadBcdDisplayOrderCount(int64_t& Count);
// The boot manager's menu timeout; Seconds is set only when every step worked.
TBcdOutcome ReadBcdTimeout(int32_t& Seconds);
// Writes the menu timeout as given (the caller clamps).
TBcdOutcome WriteBcdTimeout(int32_t Seconds);

}  // namespace tarnik
