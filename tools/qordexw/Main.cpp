// qordexw: the window for the person at the PC. It shows the machine and every item's status
// as the engine answers, what a change will write before it is made, and afterwards what was
// done and what did not take. Every change goes through the engine qordex.exe runs on.
#include <windows.h>
#include <commctrl.h>

#include "Dpi.h"
#include "Library.h"
#include "MainWindow.h"
#include "OneWindow.h"
#include "TarnikS1.h"
#include "Texts.h"
#include "resource.h"

namespace {

// The library's error raised on any thread (mingw has no __try): the library's own message in
// a box, then the end of the process, so that nothing ends silently; once, however many
// checking threads meet it. The engine reads the OS
// record before any export is called, so this is the last line of defence only.
LONG WINAPI ReportUnhandled(EXCEPTION_POINTERS* info) {
  qordex::WaitUnlessFirstToEnd();
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  std::wstring text;
  if (record->ExceptionCode == TARNIK_ERROR_CODE && record->NumberParameters >= 2) {
    const char* message = reinterpret_cast<const char*>(record->ExceptionInformation[0]);
    const int length = static_cast<int>(record->ExceptionInformation[1]);
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, message, length, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, message, length, &wide[0], static_cast<int>(wide.size()));
    text = qordexw::Fmt(IDS_LIBRARY_ERROR, {wide});
  } else {
    wchar_t code[16];
    wsprintfW(code, L"%08lX", record->ExceptionCode);
    text = qordexw::Fmt(IDS_STOPPED, {code});
  }
  MessageBoxW(nullptr, text.c_str(), qordexw::Res(IDS_TITLE).c_str(), MB_ICONERROR | MB_OK | MB_TASKMODAL);
  ExitProcess(3);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  SetUnhandledExceptionFilter(ReportUnhandled);
  // A second start of the same logon shows the first window instead of a window of its own.
  qordexw::OneWindow one;
  if (!one.First()) return qordexw::OneWindow::BringFirstForward(qordexw::MainWindow::kClass) ? 0 : 1;
  qordexw::BecomeDpiAware();
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  qordexw::MainWindow window;
  if (!window.Create(instance, show)) return 1;
  HACCEL keys = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_MAIN));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (TranslateAcceleratorW(window.Handle(), keys, &message)) continue;
    // Tab, the access keys and the arrows move between the controls as in a dialog.
    if (window.Dialog() && IsDialogMessageW(window.Dialog(), &message)) continue;
    if (IsDialogMessageW(window.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
