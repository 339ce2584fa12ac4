#include "Waiting.h"

#include "Texts.h"
#include "resource.h"

namespace qordexw {
namespace {

INT_PTR CALLBACK WaitingProc(HWND dialog, UINT message, WPARAM w, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextW(dialog, IDC_WAIT_TEXT, Res(IDS_WAITING).c_str());
      SetFocus(dialog);  // no button has the focus: Enter presses nothing
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(w) == IDCANCEL && IsWindowEnabled(GetDlgItem(dialog, IDCANCEL))) {
        EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
        SetDlgItemTextW(dialog, IDC_WAIT_TEXT, Res(IDS_GIVING_UP).c_str());
        SendMessageW(GetWindow(dialog, GW_OWNER), WM_COMMAND, IDM_GIVE_UP, 0);
      }
      return TRUE;
  }
  return FALSE;
}

}  // namespace

HWND ShowWaiting(HINSTANCE instance, HWND owner) {
  HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_WAITING), owner, WaitingProc, 0);
  if (dialog) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

}  // namespace qordexw
