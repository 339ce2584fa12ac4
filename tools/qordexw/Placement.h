// The window's size and position, remembered per user under
// HKEY_CURRENT_USER\Software\TarnikS1\qordexw ("Placement", the window's placement as binary).
#pragma once

#include <windows.h>

namespace qordexw {

// Places the window where it was last closed, when that place is still on a monitor. False
// when nothing is remembered or the place is gone: the caller keeps its own default.
bool RestorePlacement(HWND window);
// Remembers the window's placement (its normal position even when it is maximized).
void SavePlacement(HWND window);

}  // namespace qordexw
