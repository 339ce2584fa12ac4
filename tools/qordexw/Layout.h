// Where each control of the main window goes, from the client size and the font's metrics.
// Pure: sizes in, rectangles out.
#pragma once

#include <windows.h>

#include "Dpi.h"

namespace qordexw {

struct MainLayout {
  RECT Os, Machine, Account;
  RECT ItemsLabel, Items;
  RECT ValuesLabel, Values, ExplainLabel, Explain;
  RECT Optimize, Restore, RollbackOriginal, RollbackFile;
  RECT Status;
};

// The widths of the four action buttons, each measured from its text.
struct ButtonWidths {
  int Optimize, Restore, RollbackOriginal, RollbackFile;
};

// The top three lines, the list (which takes what height is left over), the values, the
// explanation, the actions and the status line, from top to bottom.
MainLayout LayOut(SIZE client, const Metrics& m, const ButtonWidths& buttons);
// The smallest client area in which every control keeps a usable size.
SIZE MinimumClient(const Metrics& m, const ButtonWidths& buttons);
// The client size a new window starts with.
SIZE DefaultClient(const Metrics& m);

}  // namespace qordexw
