// The main window: the machine at the top, the items with their status, the selected item's
// values and explanation, and the actions. The engine's work runs on a worker thread that
// posts its answers back; the window only shows what the engine answered.
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "Dpi.h"
#include "Engine.h"
#include "Knowledge.h"
#include "Layout.h"

namespace qordexw {

class MainWindow {
 public:
  MainWindow() = default;
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates and shows the window, then starts reading the machine. False when the window
  // cannot be made.
  bool Create(HINSTANCE instance, int show);
  HWND Handle() const { return window_; }

 private:
  struct OpenOutcome;
  struct StatusOutcome;
  struct ChangeOutcome;

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);

  void CreateControls();
  void ApplyDpi(UINT dpi);
  void LayOutControls();
  // The action buttons' widths in the current font.
  ButtonWidths Widths() const;
  void SetColumns();

  // One job at a time runs on the worker: reading the machine, checking every item, a change.
  template <typename Job>
  void Run(Job job);
  void FinishJob();
  void SetBusy(bool busy);
  // The control to give the focus back to when the window is active again.
  void RememberFocus();
  void RestoreFocus();
  void PressFocusedButton();

  void StartOpen();
  void OnOpened(OpenOutcome* outcome);
  void StartChecks();
  void OnStatus(size_t index, qordex::ItemStatus status);
  void OnChecked(StatusOutcome* outcome);

  // The focused item's values and explanation, and the values' heading naming it.
  void ShowFocused();
  std::vector<const qordex::ToolItem*> CheckedItems() const;
  void CheckAll(bool checked);
  // Checks exactly the items whose advice on this machine is "recommended".
  void CheckRecommended();
  // Plans the change, shows the plan and, once confirmed, makes it; checkedItems: on the
  // checked items (asking for one when none is), else on the whole machine or a backup.
  void Act(qordex::ChangeRequest::Action action, bool checkedItems);
  void OnChanged(ChangeOutcome* outcome);
  void ShowFailure(const qordex::Failure& failure, UINT what);

  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  HWND os_ = nullptr, machine_ = nullptr, account_ = nullptr;
  HWND itemsLabel_ = nullptr, items_ = nullptr;
  HWND valuesLabel_ = nullptr, values_ = nullptr, explainLabel_ = nullptr, explain_ = nullptr;
  HWND selectRecommended_ = nullptr, clear_ = nullptr, optimize_ = nullptr, undo_ = nullptr, restore_ = nullptr;
  HWND rollbackOriginal_ = nullptr, rollbackFile_ = nullptr;
  HWND status_ = nullptr;
  HWND focus_ = nullptr;  // the control that had the focus when the window was last active
  HFONT font_ = nullptr;
  Metrics metrics_;

  qordex::Engine engine_;
  const knowledge::MachineWindows here_ = knowledge::ThisMachine();  // what the advice is for
  bool opened_ = false;
  bool busy_ = false;
  std::thread worker_;
  size_t checked_ = 0;
};

}  // namespace qordexw
