// The window's size and position, remembered per user under
// HKEY_CURRENT_USER\Software\TarnikS1\qordexw ("Placement", the window's placement as binary,
// and "PlacementDpi", the DPI it was shown at).
#pragma once

#include <windows.h>

namespace qordexw {

// Places the window where it was last closed, when that place is still on a monitor; its size
// follows the DPI it opens at (dpi), so that it shows as much as it did. False when nothing is
// remembered or the place is gone: the caller keeps its own default.
bool RestorePlacement(HWND window, UINT dpi);
// Remembers the window's placement (its normal position even when it is maximized) at the
// DPI it is shown at.
void SavePlacement(HWND window, UINT dpi);

}  // namespace qordexw
