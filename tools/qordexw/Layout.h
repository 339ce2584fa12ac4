// Where each control of the main window goes, from the client size and the font's metrics.
// Pure: sizes in, rectangles out.
#pragma once

#include <windows.h>

#include "Dpi.h"

namespace qordexw {

struct MainLayout {
  RECT Os, Machine, Account;
  RECT ItemsLabel, Items;
  // The actions on the checked items, in the row under the list.
  RECT SelectRecommended, Clear, Optimize, Undo, Restore;
  RECT ValuesLabel, Values, ExplainLabel, Explain;
  // The actions on the whole machine, in a row of their own.
  RECT RollbackOriginal, RollbackFile;
  RECT Status;
};

// The widths of the action buttons, each measured from its text.
struct ButtonWidths {
  int SelectRecommended, Clear, Optimize, Undo, Restore, RollbackOriginal, RollbackFile;
};

// From top to bottom: the three lines about the machine, the list, the actions on the checked
// items, the values, the explanation, the actions on the whole machine and the status line.
// The list and the explanation share the height that is left, so both grow with the window.
MainLayout LayOut(SIZE client, const Metrics& m, const ButtonWidths& buttons);
// The smallest client area in which every control keeps a usable size.
SIZE MinimumClient(const Metrics& m, const ButtonWidths& buttons);
// The client size a new window starts with.
SIZE DefaultClient(const Metrics& m);
// A window's rectangle kept at one DPI for another: the same top left corner, the size scaled
// (unchanged when the DPI it was kept at is not known, 0).
RECT RescaledRect(const RECT& r, UINT fromDpi, UINT toDpi);

}  // namespace qordexw
