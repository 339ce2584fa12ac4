#include "Trace.h"

#include "resource.h"

namespace qordexw {

int DialogAnswer(int command, bool hasDefault) {
  switch (command) {
    case IDOK: return hasDefault ? IDOK : 0;
    case IDC_CHANGE_AGAIN: return IDOK;
    case IDCANCEL:
    case IDC_RESULT_CLOSE: return IDCANCEL;
  }
  return 0;
}

}  // namespace qordexw
