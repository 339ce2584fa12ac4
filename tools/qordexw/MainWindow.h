// The main window: the machine at the top, the items with their status, the selected item's
// values and explanation, and the actions. The engine's work runs on a worker thread that
// posts its answers back; the window only shows what the engine answered.
#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Dpi.h"
#include "Engine.h"
#include "Handles.h"
#include "Knowledge.h"
#include "Layout.h"

namespace qordexw {

class MainWindow {
 public:
  MainWindow() = default;
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The window's class, by which a later start finds it.
  static constexpr const wchar_t* kClass = L"TarnikS1Window";

  // Creates and shows the window, then starts reading the machine. False when the window
  // cannot be made.
  bool Create(HINSTANCE instance, int show);
  HWND Handle() const { return window_; }
  // The modeless dialog over the window (the wait for another run's lock), or null: the
  // message loop hands it its keys.
  HWND Dialog() const { return waiting_; }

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
  // checked items (asking for one when none is), else on the whole machine or a backup; a
  // rollback of file, when given, asks for no file.
  void Act(qordex::ChangeRequest::Action action, bool checkedItems, const std::wstring& file = L"");
  // Offers the way back from the change cut short (cutShort_), once.
  void OfferWayBack();
  // Says the record of originals is damaged, what that means and where the true originals
  // are, and offers to move it aside.
  void OfferNewRecord(const qordex::Failure& why, const std::wstring& firstBackup);
  // Shows the plan in the dialog (IDD_CONFIRM, or IDD_CONFIRM_AGAIN for a plan shown again)
  // and, once confirmed, makes the change on the worker, only as confirmed. False when the
  // person cancelled.
  bool Confirm(const qordex::ChangeRequest& request, int dialog, const std::wstring& intro,
               const qordex::ChangeResult& plan);
  void OnChanged(ChangeOutcome* outcome);
  // The change began (began) or ended its wait for another run's lock.
  void OnWaiting(bool began);
  void EndWaiting();
  // Closing while a change is in flight: a wait for the lock is given up and the window
  // closes once the change has ended; a change that writes is asked about first. False:
  // the window does not close now.
  bool CloseDuringChange();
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
  tarnik::UniqueGdiObject<HFONT> font_;  // the message font at the window's DPI, set on every control
  Metrics metrics_;

  qordex::Engine engine_;
  const knowledge::MachineWindows here_ = knowledge::ThisMachine();  // what the advice is for
  bool opened_ = false;
  bool busy_ = false;
  bool changing_ = false;       // a change is on the worker
  bool closeWhenDone_ = false;  // the person closed the window during the change
  std::atomic<bool> waitingForLock_{false}, giveUp_{false};
  HWND waiting_ = nullptr;      // the wait's dialog, while it shows
  std::wstring trace_;          // the last change, as the status line keeps it
  std::optional<qordex::RunMark> cutShort_;  // found at the start, until the way back is offered
  std::thread worker_;
  size_t checked_ = 0;
};

}  // namespace qordexw
