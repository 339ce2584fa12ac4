#include "MainWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "Columns.h"
#include "BackupChooser.h"
#include "Layout.h"
#include "Placement.h"
#include "Text.h"
#include "Texts.h"
#include "Trace.h"
#include "Waiting.h"
#include "resource.h"

namespace qordexw {
namespace {

using qordex::ChangeRequest;
using qordex::ItemStatus;
using qordex::ToolItem;

// Answers posted by the worker and the checking threads.
constexpr UINT kOpened = WM_APP + 1;   // lParam: OpenOutcome*
constexpr UINT kStatus = WM_APP + 2;   // wParam: the item's index, lParam: its ItemStatus
constexpr UINT kChecked = WM_APP + 3;  // lParam: StatusOutcome*
constexpr UINT kChanged = WM_APP + 4;  // lParam: ChangeOutcome*
constexpr UINT kWaiting = WM_APP + 5;  // wParam: 1 when a wait for the lock began, 0 when it ended

// The checks run on this many threads: the library keeps no state between calls.
constexpr int kCheckThreads = 4;

// The item list's status column, which the checks fill in.
const int kColStatus = ItemColumnOf(IDS_COL_STATUS);

std::wstring TextOf(HWND control) {
  const int n = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(control, &text[0], n + 1);
  text.resize(static_cast<size_t>(n));
  return text;
}

void SetCell(HWND list, int row, int column, const std::wstring& text) {
  LVITEMW cell = {};
  cell.iSubItem = column;
  cell.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
}

// The check box of a row: the list's state image 2 is checked, 1 unchecked.
bool IsChecked(HWND list, int row) {
  return (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) ==
         INDEXTOSTATEIMAGEMASK(2);
}

void SetChecked(HWND list, int row, bool checked) {
  LVITEMW item = {};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The catalogue item a row of the item list shows.
const ToolItem& ItemOfRow(HWND list, int row) {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return qordex::ToolItems()[static_cast<size_t>(item.lParam)];
}

void AddColumn(HWND list, int index, UINT text, int width) {
  const std::wstring label = Res(text);
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.pszText = const_cast<wchar_t*>(label.c_str());
  column.cx = width;
  column.iSubItem = index;
  if (SendMessageW(list, LVM_SETCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)) == FALSE)
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

// The window's rectangle around a client area of that size, its frame at that DPI.
RECT WindowRectFor(SIZE client, UINT dpi) {
  RECT r = {0, 0, client.cx, client.cy};
  AdjustForDpi(&r, WS_OVERLAPPEDWINDOW, WS_EX_CONTROLPARENT, dpi);
  return r;
}

void Place(HWND control, const RECT& r) {
  SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The width a column needs for its header: the text and its padding.
int HeaderWidth(HWND list, UINT title, const Metrics& m) {
  const std::wstring text = Res(title);
  return static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str()))) + m.CharWidth * 3;
}

// The width of a column's widest cell, as the list measures it.
int CellsWidth(HWND list, int column) {
  SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
  return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

// The values list's columns each as wide as its widest cell or its header, whichever is wider.
void FitValueColumns(HWND list, const Metrics& m) {
  const std::vector<ValueColumn>& columns = ValueColumns();
  for (size_t i = 0; i < columns.size(); ++i)
    SendMessageW(list, LVM_SETCOLUMNWIDTH, i, std::max(HeaderWidth(list, columns[i].Title, m), CellsWidth(list, static_cast<int>(i))));
}

// The item list's columns as wide as their content where the list is wide enough; where it is
// not, the title gives up width so that every column stays in view.
void FitItemColumns(HWND list, const Metrics& m) {
  const std::vector<ItemColumn>& columns = ItemColumns();
  std::vector<int> content, least;
  std::vector<Fit> rules;
  for (size_t i = 0; i < columns.size(); ++i) {
    const int header = HeaderWidth(list, columns[i].Title, m);
    content.push_back(std::max(header, CellsWidth(list, static_cast<int>(i))));
    least.push_back(std::max(header, m.CharWidth * 16));
    rules.push_back(columns[i].Width);
  }
  RECT client;
  GetClientRect(list, &client);
  const std::vector<int> widths = FitWidths(content, least, rules, client.right - client.left);
  for (size_t i = 0; i < widths.size(); ++i) SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), widths[i]);
}

// The plan or the result in a dialog of its own: the intro line and the text, value by value.
struct DialogText {
  std::wstring Title, Intro, Body;
};

// The dialog's controls for its size: the intro along the top, the text below it taking what is
// left, the buttons in the bottom right corner; margins and sizes in dialog units.
void LayOutTextDialog(HWND dialog) {
  RECT client, u = {7, 20, 54, 16};  // margin, intro height, button width and height
  GetClientRect(dialog, &client);
  MapDialogRect(dialog, &u);
  const int margin = u.left, introHeight = u.top, buttonW = u.right, buttonH = u.bottom;
  const int width = std::max<int>(client.right - 2 * margin, 0);
  const int buttonsY = client.bottom - margin - buttonH;
  Place(GetDlgItem(dialog, IDC_TEXT_INTRO), {margin, margin, margin + width, margin + introHeight});
  Place(GetDlgItem(dialog, IDC_TEXT), {margin, 2 * margin + introHeight, margin + width, std::max(buttonsY - margin, 2 * margin + introHeight)});
  int x = client.right - margin;
  for (int id : {IDCANCEL, IDOK}) {
    HWND button = GetDlgItem(dialog, id);
    if (!button) continue;
    Place(button, {x - buttonW, buttonsY, x, buttonsY + buttonH});
    x -= buttonW + margin / 2;
  }
}

// The text box keeps its caret where the person put it: the dialog manager would select the
// whole text when the box gets the focus by Tab, and so scroll it to its end.
LRESULT CALLBACK KeepSelection(HWND edit, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  if (message == WM_GETDLGCODE) return DefSubclassProc(edit, message, w, l) & ~DLGC_HASSETSEL;
  if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, KeepSelection, 0);
  return DefSubclassProc(edit, message, w, l);
}

INT_PTR CALLBACK TextDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_INITDIALOG: {
      const DialogText* text = reinterpret_cast<const DialogText*>(l);
      SetWindowTextW(dialog, text->Title.c_str());
      SetDlgItemTextW(dialog, IDC_TEXT_INTRO, text->Intro.c_str());
      HWND body = GetDlgItem(dialog, IDC_TEXT);
      SetWindowTextW(body, text->Body.c_str());
      // The text from its first line.
      SendMessageW(body, EM_SETSEL, 0, 0);
      SendMessageW(body, EM_SCROLLCARET, 0, 0);
      SetWindowSubclass(body, KeepSelection, 0, 0);
      // Over the middle of the window it belongs to, kept on that window's monitor.
      RECT owner, self;
      GetWindowRect(GetWindow(dialog, GW_OWNER), &owner);
      GetWindowRect(dialog, &self);
      // The size it opens at is the least it may be made.
      SetWindowLongPtrW(dialog, DWLP_USER, MAKELONG(self.right - self.left, self.bottom - self.top));
      MONITORINFO monitor = {};
      monitor.cbSize = sizeof monitor;
      GetMonitorInfoW(MonitorFromRect(&owner, MONITOR_DEFAULTTONEAREST), &monitor);
      const RECT& work = monitor.rcWork;
      const int w = self.right - self.left, h = self.bottom - self.top;
      const int x = std::max<int>(work.left, std::min<int>((owner.left + owner.right - w) / 2, work.right - w));
      const int y = std::max<int>(work.top, std::min<int>((owner.top + owner.bottom - h) / 2, work.bottom - h));
      SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      LayOutTextDialog(dialog);
      // The default button has the focus, so that Enter acts at once; the text is one Tab away.
      // A dialog without one has the text focused: only its own buttons answer it.
      HWND defaultButton = GetDlgItem(dialog, IDOK);
      SetFocus(defaultButton ? defaultButton : GetDlgItem(dialog, IDC_TEXT));
      return FALSE;
    }
    case WM_SIZE:
      LayOutTextDialog(dialog);
      InvalidateRect(dialog, nullptr, TRUE);
      return TRUE;
    case WM_GETMINMAXINFO: {
      const LONG_PTR least = GetWindowLongPtrW(dialog, DWLP_USER);
      if (!least) break;
      reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {LOWORD(least), HIWORD(least)};
      return TRUE;
    }
    case WM_COMMAND:
      if (const int answer = DialogAnswer(LOWORD(w), GetDlgItem(dialog, IDOK) != nullptr)) {
        EndDialog(dialog, answer);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

bool ShowText(HINSTANCE instance, HWND owner, int dialog, const DialogText& text) {
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(dialog), owner, TextDialogProc, reinterpret_cast<LPARAM>(&text)) == IDOK;
}

}  // namespace

struct MainWindow::OpenOutcome {
  bool Ok = false;
  qordex::Failure Why;
  std::wstring Os, Machine, Account;
  std::optional<qordex::RunMark> CutShort;  // the last change, when it was cut short
  bool Damaged = false;                      // the record of originals, with why and the way
  qordex::Failure DamagedWhy;                // to the true originals
  std::wstring FirstBackup;
};

struct MainWindow::StatusOutcome {
  std::wstring Machine;  // the boot-menu timeout may have changed with the items
};

struct MainWindow::ChangeOutcome {
  bool Ok = false;
  ChangeRequest Request;
  qordex::ChangeResult Result;
  qordex::Failure Why;
};

MainWindow::~MainWindow() {
  if (worker_.joinable()) worker_.join();
}

bool MainWindow::Create(HINSTANCE instance, int show) {
  instance_ = instance;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  // The system's dialog colour, so high contrast themes apply.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  if (!RegisterClassExW(&wc)) return false;
  const std::wstring title = Res(IDS_TITLE);
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (!window_) return false;
  if (!RestorePlacement(window_, static_cast<UINT>(metrics_.Dpi))) {
    // A first start: a size from the font, at the system's default place.
    const RECT r = WindowRectFor(DefaultClient(metrics_), static_cast<UINT>(metrics_.Dpi));
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int w = std::min<int>(r.right - r.left, work.right - work.left);
    const int h = std::min<int>(r.bottom - r.top, work.bottom - work.top);
    SetWindowPos(window_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, show);
  } else if (show == SW_HIDE || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE) {
    ShowWindow(window_, show);
  }
  UpdateWindow(window_);
  SetFocus(items_);
  StartOpen();
  return true;
}

LRESULT CALLBACK MainWindow::Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  MainWindow* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  return self ? self->Handle(message, w, l) : DefWindowProcW(window, message, w, l);
}

LRESULT MainWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      ApplyDpi(DpiOf(window_));
      return 0;
    case WM_SIZE:
      LayOutControls();
      return 0;
    case WM_GETMINMAXINFO: {
      if (!optimize_) break;
      const RECT r = WindowRectFor(MinimumClient(metrics_, Widths()), static_cast<UINT>(metrics_.Dpi));
      MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(l);
      info->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
      return 0;
    }
    case WM_DPICHANGED: {
      ApplyDpi(HIWORD(w));
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SYSCOLORCHANGE:
      // The common controls take the new colours (a high contrast theme) only when told.
      for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
      break;
    case WM_SETTINGCHANGE:
      // A new message font or metrics (a high contrast theme, a text size).
      if (w == SPI_SETNONCLIENTMETRICS) ApplyDpi(static_cast<UINT>(metrics_.Dpi));
      break;
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDC_SELECT_RECOMMENDED: CheckRecommended(); return 0;
        case IDC_CLEAR: CheckAll(false); return 0;
        case IDC_OPTIMIZE: Act(ChangeRequest::Optimize, true); return 0;
        case IDC_UNDO: Act(ChangeRequest::RollbackOriginal, true); return 0;
        case IDC_RESTORE: Act(ChangeRequest::Restore, true); return 0;
        case IDC_ROLLBACK_ORIGINAL: Act(ChangeRequest::RollbackOriginal, false); return 0;
        case IDC_ROLLBACK_FILE: Act(ChangeRequest::RollbackFile, false); return 0;
        case IDOK:
          // Enter presses the action button that has the focus, as in a dialog.
          PressFocusedButton();
          return 0;
        case IDM_REFRESH:
          if (opened_ && !busy_) StartChecks();
          return 0;
        case IDM_GIVE_UP:
          giveUp_ = true;
          return 0;
      }
      break;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(l);
      if (header->hwndFrom == items_ && header->code == LVN_ITEMCHANGED) {
        const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(l);
        if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_FOCUSED)) ShowFocused();
      }
      // Ctrl+A in the list checks every item.
      if (header->hwndFrom == items_ && header->code == LVN_KEYDOWN &&
          reinterpret_cast<const NMLVKEYDOWN*>(l)->wVKey == 'A' && GetKeyState(VK_CONTROL) < 0) {
        CheckAll(true);
        return 0;
      }
      break;
    }
    case kOpened: OnOpened(reinterpret_cast<OpenOutcome*>(l)); return 0;
    case kStatus: OnStatus(static_cast<size_t>(w), static_cast<ItemStatus>(l)); return 0;
    case kChecked: OnChecked(reinterpret_cast<StatusOutcome*>(l)); return 0;
    case kChanged: OnChanged(reinterpret_cast<ChangeOutcome*>(l)); return 0;
    case kWaiting: OnWaiting(w != 0); return 0;
    case WM_NEXTDLGCTL: {
      // As in a dialog: the multi-line box asks for the next control on Tab and Shift+Tab,
      // and a label's access key asks for the label, then for the control after it.
      HWND to = LOWORD(l) ? reinterpret_cast<HWND>(w) : GetNextDlgTabItem(window_, GetFocus(), w != 0);
      if (to) SetFocus(to);
      return 0;
    }
    case WM_ACTIVATE:
      // The control that had the focus gets it back when the window is active again: after a
      // dialog or a message box, and after another program.
      if (LOWORD(w) == WA_INACTIVE)
        RememberFocus();
      else if (!HIWORD(w))
        RestoreFocus();
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_CLOSE:
      if (changing_ && !CloseDuringChange()) return 0;
      SavePlacement(window_, static_cast<UINT>(metrics_.Dpi));
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // A change in flight ends before the window does: the engine reads it back and reports.
      if (worker_.joinable()) worker_.join();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window_, message, w, l);
}

void MainWindow::CreateControls() {
  auto make = [&](const wchar_t* cls, UINT text, DWORD style, DWORD exStyle, int id) {
    const std::wstring label = text ? Res(text) : std::wstring();
    return CreateWindowExW(exStyle, cls, label.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  };
  // In tab order: each label comes just before the control it names, so that its access key
  // moves there and a screen reader reads it as the control's name.
  os_ = make(WC_STATICW, IDS_READING, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, IDC_OS);
  machine_ = make(WC_STATICW, 0, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, IDC_MACHINE);
  account_ = make(WC_STATICW, 0, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, IDC_ACCOUNT);
  itemsLabel_ = make(WC_STATICW, IDS_ITEMS, 0, 0, IDC_ITEMS_LABEL);
  // One row at a time is selected, the one whose values and explanation show; the actions act
  // on the rows whose check boxes are checked.
  items_ = make(WC_LISTVIEWW, 0, WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, WS_EX_CLIENTEDGE, IDC_ITEMS);
  selectRecommended_ = make(WC_BUTTONW, IDS_SELECT_RECOMMENDED, WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_SELECT_RECOMMENDED);
  clear_ = make(WC_BUTTONW, IDS_CLEAR, WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_CLEAR);
  optimize_ = make(WC_BUTTONW, IDS_OPTIMIZE, WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_OPTIMIZE);
  undo_ = make(WC_BUTTONW, IDS_UNDO, WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_UNDO);
  restore_ = make(WC_BUTTONW, IDS_RESTORE, WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_RESTORE);
  valuesLabel_ = make(WC_STATICW, IDS_VALUES, 0, 0, IDC_VALUES_LABEL);
  values_ = make(WC_LISTVIEWW, 0, WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, WS_EX_CLIENTEDGE,
                 IDC_VALUES);
  explainLabel_ = make(WC_STATICW, IDS_EXPLAIN, 0, 0, IDC_EXPLAIN_LABEL);
  explain_ = make(WC_EDITW, 0, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE,
                  IDC_EXPLAIN);
  rollbackOriginal_ = make(WC_BUTTONW, IDS_ROLLBACK_ORIGINAL, WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_ROLLBACK_ORIGINAL);
  rollbackFile_ = make(WC_BUTTONW, IDS_ROLLBACK_FILE, WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_ROLLBACK_FILE);
  status_ = make(WC_STATICW, 0, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, IDC_STATUS);
  // The lists' own names, for screen readers that ask the control rather than its label.
  SetWindowTextW(items_, Res(IDS_ITEMS).c_str());
  SetWindowTextW(values_, Res(IDS_VALUES).c_str());
  SetWindowTextW(explain_, L"");

  SendMessageW(items_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_CHECKBOXES);
  SendMessageW(values_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  // The items grouped by category; every row also names its category, for lists without groups.
  SendMessageW(items_, LVM_ENABLEGROUPVIEW, TRUE, 0);
  for (const qordex::CategoryWords& category : qordex::kCategories) {
    std::wstring header = CategoryLabel(category.Number);
    LVGROUP group = {};
    group.cbSize = sizeof group;
    group.mask = LVGF_HEADER | LVGF_GROUPID;
    group.pszHeader = &header[0];
    group.iGroupId = category.Number;
    SendMessageW(items_, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&group));
  }
  SetColumns();
  const std::vector<ToolItem>& all = qordex::ToolItems();
  for (size_t i = 0; i < all.size(); ++i) {
    const std::wstring id = ItemColumns()[0].Cell(all[i], {});
    LVITEMW row = {};
    row.mask = LVIF_TEXT | LVIF_PARAM | LVIF_GROUPID;
    row.iItem = static_cast<int>(i);
    row.pszText = const_cast<wchar_t*>(id.c_str());
    row.lParam = static_cast<LPARAM>(i);
    row.iGroupId = all[i].Category;
    SendMessageW(items_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
    const std::vector<ItemColumn>& columns = ItemColumns();
    for (size_t c = 1; c < columns.size(); ++c) SetCell(items_, static_cast<int>(i), static_cast<int>(c), columns[c].Cell(all[i], {}));
    // Nothing is checked at the start: the person chooses what to change.
    SetChecked(items_, static_cast<int>(i), false);
  }
  // The first item has the focus and is selected, so that the arrow keys start from it.
  LVITEMW first = {};
  first.stateMask = first.state = LVIS_FOCUSED | LVIS_SELECTED;
  SendMessageW(items_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
  focus_ = items_;
  SetWindowTextW(status_, Res(IDS_FIRST_STEP).c_str());
  SetBusy(true);
}

void MainWindow::SetColumns() {
  const int c = metrics_.CharWidth;
  const std::vector<ItemColumn>& columns = ItemColumns();
  for (size_t i = 0; i < columns.size(); ++i) AddColumn(items_, static_cast<int>(i), columns[i].Title, c * 12);
  const std::vector<ValueColumn>& values = ValueColumns();
  for (size_t i = 0; i < values.size(); ++i) AddColumn(values_, static_cast<int>(i), values[i].Title, c * values[i].Letters);
}

void MainWindow::ApplyDpi(UINT dpi) {
  tarnik::UniqueGdiObject<HFONT> font(MessageFont(dpi));
  if (!font) return;
  // The old font goes at the end, once every control has taken the new one.
  const tarnik::UniqueGdiObject<HFONT> old = std::move(font_);
  font_ = std::move(font);
  metrics_ = MetricsOf(window_, font_.get(), dpi);
  for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  SetColumns();
  LayOutControls();
}

ButtonWidths MainWindow::Widths() const {
  return {ButtonWidth(window_, font_.get(), metrics_, TextOf(selectRecommended_).c_str()),
          ButtonWidth(window_, font_.get(), metrics_, TextOf(clear_).c_str()),
          ButtonWidth(window_, font_.get(), metrics_, TextOf(optimize_).c_str()),
          ButtonWidth(window_, font_.get(), metrics_, TextOf(undo_).c_str()),
          ButtonWidth(window_, font_.get(), metrics_, TextOf(restore_).c_str()),
          ButtonWidth(window_, font_.get(), metrics_, TextOf(rollbackOriginal_).c_str()),
          ButtonWidth(window_, font_.get(), metrics_, TextOf(rollbackFile_).c_str())};
}

void MainWindow::LayOutControls() {
  if (!status_) return;
  RECT client;
  GetClientRect(window_, &client);
  const MainLayout l = LayOut({client.right, client.bottom}, metrics_, Widths());
  Place(os_, l.Os);
  Place(machine_, l.Machine);
  Place(account_, l.Account);
  Place(itemsLabel_, l.ItemsLabel);
  Place(items_, l.Items);
  Place(selectRecommended_, l.SelectRecommended);
  Place(clear_, l.Clear);
  Place(optimize_, l.Optimize);
  Place(undo_, l.Undo);
  Place(restore_, l.Restore);
  Place(valuesLabel_, l.ValuesLabel);
  Place(values_, l.Values);
  Place(explainLabel_, l.ExplainLabel);
  Place(explain_, l.Explain);
  Place(rollbackOriginal_, l.RollbackOriginal);
  Place(rollbackFile_, l.RollbackFile);
  Place(status_, l.Status);
  FitItemColumns(items_, metrics_);
  // The values' last column takes the width that is left.
  SendMessageW(values_, LVM_SETCOLUMNWIDTH, 4, LVSCW_AUTOSIZE_USEHEADER);
}

template <typename Job>
void MainWindow::Run(Job job) {
  if (worker_.joinable()) worker_.join();
  SetBusy(true);
  worker_ = std::thread(job);
}

void MainWindow::FinishJob() {
  if (worker_.joinable()) worker_.join();
  SetBusy(false);
}

void MainWindow::SetBusy(bool busy) {
  busy_ = busy;
  const bool can = opened_ && !busy;
  for (HWND button : {optimize_, undo_, restore_, rollbackOriginal_, rollbackFile_}) {
    // A button that becomes unavailable hands its focus to the item list, so that the keys
    // keep working meanwhile.
    if (!can && GetFocus() == button) SetFocus(items_);
    if (!can && focus_ == button) focus_ = items_;
    EnableWindow(button, can);
  }
}

void MainWindow::RememberFocus() {
  HWND focus = GetFocus();
  if (focus && IsChild(window_, focus)) focus_ = focus;
}

void MainWindow::RestoreFocus() {
  SetFocus(focus_ && IsWindowEnabled(focus_) ? focus_ : items_);
}

void MainWindow::PressFocusedButton() {
  HWND focus = GetFocus();
  for (HWND button : {selectRecommended_, clear_, optimize_, undo_, restore_, rollbackOriginal_, rollbackFile_})
    if (focus == button && IsWindowEnabled(button)) SendMessageW(button, BM_CLICK, 0, 0);
}

void MainWindow::StartOpen() {
  HWND window = window_;
  qordex::Engine* engine = &engine_;
  Run([window, engine] {
    OpenOutcome* o = new OpenOutcome;
    try {
      o->Ok = engine->Open(&o->Why);
      if (o->Ok) {
        o->Os = OsText(engine->Os(), engine->MemoryMB());
        o->Machine = MachineText(engine->MultiOS(), engine->BootTimeout());
        o->Account = AccountText(engine->Account());
        o->CutShort = engine->CutShortRun();
        o->Damaged = engine->RecordDamaged(&o->DamagedWhy);
        if (o->Damaged) o->FirstBackup = engine->FirstBackup();
      }
    } catch (const std::exception& e) {
      o->Ok = false;
      o->Why.What = qordex::Failure::System;
      o->Why.Message = e.what();
    }
    if (!PostMessageW(window, kOpened, 0, reinterpret_cast<LPARAM>(o))) delete o;
  });
}

void MainWindow::OnOpened(OpenOutcome* outcome) {
  std::unique_ptr<OpenOutcome> o(outcome);
  FinishJob();
  opened_ = o->Ok;
  if (!o->Ok) {
    SetWindowTextW(os_, Res(IDS_ERROR_OPEN).c_str());
    SetWindowTextW(status_, Res(IDS_OPEN_FAILED).c_str());
    SetBusy(false);
    ShowFailure(o->Why, IDS_ERROR_OPEN);
    return;
  }
  SetWindowTextW(os_, o->Os.c_str());
  SetWindowTextW(machine_, o->Machine.c_str());
  SetWindowTextW(account_, o->Account.c_str());
  cutShort_ = o->CutShort;
  StartChecks();
  if (o->Damaged) OfferNewRecord(o->DamagedWhy, o->FirstBackup);
}

void MainWindow::StartChecks() {
  checked_ = 0;
  const std::vector<ToolItem>& all = qordex::ToolItems();
  for (size_t i = 0; i < all.size(); ++i) SetCell(items_, static_cast<int>(i), kColStatus, ItemColumns()[kColStatus].Cell(all[i], {}));
  SetWindowTextW(status_, Res(IDS_FIRST_STEP).c_str());
  HWND window = window_;
  qordex::Engine* engine = &engine_;
  Run([window, engine] {
    std::vector<const ToolItem*> all;
    for (const ToolItem& item : qordex::ToolItems()) all.push_back(&item);
    StatusOutcome* o = new StatusOutcome;
    try {
      engine->StatusOf(all, kCheckThreads, [window](size_t i, ItemStatus s) {
        PostMessageW(window, kStatus, static_cast<WPARAM>(i), static_cast<LPARAM>(s));
      });
      o->Machine = MachineText(engine->MultiOS(), engine->BootTimeout());
    } catch (const std::exception&) {
      // A check that cannot be made leaves its row as it was.
    }
    if (!PostMessageW(window, kChecked, 0, reinterpret_cast<LPARAM>(o))) delete o;
  });
}

void MainWindow::OnStatus(size_t index, ItemStatus status) {
  SetCell(items_, static_cast<int>(index), kColStatus, ItemColumns()[kColStatus].Cell(qordex::ToolItems()[index], status));
  ++checked_;
}

void MainWindow::OnChecked(StatusOutcome* outcome) {
  std::unique_ptr<StatusOutcome> o(outcome);
  FinishJob();
  if (!o->Machine.empty()) SetWindowTextW(machine_, o->Machine.c_str());
  // The last change stays in view until the next one; before any, what to do first.
  SetWindowTextW(status_, Fmt(IDS_CHECKED, {std::to_wstring(checked_), trace_.empty() ? Res(IDS_FIRST_STEP) : trace_}).c_str());
  // The statuses are in: the columns fit them.
  FitItemColumns(items_, metrics_);
  ShowFocused();
  // Once the list shows the machine as it is, the way back from a change cut short.
  if (cutShort_) OfferWayBack();
}

std::vector<const ToolItem*> MainWindow::CheckedItems() const {
  std::vector<const ToolItem*> out;
  const int rows = static_cast<int>(SendMessageW(items_, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row)
    if (IsChecked(items_, row)) out.push_back(&ItemOfRow(items_, row));
  return out;
}

void MainWindow::CheckAll(bool checked) {
  const int rows = static_cast<int>(SendMessageW(items_, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) SetChecked(items_, row, checked);
}

void MainWindow::CheckRecommended() {
  const int rows = static_cast<int>(SendMessageW(items_, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    const std::string id = qordex::ItemId(ItemOfRow(items_, row));
    SetChecked(items_, row, knowledge::AdviceOf(id, here_) == knowledge::Advice::Recommended);
  }
}

void MainWindow::ShowFocused() {
  SendMessageW(values_, LVM_DELETEALLITEMS, 0, 0);
  SetWindowTextW(explain_, L"");
  const int focused = static_cast<int>(SendMessageW(items_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (focused < 0) {
    SetWindowTextW(valuesLabel_, Res(IDS_VALUES).c_str());
    return;
  }
  const ToolItem& item = ItemOfRow(items_, focused);
  // The heading names the item whose values show; the list's own name says the same.
  const std::wstring heading = Fmt(IDS_VALUES_OF, {W(qordex::ItemId(item)), W(qordex::Utf8FromAnsi(item.Title))});
  SetWindowTextW(valuesLabel_, heading.c_str());
  std::wstring name = heading;
  name.erase(std::remove(name.begin(), name.end(), L'&'), name.end());
  SetWindowTextW(values_, name.c_str());
  if (!opened_) return;
  SetWindowTextW(explain_, ExplainPane(qordex::ItemId(item), here_).c_str());
  const std::vector<ValueColumn>& columns = ValueColumns();
  int n = 0;
  for (const qordex::ValueView& v : engine_.ValuesOf(item)) {
    const std::wstring where = columns[0].Cell(v);
    LVITEMW line = {};
    line.mask = LVIF_TEXT;
    line.iItem = n;
    line.pszText = const_cast<wchar_t*>(where.c_str());
    SendMessageW(values_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&line));
    for (size_t c = 1; c < columns.size(); ++c) SetCell(values_, n, static_cast<int>(c), columns[c].Cell(v));
    ++n;
  }
  FitValueColumns(values_, metrics_);
}

void MainWindow::Act(ChangeRequest::Action action, bool checkedItems, const std::wstring& file) {
  if (!opened_ || busy_) return;
  ChangeRequest request;
  request.What = action;
  std::wstring intro;
  std::string note = "qordexw";
  if (checkedItems) {
    request.Items = CheckedItems();
    if (request.Items.empty()) {
      MessageBoxW(window_, Res(IDS_SELECT_FIRST).c_str(), Res(IDS_TITLE).c_str(), MB_ICONINFORMATION | MB_OK);
      return;
    }
    note += action == ChangeRequest::Optimize ? " optimize" : action == ChangeRequest::Restore ? " restore" : " undo";
    for (const ToolItem* item : request.Items) note += " " + qordex::ItemId(*item);
    const bool one = request.Items.size() == 1;
    const UINT what = action == ChangeRequest::Optimize  ? (one ? IDS_CONFIRM_OPTIMIZE_ONE : IDS_CONFIRM_OPTIMIZE)
                      : action == ChangeRequest::Restore ? (one ? IDS_CONFIRM_RESTORE_ONE : IDS_CONFIRM_RESTORE)
                                                         : (one ? IDS_CONFIRM_UNDO_ONE : IDS_CONFIRM_UNDO);
    intro = Fmt(what, {std::to_wstring(request.Items.size())});
  } else if (action == ChangeRequest::RollbackOriginal) {
    note += " roll back to the machine's own values";
    intro = Res(IDS_CONFIRM_ROLLBACK_ORIGINAL);
  } else {
    std::wstring path = file;
    if (path.empty() && !ChooseBackup(instance_, window_, engine_, &path)) return;
    request.File = path;
    note += " roll back " + qordex::Utf8(path);
    intro = Fmt(IDS_CONFIRM_ROLLBACK, {Fmt(IDS_ROLLBACK_FROM, {path})});
  }
  request.Note = W(note);

  // The plan reads the values now and writes nothing; the person sees it before anything changes.
  qordex::ChangeResult plan;
  qordex::Failure why;
  if (!engine_.Plan(request, &plan, &why)) {
    ShowFailure(why, IDS_ERROR_CHANGE);
    return;
  }
  Confirm(request, IDD_CONFIRM, intro, plan);
}

bool MainWindow::Confirm(const ChangeRequest& request, int dialog, const std::wstring& intro,
                         const qordex::ChangeResult& plan) {
  const UINT title = dialog == IDD_CONFIRM_AGAIN ? IDS_CONFIRM_AGAIN_TITLE : IDS_CONFIRM_TITLE;
  if (!ShowText(instance_, window_, dialog, {Res(title), intro, PlanText(plan, here_)}))
    return false;

  SetWindowTextW(status_, Res(IDS_CHANGING).c_str());
  changing_ = true;
  giveUp_ = false;
  HWND window = window_;
  qordex::Engine* engine = &engine_;
  std::atomic<bool>* waiting = &waitingForLock_;
  std::atomic<bool>* giveUp = &giveUp_;
  Run([window, engine, request, plan, waiting, giveUp] {
    ChangeOutcome* o = new ChangeOutcome;
    o->Request = request;
    qordex::ChangeTerms terms;
    terms.Confirmed = &plan;
    terms.Wait.Began = [window, waiting] {
      *waiting = true;
      PostMessageW(window, kWaiting, 1, 0);
    };
    terms.Wait.Ended = [window, waiting] {
      *waiting = false;
      PostMessageW(window, kWaiting, 0, 0);
    };
    terms.Wait.GiveUp = [giveUp] { return giveUp->load(); };
    try {
      o->Ok = engine->Change(request, terms, &o->Result, &o->Why);
    } catch (const std::exception& e) {
      o->Ok = false;
      o->Why.What = qordex::Failure::System;
      o->Why.Message = e.what();
      o->Why.NothingWritten = false;  // not known
    }
    if (!PostMessageW(window, kChanged, 0, reinterpret_cast<LPARAM>(o))) delete o;
  });
  return true;
}

void MainWindow::OnChanged(ChangeOutcome* outcome) {
  std::unique_ptr<ChangeOutcome> o(outcome);
  // The actions stay unavailable until the checks that follow are done.
  worker_.join();
  EndWaiting();
  changing_ = false;
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t when[16];
  wsprintfW(when, L"%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
  trace_ = TraceLine(o->Request, o->Ok, o->Result, o->Why, when);
  if (closeWhenDone_) {
    SavePlacement(window_, static_cast<UINT>(metrics_.Dpi));
    DestroyWindow(window_);
    return;
  }
  // The machine changed after the plan was confirmed, and nothing was written: the plan as it
  // is now, to be confirmed again (or not).
  if (!o->Ok && o->Why.What == qordex::Failure::PlanChanged &&
      Confirm(o->Request, IDD_CONFIRM_AGAIN, Fmt(IDS_PLAN_CHANGED, {W(o->Why.Message)}), o->Result))
    return;
  // Whatever happened, the list shows the machine as it is now: checked again behind the message.
  StartChecks();
  if (!o->Ok) {
    // A plan that was not confirmed again, or a change given up, was the person's own choice.
    if (o->Why.What != qordex::Failure::GaveUp && o->Why.What != qordex::Failure::PlanChanged)
      ShowFailure(o->Why, IDS_ERROR_CHANGE);
  } else {
    const qordex::ChangeResult& r = o->Result;
    const qordex::ChangeOutcome outcome = qordex::OutcomeOf(r);
    const UINT intro = outcome == qordex::ChangeOutcome::NothingChanged ? IDS_RESULT_INTRO_NOTHING
                       : outcome == qordex::ChangeOutcome::AllTook      ? IDS_RESULT_INTRO_OK
                                                                        : IDS_RESULT_INTRO_MISSED;
    ShowText(instance_, window_, IDD_RESULT, {Res(IDS_RESULT_TITLE), Res(intro), ResultText(r)});
  }
}

void MainWindow::OfferWayBack() {
  const qordex::RunMark mark = *cutShort_;
  cutShort_.reset();
  const std::wstring offer = CutShortOffer(mark);
  if (offer.empty() ||
      MessageBoxW(window_, offer.c_str(), Res(IDS_TITLE).c_str(), MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) != IDYES)
    return;
  if (!mark.Backup.empty())
    Act(ChangeRequest::RollbackFile, false, mark.Backup);
  else if (qordex::IsRecordPath(mark.Source))
    Act(ChangeRequest::RollbackOriginal, false);
  else
    Act(ChangeRequest::RollbackFile, false, mark.Source);
}

void MainWindow::OfferNewRecord(const qordex::Failure& why, const std::wstring& firstBackup) {
  const std::wstring text = DamagedRecordText(why.Message, firstBackup);
  if (MessageBoxW(window_, text.c_str(), Res(IDS_TITLE).c_str(), MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) != IDYES) return;
  std::wstring movedTo;
  qordex::Failure failure;
  if (!engine_.MoveRecordAside(&movedTo, &failure)) {
    ShowFailure(failure, IDS_ERROR_CHANGE);
    return;
  }
  MessageBoxW(window_, Fmt(IDS_RECORD_MOVED, {movedTo}).c_str(), Res(IDS_TITLE).c_str(), MB_ICONINFORMATION | MB_OK);
}

void MainWindow::OnWaiting(bool began) {
  if (!began) {
    EndWaiting();
    SetWindowTextW(status_, Res(IDS_CHANGING).c_str());
    return;
  }
  if (!changing_ || waiting_) return;
  SetWindowTextW(status_, Res(IDS_WAITING).c_str());
  waiting_ = ShowWaiting(instance_, window_);
}

void MainWindow::EndWaiting() {
  if (waiting_) DestroyWindow(waiting_);
  waiting_ = nullptr;
}

bool MainWindow::CloseDuringChange() {
  if (closeWhenDone_) return false;
  // Nothing is written while the change waits for the lock: giving it up loses nothing.
  if (waitingForLock_) {
    giveUp_ = true;
    closeWhenDone_ = true;
    return false;
  }
  const bool close = MessageBoxW(window_, Res(IDS_CLOSE_DURING_CHANGE).c_str(), Res(IDS_TITLE).c_str(),
                                 MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
  if (!changing_) return close;  // the change ended while the question was open
  closeWhenDone_ = close;
  return false;
}

void MainWindow::ShowFailure(const qordex::Failure& failure, UINT what) {
  const std::wstring text = Res(what) + L"\r\n\r\n" + FailureText(failure);
  MessageBoxW(window_, text.c_str(), Res(failure.NothingWritten ? IDS_ERROR_TITLE : IDS_TITLE).c_str(), MB_ICONERROR | MB_OK);
}

}  // namespace qordexw
