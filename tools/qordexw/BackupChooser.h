// The choice of a backup to roll back: the open-file dialog, opened in the store's backups
// folder, with a preview of the backup selected (when it was written, before what, and the
// items it holds), read through the engine.
#pragma once

#include <windows.h>

#include <string>

#include "Engine.h"

namespace qordexw {

// Asks for the backup; false when the person cancelled.
bool ChooseBackup(HINSTANCE instance, HWND owner, const qordex::Engine& engine, std::wstring* path);

}  // namespace qordexw
