// The wait for another run's lock, shown over the window while a change waits for it: what it
// waits for, and Cancel, which gives the change up before anything is written.
#pragma once

#include <windows.h>

namespace qordexw {

// Shows the wait as a modeless dialog over owner (the message loop hands it its keys).
// Cancel, Esc and Alt+C send the owner WM_COMMAND IDM_GIVE_UP once; Enter does nothing, so
// that a key meant for the confirmation before gives nothing up. Null when it cannot be made.
HWND ShowWaiting(HINSTANCE instance, HWND owner);

}  // namespace qordexw
