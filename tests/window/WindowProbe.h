// Driving the window from another process, as a person's tools would: a desktop of its own on
// the X display, the window found by its class, its controls by their ids, its lists read
// through memory in the window's process, dialogs found by their owner, and
// screenshots of what the screen shows. Shared by the window's tests and the benchmark.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Handles.h"

namespace windowprobe {

// Makes this thread's desktop a new one of its own, which Wine shows as a window of the given
// size on the X display; programs started by Start appear there. Call it before this thread
// makes any window. False with the reason.
bool EnterDesktop(const std::wstring& name, std::string* error);
// The size Wine gives the desktop of that name ("1600x1200"), a setting of the prefix.
void SetDesktopSize(const std::wstring& name, const std::wstring& size);

// A started qordexw.exe and its main window.
struct Started {
  tarnik::UniqueKernelHandle Process;
  DWORD Pid = 0;
  HWND Window = nullptr;
};
// Starts the program in this thread's desktop and waits up to timeoutMs for its main window
// (class TarnikS1Window). False with the reason.
bool Start(const std::string& exe, DWORD timeoutMs, Started* out, std::string* error);
// Closes the window (WM_CLOSE) and waits for the process to end; its exit code, or
// STILL_ACTIVE when it did not end in time (it is then ended).
DWORD Close(Started* started, DWORD timeoutMs);

// Polls until done() answers true or timeoutMs pass; the last answer.
bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 20);

// A visible dialog (class #32770) owned by the window, or null.
HWND OwnedDialog(HWND owner);
// A visible dialog of the process that no window owns (a message box of a thread without
// windows), or null.
HWND ProcessDialog(DWORD pid);
// How many dialogs of that process are shown.
int ProcessDialogCount(DWORD pid);
// The text of a window of another process (WM_GETTEXT, which the system carries across).
std::wstring TextOf(HWND window);
// The texts of every static child of a dialog, one per line (a message box's message).
std::wstring StaticTexts(HWND dialog);
// The name the accessibility interface gives the control, as a screen reader reads it; the
// failure of the interface's calls.
HRESULT AccessibleName(HWND control, std::wstring* name);
// The control that has the keyboard focus in the window's thread (GetGUIThreadInfo), or null.
HWND FocusedControl(HWND window);
// Makes the window the foreground window, as a person clicking it or Alt+Tab does; false when
// it did not become so.
bool Activate(HWND window);
// Types the keys on the keyboard (SendInput), as a person does: each pressed in turn, then
// released in the opposite order ({VK_SHIFT, VK_TAB} is Shift+Tab, {VK_MENU, 'I'} Alt+I).
// They go to the foreground window. False when the system did not take them.
bool Type(const std::vector<WORD>& keys);
// Presses a key in the focused control of another thread's window (a dialog's Enter or Esc).
void PressKey(HWND window, UINT key);
// Types Alt and the key in another thread's window, as a person selects an access key.
void PressAccessKey(HWND window, wchar_t key);

// A list-view of another process, read through a buffer in that process.
class RemoteList {
 public:
  explicit RemoteList(HWND list);
  ~RemoteList();
  RemoteList(const RemoteList&) = delete;
  RemoteList& operator=(const RemoteList&) = delete;

  bool Ready() const { return remote_ != nullptr; }
  int Count() const;
  std::wstring Text(int row, int column) const;
  // The row's state bits of the mask (LVIS_FOCUSED, LVIS_SELECTED).
  UINT State(int row, UINT mask) const;
  // Whether the row's check box is checked (state image 2).
  bool Checked(int row) const;
  // Checks exactly these rows, as a test's starting point; the last gets the focus.
  void CheckOnly(const std::vector<int>& rows) const;
  // The columns: how many, each one's header text and width, the list's client width.
  int ColumnCount() const;
  std::wstring Header(int column) const;
  int ColumnWidth(int column) const;
  int ClientWidth() const;
  // The width of a text in the list's font, as the list measures it.
  int StringWidth(const std::wstring& text) const;

 private:
  // The text a message left in the buffer, after the item or column it was given.
  std::wstring TextInBuffer() const;

  HWND list_;
  tarnik::UniqueKernelHandle process_;
  char* remote_ = nullptr;
};

// Writes what the screen shows in the rectangle to a 24-bit BMP file. False when it cannot.
bool SaveScreen(const RECT& area, const std::string& path);

// UTF-16 as UTF-8.
std::string Utf8(const std::wstring& text);

}  // namespace windowprobe
