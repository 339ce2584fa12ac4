// One window per logon: the first start holds a mutex named for the logon in the session's
// Local\ namespace; a later start of the same logon brings that window forward and ends.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

namespace qordexw {

// The mutex's name for a logon, named by its logon SID (or, where the token has none, the
// user's SID): "Local\TarnikS1.qordexw.S-1-5-5-0-12345".
std::wstring OneWindowName(const std::wstring& logon);

class OneWindow {
 public:
  // True when this is the logon's first start: the mutex is then held until this object ends.
  // False when another start of the logon holds it.
  bool First();
  // Brings the window of the logon's first start forward (its dialog, if one is open, and
  // restored if it was minimized), waiting a few seconds for a window still being made.
  // False when none showed.
  static bool BringFirstForward(const wchar_t* windowClass);

 private:
  tarnik::UniqueKernelHandle mutex_;
};

}  // namespace qordexw
