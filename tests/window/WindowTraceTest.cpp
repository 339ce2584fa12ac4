// The window keeps a trace of what a person did and saw: one window per logon, a change made
// only as it was confirmed, a wait for another run's lock that can be given up, a result that
// stays until it is dismissed, and a damaged record said at the start. Driven from this
// process by keys, as a person acts, with screenshots of each new state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SharedState.h"
#include "WayBackSupport.h"
#include "WindowProbe.h"
#include "resource.h"

namespace {

using testbed::Value;
using windowprobe::RemoteList;
using windowprobe::Started;

constexpr DWORD kStartMs = 30000, kCheckMs = 60000, kDialogMs = 30000;
const wchar_t kTraceDesktop[] = L"TarnikTraceTest";
const char kDesktopKey[] = "Control Panel\\Desktop";

void Say(const std::string& what) {
  std::printf("driver: %s\n", what.c_str());
  std::fflush(stdout);
}

std::string Shot(const char* what) {
  const std::string folder = testbed::BuildFolder() + "screenshots";
  CreateDirectoryA(folder.c_str(), nullptr);
  const char* build = sizeof(void*) == 8 ? "x64" : testbed::UnderWow64() ? "x86-win64" : "x86-win32";
  return folder + "\\trace-" + build + "-" + what + ".bmp";
}

// What the screen shows of the window and the dialog over it, once both have painted.
void ScreenshotOf(HWND window, HWND dialog, const char* what) {
  for (HWND w : {window, dialog})
    if (w) RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(700);
  RECT area, over;
  GetWindowRect(window, &area);
  if (dialog && GetWindowRect(dialog, &over)) UnionRect(&area, &area, &over);
  EXPECT_TRUE(windowprobe::SaveScreen(area, Shot(what))) << what;
}

// Starts the program in this thread's desktop, as a person starting it again does, without
// waiting for a window of its own.
tarnik::UniqueKernelHandle Launch(const std::string& exe) {
  wchar_t desktop[256] = L"";
  DWORD n = 0;
  GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop, sizeof desktop, &n);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.lpDesktop = desktop;
  PROCESS_INFORMATION pi = {};
  std::wstring line = L"\"" + std::wstring(exe.begin(), exe.end()) + L"\"";
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
  CloseHandle(pi.hThread);
  return tarnik::UniqueKernelHandle(pi.hProcess);
}

// The visible main windows of the program, of any process.
std::vector<HWND> MainWindows() {
  std::vector<HWND> found;
  for (HWND w = FindWindowW(L"TarnikS1Window", nullptr); w; w = FindWindowExW(nullptr, w, L"TarnikS1Window", nullptr))
    if (IsWindowVisible(w)) found.push_back(w);
  return found;
}

// The row of the item in the window's list, or -1.
int RowOfItem(const RemoteList& list, const std::wstring& id) {
  for (int row = 0; row < list.Count(); ++row)
    if (list.Text(row, 0) == id) return row;
  return -1;
}

// The dialog over the window that has a control of that id, once it shows in front, where a
// person's keys go; null when none did.
HWND DialogWith(HWND window, int control, DWORD timeoutMs = kDialogMs) {
  HWND found = nullptr;
  windowprobe::WaitFor(
      [&] {
        HWND d = windowprobe::OwnedDialog(window);
        found = d && GetDlgItem(d, control) && GetForegroundWindow() == d ? d : nullptr;
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

// The message over the window whose text holds the words, once it shows in front; null when
// none did.
HWND MessageSaying(HWND window, const std::string& words, DWORD timeoutMs = kCheckMs) {
  HWND found = nullptr;
  windowprobe::WaitFor(
      [&] {
        HWND d = windowprobe::OwnedDialog(window);
        found = d && GetForegroundWindow() == d && windowprobe::Utf8(windowprobe::StaticTexts(d)).find(words) != std::string::npos
                    ? d
                    : nullptr;
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

// Enter pressed three times more, as a key held or pressed once too often: the dialog over the
// window must still be there.
void ExpectEnterLeaves(HWND window, HWND dialog, const char* what) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(windowprobe::Type({VK_RETURN}));
  Sleep(1500);
  EXPECT_EQ(dialog, windowprobe::OwnedDialog(window)) << "a repeated Enter answered " << what;
}

// Alt+O in the window, and the confirmation it opens.
HWND ConfirmationOfOptimize(HWND window) {
  return windowprobe::Type({VK_MENU, 'O'}) ? DialogWith(window, IDOK) : nullptr;
}

// The store's per-run backups, by name.
std::vector<std::string> PerRunBackups() {
  std::vector<std::string> backups;
  for (const std::string& file : statefolder::RegFiles())
    if (file.rfind("qordex-", 0) == 0) backups.push_back(file);
  return backups;
}

// A search below a window: the first child of that class, or with that control id.
struct ChildSearch {
  const wchar_t* cls;
  int id;
  HWND found;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM l) {
  ChildSearch* s = reinterpret_cast<ChildSearch*>(l);
  wchar_t name[64] = L"";
  GetClassNameW(child, name, 64);
  if ((s->cls && lstrcmpiW(name, s->cls) == 0) || (s->id && GetDlgCtrlID(child) == s->id)) {
    s->found = child;
    return FALSE;
  }
  return TRUE;
}

HWND Below(HWND window, const wchar_t* cls, int id = 0) {
  ChildSearch s = {cls, id, nullptr};
  EnumChildWindows(window, MatchChild, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

class Trace : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    windowprobe::SetDesktopSize(kTraceDesktop, L"1600x1150");
    std::string error;
    inDesktop_ = windowprobe::EnterDesktop(kTraceDesktop, &error);
    if (!inDesktop_) std::fprintf(stderr, "%s\n", error.c_str());
  }
  void SetUp() override {
    ASSERT_TRUE(inDesktop_) << "no desktop of the test's own";
    placement_.Put(Value::Absent());
    menuDelay_.Put(Value::Sz("400"));
  }
  void TearDown() override {
    for (Started& s : windows_) windowprobe::Close(&s, 10000);
  }

  // The window once its first checks are done, in front, with the item selected.
  Started& OpenWith(const std::wstring& item) {
    Started& w = Open();
    EXPECT_TRUE(w.Window);
    if (!w.Window) return w;
    EXPECT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(GetDlgItem(w.Window, IDC_OPTIMIZE)) != FALSE; }, kCheckMs))
        << "the window stays busy with its first checks";
    RemoteList list(GetDlgItem(w.Window, IDC_ITEMS));
    list.CheckOnly({RowOfItem(list, item)});
    EXPECT_TRUE(windowprobe::Activate(w.Window));
    return w;
  }

  Started& Open() {
    windows_.emplace_back();
    std::string error;
    EXPECT_TRUE(windowprobe::Start(testbed::BinFolder() + "qordexw.exe", kStartMs, &windows_.back(), &error)) << error;
    return windows_.back();
  }

  static bool inDesktop_;
  wayback::SharedStateGuard state_;
  // 2.2, the item the tests change: restored, so that it needs optimizing.
  testbed::SavedValue menuDelay_{HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"};
  testbed::SavedValue placement_{HKEY_CURRENT_USER, "Software\\TarnikS1\\qordexw", "Placement"};
  std::vector<Started> windows_;
};
bool Trace::inDesktop_ = false;

// A second start, while the first window is behind another or minimized, shows the first
// window in front and ends: there is one window.
TEST_F(Trace, ASecondStartBringsTheFirstWindowForward) {
  Started& first = Open();
  ASSERT_TRUE(first.Window);
  HWND other = CreateWindowExW(0, L"STATIC", L"another window", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 300, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(other);
  const struct {
    const char* what;
    bool minimized;
  } cases[] = {{"behind another window", false}, {"minimized", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(windowprobe::Activate(other));
    if (c.minimized) {
      ShowWindow(first.Window, SW_MINIMIZE);
      ASSERT_TRUE(windowprobe::WaitFor([&] { return IsIconic(first.Window) != FALSE; }, 5000));
    }
    tarnik::UniqueKernelHandle second = Launch(testbed::BinFolder() + "qordexw.exe");
    ASSERT_TRUE(second) << "cannot start the window again";
    const bool ended = WaitForSingleObject(second.get(), kStartMs) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(second.get(), 99);
    EXPECT_TRUE(ended) << "the second start opened a window of its own";
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(second.get(), &code);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(std::vector<HWND>{first.Window}, MainWindows());
    EXPECT_TRUE(windowprobe::WaitFor([&] { return GetForegroundWindow() == first.Window; }, 5000))
        << "the first window is not in front";
    EXPECT_FALSE(IsIconic(first.Window));
  }
  DestroyWindow(other);
  Say("a second start, with the window behind another and minimized: the first window is in front, the second start ended");
}

// The machine changes between the confirmation and the change: nothing is written, and the
// plan as it is now is shown again; a repeated Enter does not confirm it, Esc leaves it.
TEST_F(Trace, APlanTheMachineNoLongerMatchesIsShownAgainAndNothingIsWritten) {
  Started& w = OpenWith(L"2.2");
  ASSERT_TRUE(w.Window);
  HWND confirm = ConfirmationOfOptimize(w.Window);
  ASSERT_TRUE(confirm) << "no confirmation";
  ASSERT_NE(std::string::npos, windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(confirm, IDC_TEXT))).find("\"400\""));
  menuDelay_.Put(Value::Sz("123"));
  Say("Optimize 2.2 (Alt+O); meanwhile MenuShowDelay becomes \"123\"; Enter");
  ASSERT_TRUE(windowprobe::Type({VK_RETURN}));
  HWND again = DialogWith(w.Window, IDC_CHANGE_AGAIN);
  ASSERT_TRUE(again) << "the plan was not shown again";
  const std::string intro = windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(again, IDC_TEXT_INTRO)));
  EXPECT_NE(std::string::npos, intro.find("MenuShowDelay holds REG_SZ \"123\" now")) << intro;
  EXPECT_NE(std::string::npos, windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(again, IDC_TEXT))).find("\"123\""));
  ScreenshotOf(w.Window, again, "confirm-again");
  ExpectEnterLeaves(w.Window, again, "the plan shown again");
  EXPECT_EQ(Value::Sz("123"), testbed::GetValue(HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"));
  EXPECT_EQ(std::vector<std::string>{}, statefolder::RegFiles());
  ASSERT_TRUE(windowprobe::Type({VK_ESCAPE}));
  EXPECT_TRUE(windowprobe::WaitFor([&] { return windowprobe::OwnedDialog(w.Window) == nullptr; }, kDialogMs));
  Sleep(1000);
  EXPECT_EQ(Value::Sz("123"), testbed::GetValue(HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"));
  EXPECT_EQ(std::vector<std::string>{}, statefolder::RegFiles());
  Say("the plan is shown again with \"123\" and no default button; Enter three times, then Esc: nothing written");
}

// Enter pressed again and again after the confirmation does not close the result unseen; it
// closes on purpose (Esc), and the status line then keeps what was done and its backup.
TEST_F(Trace, TheResultStaysUntilItIsDismissedAndTheStatusLineKeepsIt) {
  Started& w = OpenWith(L"2.2");
  ASSERT_TRUE(w.Window);
  HWND confirm = ConfirmationOfOptimize(w.Window);
  ASSERT_TRUE(confirm) << "no confirmation";
  ASSERT_TRUE(windowprobe::Type({VK_RETURN}));
  HWND result = DialogWith(w.Window, IDC_RESULT_CLOSE);
  ASSERT_TRUE(result) << "no result";
  ExpectEnterLeaves(w.Window, result, "the result");
  ScreenshotOf(w.Window, result, "result");
  Say("Optimize 2.2, Enter, and Enter three times more: the result stays");
  ASSERT_TRUE(windowprobe::Type({VK_ESCAPE}));
  ASSERT_TRUE(windowprobe::WaitFor([&] { return windowprobe::OwnedDialog(w.Window) == nullptr; }, kDialogMs));
  ASSERT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(GetDlgItem(w.Window, IDC_OPTIMIZE)) != FALSE; }, kCheckMs));
  const std::vector<std::string> backups = PerRunBackups();
  ASSERT_EQ(1u, backups.size());
  const std::string status = windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(w.Window, IDC_STATUS)));
  EXPECT_NE(std::string::npos, status.find("Optimize 2.2 at ")) << status;
  EXPECT_NE(std::string::npos, status.find("done, every value read back as planned")) << status;
  EXPECT_NE(std::string::npos, status.find(statefolder::Path() + "backups\\" + backups[0])) << status;
  ScreenshotOf(w.Window, nullptr, "status-after");
  Say("Esc closed it; the status line: \"" + status + "\"");
}

// While the change waits for another run's lock the window says so and offers Cancel; giving
// the change up there, or closing the window, writes nothing, also once the lock is free.
TEST_F(Trace, GivingUpTheWaitForTheLockWritesNothing) {
  const struct {
    const char* what;
    bool closeWindow;  // Alt+F4 on the window; else Esc in the wait's dialog
  } cases[] = {{"Cancel (Esc)", false}, {"closing the window (Alt+F4)", true}};
  std::string folder = statefolder::Path();
  folder.pop_back();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    statefolder::Remove();
    CreateDirectoryA(folder.c_str(), nullptr);
    tarnik::UniqueFileHandle lock(CreateFileA((folder + "\\qordex.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock) << "cannot hold the lock";
    Started& w = OpenWith(L"2.2");
    ASSERT_TRUE(w.Window);
    HWND confirm = ConfirmationOfOptimize(w.Window);
    ASSERT_TRUE(confirm) << "no confirmation";
    ASSERT_TRUE(windowprobe::Type({VK_RETURN}));
    HWND waiting = DialogWith(w.Window, IDC_WAIT_TEXT, 5000);
    ASSERT_TRUE(waiting) << "the window does not say that it waits";
    EXPECT_NE(std::string::npos, windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(waiting, IDC_WAIT_TEXT)))
                                     .find("Waiting for another run of qordex to finish..."));
    EXPECT_NE(std::string::npos, windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(w.Window, IDC_STATUS))).find("Waiting"));
    if (!c.closeWindow) ScreenshotOf(w.Window, waiting, "waiting");
    if (c.closeWindow) {
      ASSERT_TRUE(windowprobe::Activate(w.Window));
      ASSERT_TRUE(windowprobe::Type({VK_MENU, VK_F4}));
      ASSERT_TRUE(windowprobe::WaitFor([&] { return !IsWindowVisible(w.Window); }, 5000)) << "the window did not close";
    } else {
      // An Enter meant for the confirmation gives nothing up.
      ASSERT_TRUE(windowprobe::Type({VK_RETURN}));
      Sleep(500);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(waiting, IDCANCEL))) << "Enter gave the change up";
      ASSERT_TRUE(windowprobe::Type({VK_ESCAPE}));
      ASSERT_TRUE(windowprobe::WaitFor([&] { return windowprobe::OwnedDialog(w.Window) == nullptr; }, 5000))
          << "the wait did not end";
    }
    lock.reset();  // the other run ends
    Say(std::string(c.what) + " while the change waits for the lock; then the lock is let go of");
    if (c.closeWindow) {
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.Process.get(), 15000)) << "the window's process did not end";
      w.Process.reset();
    } else {
      EXPECT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(GetDlgItem(w.Window, IDC_OPTIMIZE)) != FALSE; }, kCheckMs))
          << "the actions did not come back";
      const std::string status = windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(w.Window, IDC_STATUS)));
      EXPECT_NE(std::string::npos, status.find("nothing was written")) << status;
    }
    Sleep(1500);
    EXPECT_EQ(Value::Sz("400"), testbed::GetValue(HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"));
    EXPECT_EQ(std::vector<std::string>{}, statefolder::RegFiles());
    windowprobe::Close(&w, 10000);
  }
}

// The window's process ends in the middle of a change (the library's error, raised once the
// change holds the lock and has written its backup): the next start says the change was cut
// short and offers its backup; confirmed, the rollback puts back what the change had written,
// and the start after that offers nothing.
TEST_F(Trace, AChangeCutShortIsSaidAtTheNextStartWithItsWayBack) {
  std::string folder = statefolder::Path();
  folder.pop_back();
  CreateDirectoryA(folder.c_str(), nullptr);
  tarnik::UniqueFileHandle lock(CreateFileA((folder + "\\qordex.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(lock) << "cannot hold the lock";
  {
    Started& w = OpenWith(L"2.2");
    ASSERT_TRUE(w.Window);
    HWND confirm = ConfirmationOfOptimize(w.Window);
    ASSERT_TRUE(confirm) << "no confirmation";
    ASSERT_TRUE(windowprobe::Type({VK_RETURN}));
    ASSERT_TRUE(DialogWith(w.Window, IDC_WAIT_TEXT, 5000)) << "the change does not wait for the lock";
    // The library's next call builds its OS record anew, and fails on this.
    testbed::SavedValue programFiles(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    programFiles.Put(Value::Dword(1));
    lock.reset();
    HWND message = nullptr;
    ASSERT_TRUE(windowprobe::WaitFor(
        [&] {
          message = windowprobe::ProcessDialog(w.Pid);
          return message && windowprobe::Utf8(windowprobe::StaticTexts(message)).find("reported an error") != std::string::npos;
        },
        kDialogMs))
        << "the library's error was not shown";
    windowprobe::PressKey(message, VK_RETURN);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.Process.get(), kDialogMs)) << "the window did not end";
    w.Process.reset();
  }
  const std::vector<std::string> backups = PerRunBackups();
  ASSERT_EQ(1u, backups.size()) << "the change did not get as far as its backup";
  const std::string backup = statefolder::Path() + "backups\\" + backups[0];
  // What the change had written when it was cut short.
  menuDelay_.Put(Value::Sz("0"));
  Say("the window ended in the middle of Optimize 2.2, after its backup " + backup);

  Started& again = Open();
  ASSERT_TRUE(again.Window);
  HWND offer = MessageSaying(again.Window, "cut short");
  ASSERT_TRUE(offer) << "the start does not say that the last change was cut short";
  const std::string said = windowprobe::Utf8(windowprobe::StaticTexts(offer));
  EXPECT_NE(std::string::npos, said.find(backup)) << said;
  EXPECT_NE(std::string::npos, said.find("qordexw optimize 2.2")) << said;
  ScreenshotOf(again.Window, offer, "cut-short");
  ASSERT_TRUE(windowprobe::Type({'Y'}));
  HWND confirm = DialogWith(again.Window, IDOK);
  ASSERT_TRUE(confirm) << "no confirmation of the rollback";
  EXPECT_NE(std::string::npos, windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(confirm, IDC_TEXT_INTRO))).find(backup));
  ASSERT_TRUE(windowprobe::Type({VK_RETURN}));
  HWND result = DialogWith(again.Window, IDC_RESULT_CLOSE);
  ASSERT_TRUE(result) << "no result of the rollback";
  const std::string resultText = windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(result, IDC_TEXT)));
  EXPECT_NE(std::string::npos, resultText.find("Put back: 2.2 Menu show delay.")) << resultText;
  ScreenshotOf(again.Window, result, "rollback-result");
  ASSERT_TRUE(windowprobe::Type({VK_ESCAPE}));
  EXPECT_EQ(Value::Sz("400"), testbed::GetValue(HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"));
  Say("the next start said so and named the backup; Y, Enter: MenuShowDelay holds \"400\" again, the result names 2.2");
  windowprobe::Close(&again, 10000);

  Started& third = Open();
  ASSERT_TRUE(third.Window);
  ASSERT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(GetDlgItem(third.Window, IDC_OPTIMIZE)) != FALSE; }, kCheckMs));
  Sleep(1000);
  EXPECT_EQ(nullptr, windowprobe::OwnedDialog(third.Window)) << "the way back was offered again after the rollback";
}

// "Roll back a backup file" opens in the store's backups folder, and the backup selected there
// is previewed: when it was written, before which change, and the items it holds.
TEST_F(Trace, TheBackupChooserOpensInTheStoreAndPreviewsTheBackupSelected) {
  const testbed::RunResult applied = testbed::RunProgram("\"" + testbed::BinFolder() + "qordex.exe\" apply 2.2");
  ASSERT_EQ(0u, applied.exitCode) << applied.output;
  Started& w = OpenWith(L"2.2");
  ASSERT_TRUE(w.Window);
  ASSERT_TRUE(windowprobe::Type({VK_MENU, 'B'}));
  HWND chooser = DialogWith(w.Window, IDOK);
  ASSERT_TRUE(chooser) << "no open-file dialog";
  HWND files = nullptr;
  ASSERT_TRUE(windowprobe::WaitFor([&] { return (files = Below(chooser, L"SysListView32")) != nullptr; }, kDialogMs));
  RemoteList list(files);
  ASSERT_TRUE(windowprobe::WaitFor([&] { return list.Count() == 1; }, kDialogMs)) << "the backups folder is not shown";
  EXPECT_EQ(0u, windowprobe::Utf8(list.Text(0, 0)).find("qordex-")) << windowprobe::Utf8(list.Text(0, 0));
  list.CheckOnly({0});
  HWND preview = Below(chooser, nullptr, IDC_BACKUP_PREVIEW);
  ASSERT_TRUE(preview) << "no preview";
  std::string text;
  EXPECT_TRUE(windowprobe::WaitFor(
      [&] { return (text = windowprobe::Utf8(windowprobe::TextOf(preview))).find("Holds:") != std::string::npos; }, kDialogMs))
      << text;
  EXPECT_NE(std::string::npos, text.find("before: qordex apply 2.2")) << text;
  EXPECT_NE(std::string::npos, text.find("Holds: 2.2 Menu show delay")) << text;
  ScreenshotOf(w.Window, chooser, "choose-backup");
  Say("Alt+B opens the backups folder; the backup selected: \"" + text + "\"");
  ASSERT_TRUE(windowprobe::Type({VK_ESCAPE}));
  EXPECT_TRUE(windowprobe::WaitFor([&] { return windowprobe::OwnedDialog(w.Window) == nullptr; }, kDialogMs));
}

// A record of originals cut in half is said at the start, with what it means and the first
// per-run backup as the way to the true originals; moved aside on Yes, after which a change
// starts a new record.
TEST_F(Trace, ADamagedRecordIsSaidAtTheStartAndCanBeMovedAside) {
  const testbed::RunResult applied = testbed::RunProgram("\"" + testbed::BinFolder() + "qordex.exe\" apply 2.2");
  ASSERT_EQ(0u, applied.exitCode) << applied.output;
  const std::vector<std::string> backups = PerRunBackups();
  ASSERT_EQ(1u, backups.size());
  const std::string record = statefolder::Path() + "originals.reg";
  const std::string whole = wayback::ReadAll(record);
  ASSERT_LT(8u, whole.size());
  const std::string half = whole.substr(0, whole.size() / 4 * 2);
  wayback::WriteAll(record, half);
  menuDelay_.Put(Value::Sz("400"));

  Started& w = Open();
  ASSERT_TRUE(w.Window);
  HWND message = MessageSaying(w.Window, "damaged");
  ASSERT_TRUE(message) << "the start does not say that the record is damaged";
  const std::string said = windowprobe::Utf8(windowprobe::StaticTexts(message));
  for (const std::string& part : {std::string("originals.reg is not usable"), std::string("What it means"),
                                  statefolder::Path() + "backups\\" + backups[0]})
    EXPECT_NE(std::string::npos, said.find(part)) << part << " not in: " << said;
  ScreenshotOf(w.Window, message, "damaged-record");
  Say("the start says: \"" + said + "\"");
  ASSERT_TRUE(windowprobe::Type({'Y'}));
  HWND moved = MessageSaying(w.Window, "The damaged record is now ", kDialogMs);
  ASSERT_TRUE(moved) << "the move is not said";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(record.c_str())) << "the damaged record is still in its place";
  std::string aside;
  for (const std::string& file : statefolder::RegFiles())
    if (file.rfind("originals.damaged-", 0) == 0) aside = file;
  ASSERT_NE("", aside);
  EXPECT_EQ(half, wayback::ReadAll(statefolder::Path() + aside));
  EXPECT_NE(std::string::npos, windowprobe::Utf8(windowprobe::StaticTexts(moved)).find(aside));
  windowprobe::PressKey(moved, VK_RETURN);
  ASSERT_TRUE(windowprobe::WaitFor([&] { return windowprobe::OwnedDialog(w.Window) == nullptr; }, kDialogMs));

  // A change now starts a new record.
  ASSERT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(GetDlgItem(w.Window, IDC_OPTIMIZE)) != FALSE; }, kCheckMs));
  RemoteList list(GetDlgItem(w.Window, IDC_ITEMS));
  list.CheckOnly({RowOfItem(list, L"2.2")});
  ASSERT_TRUE(windowprobe::Activate(w.Window));
  HWND confirm = ConfirmationOfOptimize(w.Window);
  ASSERT_TRUE(confirm);
  ASSERT_TRUE(windowprobe::Type({VK_RETURN}));
  HWND result = DialogWith(w.Window, IDC_RESULT_CLOSE);
  ASSERT_TRUE(result) << "no result of the change after the record was moved aside";
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(record.c_str())) << "no new record";
  Say("Y: the record is now " + aside + ", and Optimize 2.2 then starts a new record");
}

}  // namespace
