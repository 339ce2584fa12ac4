// The window under Wine on a real X display, driven from this process as a person would use
// it: the list read and checked against `qordex check --json`, two items optimized through the
// confirmation, the registry, the backup and the new states checked, the machine rolled back
// to its own values; the errors a person can meet each shown with nothing changed; its place
// remembered; screenshots at 96 and 144 DPI in the build tree's screenshots folder.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <commctrl.h>
#include <dlgs.h>
#include <sddl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "CatalogueView.h"
#include "Columns.h"
#include "SharedState.h"
#include "Texts.h"
#include "WayBackSupport.h"
#include "WindowProbe.h"
#include "resource.h"

namespace {

using Json = nlohmann::json;
using testbed::Value;
using windowprobe::RemoteList;
using windowprobe::Started;

constexpr DWORD kStartMs = 30000, kCheckMs = 60000, kDialogMs = 30000;
// The list shows every item of the catalogue.
const int kItemCount = static_cast<int>(qordex::ToolItems().size());
// The item list's columns, as the window's table of them places them.
const int kColItem = qordexw::ItemColumnOf(IDS_COL_ITEM), kColTitle = qordexw::ItemColumnOf(IDS_COL_TITLE),
          kColAdvice = qordexw::ItemColumnOf(IDS_COL_ADVICE), kColStatus = qordexw::ItemColumnOf(IDS_COL_STATUS),
          kColEffect = qordexw::ItemColumnOf(IDS_COL_EFFECT);
const wchar_t kDesktop[] = L"TarnikWindowTest";
// The two items the tests act on: per-user and checked by every Windows the prefixes run as.
// Each test first gives them their restore settings through the library, so that they need
// optimizing whatever the tests before left in the prefix.
const struct {
  int category, item;
  const char* id;
} kActedOn[] = {{2, 2, "2.2"}, {2, 6, "2.6"}};

// The list's words for each status, and the JSON's names for them.
const std::map<std::wstring, std::string> kStatusNames = {
    {L"needs optimizing", "needs-optimizing"},
    {L"optimized", "optimized"},
    {L"not checked by this Windows", "not-checked"},
    {L"not acted on by this Windows", "not-acted-on"},
    {L"drifted from optimized", "drifted"},
};

// "x86-win64", "x86-win32", "x64-win64": which window in which prefix.
std::string RunName() {
  return std::string(sizeof(void*) == 8 ? "x64" : "x86") + (sizeof(void*) == 8 || testbed::UnderWow64() ? "-win64" : "-win32");
}

std::string ScreenshotPath(int dpi, const char* what) {
  const std::string folder = testbed::BuildFolder() + "screenshots";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + "\\" + RunName() + "-" + std::to_string(dpi) + "-" + what + ".bmp";
}

// The window (and the dialog over it, if any) as the screen shows it, once it has painted.
void Screenshot(HWND window, HWND dialog, int dpi, const char* what) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (dialog) RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(700);
  RECT area, d;
  GetWindowRect(window, &area);
  if (dialog && GetWindowRect(dialog, &d)) UnionRect(&area, &area, &d);
  const std::string path = ScreenshotPath(dpi, what);
  EXPECT_TRUE(windowprobe::SaveScreen(area, path)) << path;
}

HWND Control(HWND window, int id) { return GetDlgItem(window, id); }

// One line of the sequence on the output, so that a run's log tells what the driver did.
void Step(const std::string& what) { std::printf("driver: %s\n", what.c_str()); std::fflush(stdout); }

std::string Joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

testbed::RunResult Qordex(const std::string& args) {
  return testbed::RunProgram("\"" + testbed::BinFolder() + "qordex.exe\" " + args);
}

Json ParseJson(const testbed::RunResult& r) {
  Json doc = Json::parse(r.output, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << r.output;
  return doc;
}

// Every item's state as `qordex check --json` names it: id -> state name.
std::map<std::string, std::string> CheckedStates() {
  std::map<std::string, std::string> states;
  const Json doc = ParseJson(Qordex("check --json"));
  if (doc.is_discarded() || !doc.contains("items")) return states;
  for (const Json& item : doc["items"]) states[item["id"].get<std::string>()] = item["state"].get<std::string>();
  return states;
}

// The list's rows once every status is in: id -> state name. Empty when the list did not fill.
std::map<std::string, std::string> ListedStates(const RemoteList& list) {
  std::map<std::string, std::string> states;
  const bool full = windowprobe::WaitFor(
      [&] {
        if (list.Count() != kItemCount) return false;
        for (int row = 0; row < kItemCount; ++row)
          if (!kStatusNames.count(list.Text(row, kColStatus))) return false;
        return true;
      },
      kCheckMs);
  if (!full) return states;
  for (int row = 0; row < kItemCount; ++row)
    states[windowprobe::Utf8(list.Text(row, kColItem))] = kStatusNames.at(list.Text(row, kColStatus));
  return states;
}

int RowOf(const RemoteList& list, const std::string& id) {
  for (int row = 0; row < list.Count(); ++row)
    if (windowprobe::Utf8(list.Text(row, kColItem)) == id) return row;
  return -1;
}

// The ids of the rows whose check boxes are checked, in the list's order.
std::vector<std::string> CheckedIds(const RemoteList& list) {
  std::vector<std::string> ids;
  for (int row = 0; row < list.Count(); ++row)
    if (list.Checked(row)) ids.push_back(windowprobe::Utf8(list.Text(row, kColItem)));
  return ids;
}

// The row that has the list's focus, or -1.
int FocusedRow(const RemoteList& list) {
  for (int row = 0; row < list.Count(); ++row)
    if (list.State(row, LVIS_FOCUSED)) return row;
  return -1;
}

// The width a column needs to show its header whole: the text, and the header's margin on
// each side (3 edges, as the header control draws it).
int HeaderWidth(const RemoteList& list, int column) {
  return list.StringWidth(list.Header(column)) + 2 * 3 * GetSystemMetrics(SM_CXEDGE);
}

// Moves the list's focus to the row by the keyboard, as a person does: Home, then the down
// arrow. The list must have the focus.
void FocusByKeys(const RemoteList& list, int row) {
  ASSERT_GE(row, 0);
  ASSERT_TRUE(windowprobe::Type({VK_HOME}));
  ASSERT_TRUE(windowprobe::WaitFor([&] { return FocusedRow(list) == 0; }, 3000)) << "Home did not go to the first row";
  while (FocusedRow(list) != row) {
    const int from = FocusedRow(list);
    ASSERT_LT(from, row);
    ASSERT_TRUE(windowprobe::Type({VK_DOWN}));
    ASSERT_TRUE(windowprobe::WaitFor([&] { return FocusedRow(list) != from; }, 3000)) << "the down arrow stayed on row " << from;
  }
}

// Toggles the rows' check boxes by the keyboard, as a person does: into the list (Alt+I), to
// each row with Home and the down arrow, Space. The window must be in front.
void ToggleByKeys(const RemoteList& list, const std::vector<int>& rows) {
  ASSERT_TRUE(windowprobe::Type({VK_MENU, 'I'}));
  for (int row : rows) {
    FocusByKeys(list, row);
    if (::testing::Test::HasFatalFailure()) return;
    const bool was = list.Checked(row);
    ASSERT_TRUE(windowprobe::Type({VK_SPACE}));
    ASSERT_TRUE(windowprobe::WaitFor([&] { return list.Checked(row) != was; }, 3000)) << "Space did not toggle row " << row;
  }
}

// The `qordex status` table's "advice here" column: id -> the words it shows.
std::map<std::string, std::string> StatusAdvice() {
  std::map<std::string, std::string> advice;
  const std::string out = Qordex("status").output;
  size_t at = out.find("\nitem ");
  if (at == std::string::npos) return advice;
  const size_t headerEnd = out.find('\n', at + 1);
  const std::string header = out.substr(at + 1, headerEnd - at - 1);
  const size_t from = header.find("advice here"), to = header.find("title");
  for (size_t line = headerEnd + 1; line < out.size();) {
    size_t end = out.find('\n', line);
    if (end == std::string::npos) end = out.size();
    const std::string row = out.substr(line, end - line);
    line = end + 1;
    if (row.size() <= to || row[0] == ' ') continue;  // a value's line, or the end of the table
    std::string words = row.substr(from, to - from);
    while (!words.empty() && (words.back() == ' ' || words.back() == '\r')) words.pop_back();
    advice[row.substr(0, row.find(' '))] = words;
  }
  return advice;
}

HWND WaitForDialog(HWND window) {
  HWND dialog = nullptr;
  windowprobe::WaitFor([&] { return (dialog = windowprobe::OwnedDialog(window)) != nullptr; }, kDialogMs);
  return dialog;
}

// Presses the key in the dialog and waits until it is gone.
void Dismiss(HWND window, HWND dialog, UINT key) {
  windowprobe::PressKey(dialog, key);
  EXPECT_TRUE(windowprobe::WaitFor([&] { return windowprobe::OwnedDialog(window) != dialog; }, kDialogMs))
      << "the dialog did not close on key " << key;
}

// Types the keys in the window in front and waits for the dialog they open, once it is in front.
HWND TypeForDialog(HWND window, const std::vector<WORD>& keys) {
  if (!windowprobe::Type(keys)) return nullptr;
  HWND dialog = WaitForDialog(window);
  if (dialog) windowprobe::WaitFor([&] { return GetForegroundWindow() == dialog; }, kDialogMs);
  return dialog;
}

// Types the key in the dialog in front and waits until it is gone.
void Answer(HWND window, HWND dialog, WORD key) {
  EXPECT_TRUE(windowprobe::WaitFor([&] { return GetForegroundWindow() == dialog; }, kDialogMs)) << "the dialog is not in front";
  EXPECT_TRUE(windowprobe::Type({key}));
  EXPECT_TRUE(windowprobe::WaitFor([&] { return windowprobe::OwnedDialog(window) != dialog; }, kDialogMs))
      << "the dialog did not close on key " << key;
}

// The registry value a plan's JSON names, and the state it plans, as the test bed reads them.
struct PlannedValue {
  std::string item, path, name;
  HKEY root;
  std::string key;
  REGSAM view;
  Value planned, before;
};

Value ValueOf(const Json& state) {
  if (!state["exists"].get<bool>()) return Value::Absent();
  const std::string type = state["type"].get<std::string>();
  if (type == "REG_DWORD") return Value::Dword(state["data"].get<DWORD>());
  if (type == "REG_SZ") return Value::Sz(state["data"].get<std::string>());
  ADD_FAILURE() << "a planned value of type " << type << ": the test reads only REG_DWORD and REG_SZ";
  return Value::Absent();
}

std::vector<PlannedValue> PlanOf(const std::string& args) {
  std::vector<PlannedValue> plan;
  const Json doc = ParseJson(Qordex(args + " --what-if --json"));
  if (doc.is_discarded()) return plan;
  for (const Json& v : doc["values"]) {
    PlannedValue p;
    p.item = v["item"].is_null() ? "" : v["item"].get<std::string>();
    p.path = v["path"].get<std::string>();
    p.name = v["name"].get<std::string>();
    const std::string root = v["root"];
    p.root = root == "HKEY_CURRENT_USER" ? HKEY_CURRENT_USER : root == "HKEY_USERS" ? HKEY_USERS : HKEY_LOCAL_MACHINE;
    p.key = v["key"].get<std::string>();
    p.view = v["view"].is_null() ? testbed::kOwnView : v["view"] == "64-bit" ? testbed::kView64 : testbed::kView32;
    p.planned = ValueOf(v["planned"]);
    p.before = ValueOf(v["before"]);
    plan.push_back(p);
  }
  return plan;
}

std::vector<std::string> Backups() {
  std::vector<std::string> files;
  WIN32_FIND_DATAA found;
  const tarnik::UniqueFindHandle find(FindFirstFileA((statefolder::Path() + "backups\\*.reg").c_str(), &found));
  if (find)
    do files.push_back(found.cFileName);
    while (FindNextFileA(find.get(), &found));
  return files;
}

// Gives Everyone write access to a folder (under Wine: its Unix mode gets o+w).
DWORD GrantEveryoneWrite(const std::string& path) {
  tarnik::UniqueLocal<PSECURITY_DESCRIPTOR> sd;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                            SDDL_REVISION_1, sd.put(), nullptr))
    return GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted);
  return SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                               nullptr);
}

class Window : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    windowprobe::SetDesktopSize(kDesktop, L"1600x1150");
    std::string error;
    entered_ = windowprobe::EnterDesktop(kDesktop, &error);
    if (!entered_) std::fprintf(stderr, "%s\n", error.c_str());
  }

  void SetUp() override {
    ASSERT_TRUE(entered_) << "no desktop of the test's own";
    // A first start each time: the default size and place.
    placement_.Put(Value::Absent());
    placementDpi_.Put(Value::Absent());
    testbed::TarnikDll dll;
    ASSERT_TRUE(dll.module) << "TarnikS1.dll did not load";
    for (const auto& a : kActedOn) dll.Restore(a.category, a.item);
  }
  void TearDown() override {
    for (Started& s : started_) windowprobe::Close(&s, 10000);
  }

  // Starts the window of this build and waits until it shows.
  Started& StartWindow() {
    started_.emplace_back();
    std::string error;
    EXPECT_TRUE(windowprobe::Start(testbed::BinFolder() + "qordexw.exe", kStartMs, &started_.back(), &error)) << error;
    return started_.back();
  }

  // Starts the window, waits until its first checks are done, brings it to the front and
  // checks the items by the keyboard; the window is started_.back().
  void StartWithChecked(const std::vector<std::string>& ids) {
    Started& w = StartWindow();
    ASSERT_TRUE(w.Window);
    RemoteList list(Control(w.Window, IDC_ITEMS));
    ASSERT_EQ(static_cast<size_t>(kItemCount), ListedStates(list).size());
    ASSERT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(Control(w.Window, IDC_OPTIMIZE)) != FALSE; }, kCheckMs));
    ASSERT_TRUE(windowprobe::Activate(w.Window));
    std::vector<int> rows;
    for (const std::string& id : ids) rows.push_back(RowOf(list, id));
    ToggleByKeys(list, rows);
  }

  // Presses a button of the window as a click does, once the window offers it (after the
  // checks that follow the window's start or a change), and waits for the dialog it opens.
  HWND Press(HWND window, int button) {
    HWND control = Control(window, button);
    EXPECT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(control) != FALSE; }, kCheckMs))
        << "button " << button << " stays disabled";
    PostMessageW(control, BM_CLICK, 0, 0);
    return WaitForDialog(window);
  }
  // Types the access key (Alt and the key) in the window, and waits for the dialog it opens.
  HWND AccessKey(HWND window, int button, wchar_t key) {
    HWND control = Control(window, button);
    EXPECT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(control) != FALSE; }, kCheckMs))
        << "button " << button << " stays disabled";
    windowprobe::PressAccessKey(window, key);
    return WaitForDialog(window);
  }

  static bool entered_;
  wayback::SharedStateGuard shared_;
  testbed::SavedValue placement_{HKEY_CURRENT_USER, "Software\\TarnikS1\\qordexw", "Placement"};
  testbed::SavedValue placementDpi_{HKEY_CURRENT_USER, "Software\\TarnikS1\\qordexw", "PlacementDpi"};
  std::vector<Started> started_;
};
bool Window::entered_ = false;

// The pane's text with every run of white space one space: the console's lines and the pane's
// paragraphs compare as the same words.
std::string Words(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\r' || c == '\n' || c == '\t';
    if (!space) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The focused item's explanation in the details pane: the words `qordex explain` prints, with
// the line on undoing the change after the advice; one paragraph per field, none broken at the
// console's width; and the advice, down to that line, in view without scrolling.
void ExpectExplanation(HWND window, const std::string& id) {
  HWND pane = Control(window, IDC_EXPLAIN);
  const std::wstring wide = windowprobe::TextOf(pane);
  const std::string text = windowprobe::Utf8(wide);
  const size_t undo = text.find("\r\nUndo here:");
  if (undo == std::string::npos) {
    ADD_FAILURE() << "no line on undoing the change in:\n" << text;
    return;
  }
  const size_t undoEnd = text.find("\r\n", undo + 2);
  EXPECT_LT(text.find("\r\nAdvice here:"), undo) << text;
  EXPECT_LT(undo, text.find("\r\nWho says so:")) << text;
  std::string console = text;
  console.erase(undo, undoEnd - undo);
  EXPECT_EQ(Words(Qordex("explain " + id).output), Words(console));
  EXPECT_EQ(std::string::npos, text.find("\r\n" + std::string(15, ' '))) << "a line broken for the console:\n" << text;

  const size_t endOfAdvice = wide.find(L"\r\n", wide.find(L"\r\nUndo here:") + 2) - 1;
  const LRESULT line0 = SendMessageW(pane, EM_POSFROMCHAR, 0, 0);
  const LRESULT line1 = SendMessageW(pane, EM_POSFROMCHAR, static_cast<WPARAM>(SendMessageW(pane, EM_LINEINDEX, 1, 0)), 0);
  const LRESULT last = SendMessageW(pane, EM_POSFROMCHAR, endOfAdvice, 0);
  const int lineHeight = static_cast<short>(HIWORD(line1)) - static_cast<short>(HIWORD(line0));
  RECT client;
  GetClientRect(pane, &client);
  EXPECT_EQ(0, SendMessageW(pane, EM_GETFIRSTVISIBLELINE, 0, 0));
  EXPECT_GT(lineHeight, 0);
  EXPECT_LE(static_cast<short>(HIWORD(last)) + lineHeight, client.bottom)
      << "the advice of " << id << " ends below the pane's " << client.bottom << " pixels";
}

// The list agrees with the tool's check and advice, in the columns of the window's table; two
// items checked with Space and optimized through the confirmation, which names them by title
// and every value the plan names; the registry, the backup and the list then as planned; Undo
// of one of them puts back that item alone; everything rolled back to this PC's own values,
// the registry as it was. By the keyboard throughout, as a person without a mouse does it.
TEST_F(Window, ShowsWhatTheToolChecksAndChangesWhatItConfirms) {
  Started& w = StartWindow();
  ASSERT_TRUE(w.Window);
  RemoteList list(Control(w.Window, IDC_ITEMS));
  ASSERT_TRUE(list.Ready());
  const std::vector<qordexw::ItemColumn>& columns = qordexw::ItemColumns();
  ASSERT_EQ(static_cast<int>(columns.size()), list.ColumnCount());
  for (size_t c = 0; c < columns.size(); ++c)
    EXPECT_EQ(windowprobe::Utf8(qordexw::Res(columns[c].Title)), windowprobe::Utf8(list.Header(static_cast<int>(c)))) << c;
  const auto listed = ListedStates(list);
  ASSERT_EQ(static_cast<size_t>(kItemCount), listed.size()) << "the list did not fill in";
  EXPECT_EQ(CheckedStates(), listed);
  const auto advice = StatusAdvice();
  ASSERT_EQ(static_cast<size_t>(kItemCount), advice.size());
  for (int row = 0; row < kItemCount; ++row) {
    const std::string id = windowprobe::Utf8(list.Text(row, kColItem));
    EXPECT_EQ(advice.at(id), windowprobe::Utf8(list.Text(row, kColAdvice))) << id;
  }
  EXPECT_EQ(std::vector<std::string>{}, CheckedIds(list)) << "checked at the start";
  Step("the list shows " + std::to_string(listed.size()) + " items, none checked, each status as `qordex check --json` "
       "names it and each advice as `qordex status` words it");
  EXPECT_NE(L"", windowprobe::TextOf(Control(w.Window, IDC_OS)));
  EXPECT_NE(std::wstring::npos, windowprobe::TextOf(Control(w.Window, IDC_ACCOUNT)).find(L"\\"));

  const std::vector<std::string> chosen = {kActedOn[0].id, kActedOn[1].id};
  for (const std::string& id : chosen) ASSERT_EQ("needs-optimizing", listed.at(id)) << id;
  const std::vector<PlannedValue> plan = PlanOf("apply " + chosen[0] + " " + chosen[1]);
  ASSERT_FALSE(plan.empty());
  ASSERT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(Control(w.Window, IDC_OPTIMIZE)) != FALSE; }, kCheckMs));
  ASSERT_TRUE(windowprobe::Activate(w.Window));
  ToggleByKeys(list, {RowOf(list, chosen[0]), RowOf(list, chosen[1])});
  if (HasFatalFailure()) return;
  EXPECT_EQ(chosen, CheckedIds(list));
  Step("checked " + Joined(chosen) + " with the arrow keys and Space; `qordex apply " + Joined(chosen) +
       " --what-if --json` plans " + std::to_string(plan.size()) + " values");

  // The focused item's values, value by value, under a heading that names it.
  const std::string title = windowprobe::Utf8(list.Text(RowOf(list, chosen[1]), kColTitle));
  EXPECT_EQ("&Values of " + chosen[1] + " " + title, windowprobe::Utf8(windowprobe::TextOf(Control(w.Window, IDC_VALUES_LABEL))));
  RemoteList values(Control(w.Window, IDC_VALUES));
  ASSERT_TRUE(windowprobe::WaitFor([&] { return values.Count() > 0; }, kDialogMs)) << "no values shown for " << chosen[1];
  for (const PlannedValue& p : plan) {
    if (p.item != chosen[1]) continue;
    bool shown = false;
    for (int row = 0; row < values.Count(); ++row) shown |= windowprobe::Utf8(values.Text(row, 0)) == p.path + "\\" + p.name;
    EXPECT_TRUE(shown) << p.path << "\\" << p.name << " is not among the values of " << chosen[1];
  }
  ExpectExplanation(w.Window, chosen[1]);
  for (int row = 0; row < list.Count(); ++row) {
    const std::string id = windowprobe::Utf8(list.Text(row, kColItem));
    const Json e = ParseJson(Qordex("explain " + id + " --json"));
    EXPECT_EQ(e["items"][0]["takesEffect"]["when"].get<std::string>(), windowprobe::Utf8(list.Text(row, kColEffect))) << id;
  }
  Step("the values of " + chosen[1] + " under \"Values of " + chosen[1] + " " + title + "\", its explanation the words of "
       "`qordex explain " + chosen[1] + "` with its advice in view; every item's \"takes effect\" is its entry's");
  Screenshot(w.Window, nullptr, 96, "main");

  const wayback::Snapshot before = wayback::TakeSnapshot();
  const std::vector<std::string> backupsBefore = Backups();
  HWND confirm = TypeForDialog(w.Window, {VK_MENU, 'O'});
  ASSERT_TRUE(confirm) << "no confirmation";
  const std::string planText = windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(confirm, IDC_TEXT)));
  for (const PlannedValue& p : plan)
    EXPECT_NE(std::string::npos, planText.find(p.path + "\\" + p.name)) << p.path << "\\" << p.name << " not in:\n" << planText;
  for (const std::string& id : chosen)
    EXPECT_NE(std::string::npos, planText.find(id + "  " + windowprobe::Utf8(list.Text(RowOf(list, id), kColTitle))))
        << id << " not named by its title in:\n" << planText;
  Screenshot(w.Window, confirm, 96, "confirm");
  Step("Alt+O: the confirmation names both items by title and every planned value; Enter");
  Answer(w.Window, confirm, VK_RETURN);

  HWND result = WaitForDialog(w.Window);
  ASSERT_TRUE(result) << "no result";
  const std::string resultText = windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(result, IDC_TEXT)));
  Screenshot(w.Window, result, 96, "result");
  Answer(w.Window, result, VK_ESCAPE);

  for (const PlannedValue& p : plan)
    EXPECT_EQ(p.planned, testbed::GetValue(p.root, p.key, p.name, p.view)) << p.path << "\\" << p.name;
  const std::vector<std::string> backupsAfter = Backups();
  ASSERT_EQ(backupsBefore.size() + 1, backupsAfter.size()) << "no backup written";
  for (const std::string& file : backupsAfter)
    if (std::find(backupsBefore.begin(), backupsBefore.end(), file) == backupsBefore.end()) {
      EXPECT_NE(std::string::npos, resultText.find(file)) << "the result does not name the backup " << file << ":\n" << resultText;
      const std::string bytes = testbed::ReadFileBytes(statefolder::Path() + "backups\\" + file);
      EXPECT_EQ(std::string("\xFF\xFE", 2), bytes.substr(0, 2)) << file;
    }
  const auto afterOptimize = ListedStates(list);
  EXPECT_EQ("optimized", afterOptimize.count(chosen[0]) ? afterOptimize.at(chosen[0]) : "") << chosen[0];
  EXPECT_EQ("optimized", afterOptimize.count(chosen[1]) ? afterOptimize.at(chosen[1]) : "") << chosen[1];
  EXPECT_EQ(CheckedStates(), afterOptimize);
  Step("the registry holds every planned value, the result names the new backup, the list shows " + Joined(chosen) +
       " optimized as `qordex check --json` does");

  // Undo of the second alone: the first's check box taken off with Space, Alt+U, Enter.
  ToggleByKeys(list, {RowOf(list, chosen[0])});
  if (HasFatalFailure()) return;
  EXPECT_EQ(std::vector<std::string>{chosen[1]}, CheckedIds(list));
  HWND undo = TypeForDialog(w.Window, {VK_MENU, 'U'});
  ASSERT_TRUE(undo) << "no confirmation of the undo";
  const std::string undoText = windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(undo, IDC_TEXT)));
  EXPECT_NE(std::string::npos, undoText.find(chosen[1] + "  ")) << undoText;
  EXPECT_EQ(std::string::npos, undoText.find(chosen[0] + "  ")) << undoText;
  Answer(w.Window, undo, VK_RETURN);
  HWND undone = WaitForDialog(w.Window);
  ASSERT_TRUE(undone) << "no result of the undo";
  Answer(w.Window, undone, VK_ESCAPE);
  for (const PlannedValue& p : plan)
    EXPECT_EQ(p.item == chosen[1] ? p.before : p.planned, testbed::GetValue(p.root, p.key, p.name, p.view))
        << p.item << " " << p.path << "\\" << p.name;
  const auto afterUndo = ListedStates(list);
  EXPECT_EQ("optimized", afterUndo.count(chosen[0]) ? afterUndo.at(chosen[0]) : "") << chosen[0];
  EXPECT_EQ("needs-optimizing", afterUndo.count(chosen[1]) ? afterUndo.at(chosen[1]) : "") << chosen[1];
  EXPECT_EQ(CheckedStates(), afterUndo);
  Step("Space took " + chosen[0] + " off; Alt+U, Enter: " + chosen[1] + " holds its own values again, " + chosen[0] +
       " stays optimized");

  // Everything back to this PC's own values, and the registry as it was.
  HWND rollback = TypeForDialog(w.Window, {VK_MENU, 'E'});
  ASSERT_TRUE(rollback) << "no confirmation of the rollback";
  Answer(w.Window, rollback, VK_RETURN);
  HWND rolledBack = WaitForDialog(w.Window);
  ASSERT_TRUE(rolledBack) << "no result of the rollback";
  Answer(w.Window, rolledBack, VK_ESCAPE);
  EXPECT_EQ("", wayback::Differences(before, wayback::TakeSnapshot()));
  EXPECT_EQ(CheckedStates(), ListedStates(list));
  Step("Alt+E rolled back everything to this PC's own values, confirmed with Enter: the registry is as it was");
}

// A backup chosen in the open-file dialog, as a person types its path there: the confirmation
// names it and plans what it holds, the rollback puts that back, and the list follows.
TEST_F(Window, RollsBackABackupChosenInTheFileDialog) {
  const auto& item = kActedOn[0];  // 2.2: MenuShowDelay
  const char kDesktopKey[] = "Control Panel\\Desktop";
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string file = std::string(temp) + "window-chosen.reg";
  DeleteFileA(file.c_str());
  const Value before = testbed::GetValue(HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay");
  const testbed::RunResult applied = Qordex("apply " + std::string(item.id) + " --backup \"" + file + "\"");
  ASSERT_EQ(0u, applied.exitCode) << applied.output;
  ASSERT_NE(before, testbed::GetValue(HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"));

  Started& w = StartWindow();
  ASSERT_TRUE(w.Window);
  RemoteList list(Control(w.Window, IDC_ITEMS));
  ASSERT_TRUE(list.Ready());
  ASSERT_EQ("optimized", ListedStates(list)[item.id]);
  HWND chooser = Press(w.Window, IDC_ROLLBACK_FILE);
  ASSERT_TRUE(chooser) << "no open-file dialog";
  // The file name box: the combo box of the dialog of today's look, the edit box of the old one.
  HWND name = GetDlgItem(chooser, cmb13);
  if (!name) name = GetDlgItem(chooser, edt1);
  ASSERT_TRUE(name) << "the open-file dialog has no file name box";
  const std::wstring wide(file.begin(), file.end());
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  Screenshot(w.Window, chooser, 96, "choose-backup");
  PostMessageW(GetDlgItem(chooser, IDOK), BM_CLICK, 0, 0);
  HWND confirm = nullptr;
  ASSERT_TRUE(windowprobe::WaitFor(
      [&] { return (confirm = windowprobe::OwnedDialog(w.Window)) != nullptr && confirm != chooser; }, kDialogMs))
      << "no confirmation after the file was chosen";
  Step("Roll back a backup file: " + file + " typed in the open-file dialog, Open");
  EXPECT_NE(std::wstring::npos, windowprobe::TextOf(GetDlgItem(confirm, IDC_TEXT_INTRO)).find(wide))
      << windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(confirm, IDC_TEXT_INTRO)));
  EXPECT_NE(std::string::npos, windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(confirm, IDC_TEXT))).find("MenuShowDelay"));
  Dismiss(w.Window, confirm, VK_RETURN);
  HWND result = WaitForDialog(w.Window);
  ASSERT_TRUE(result) << "no result of the rollback";
  Dismiss(w.Window, result, VK_ESCAPE);

  EXPECT_EQ(before, testbed::GetValue(HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"));
  const auto after = ListedStates(list);
  EXPECT_EQ("needs-optimizing", after.count(item.id) ? after.at(item.id) : "");
  EXPECT_EQ(CheckedStates(), after);
  Step("confirmed with Enter: MenuShowDelay holds its value from before again, the list shows " + std::string(item.id) +
       " as `qordex check --json` does");
  DeleteFileA(file.c_str());
}

// The library's error, a store folder that others may write and the lock held by another run:
// each is one message, and nothing is changed.
TEST_F(Window, ErrorsAPersonCanMeetChangeNothing) {
  struct Case {
    const char* what;
    const char* phrase;  // in the message
    bool atStart;        // shown as the window opens, before any action
  } cases[] = {
      {"the library's error", "Invalid data type for 'ProgramFilesDir'", true},
      {"a refused store folder", "grants write access to S-1-1-0", false},
      {"the lock held by another run", "holds the lock", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const wayback::Snapshot before = wayback::TakeSnapshot();
    std::unique_ptr<testbed::SavedValue> programFiles;
    tarnik::UniqueFileHandle lock;
    std::string folder = statefolder::Path();
    folder.pop_back();
    if (c.atStart) {
      programFiles = std::make_unique<testbed::SavedValue>(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                                           "ProgramFilesDir");
      programFiles->Put(Value::Dword(1));
    } else if (std::string(c.phrase).find("lock") != std::string::npos) {
      CreateDirectoryA(folder.c_str(), nullptr);
      lock.reset(CreateFileA((folder + "\\qordex.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(lock) << "cannot hold the lock";
    } else {
      statefolder::Remove();
      ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
      // Wine keeps no descriptor: a DACL that grants Everyone write becomes the folder's o+w.
      ASSERT_EQ(ERROR_SUCCESS, GrantEveryoneWrite(folder));
    }
    const std::vector<std::string> backupsBefore = Backups();

    Started& w = StartWindow();
    ASSERT_TRUE(w.Window);
    HWND message = nullptr;
    if (c.atStart) {
      message = WaitForDialog(w.Window);
      for (int b : {IDC_OPTIMIZE, IDC_RESTORE, IDC_ROLLBACK_ORIGINAL, IDC_ROLLBACK_FILE})
        EXPECT_FALSE(IsWindowEnabled(Control(w.Window, b))) << "button " << b << " after a failed start";
    } else {
      RemoteList list(Control(w.Window, IDC_ITEMS));
      ASSERT_EQ(static_cast<size_t>(kItemCount), ListedStates(list).size());
      ASSERT_TRUE(windowprobe::Activate(w.Window));
      ToggleByKeys(list, {RowOf(list, kActedOn[0].id), RowOf(list, kActedOn[1].id)});
      if (HasFatalFailure()) return;
      HWND first = Press(w.Window, IDC_OPTIMIZE);
      ASSERT_TRUE(first);
      if (GetDlgItem(first, IDC_TEXT)) {  // the confirmation: the refusal comes with the change
        Dismiss(w.Window, first, VK_RETURN);
        if (lock) {
          // The change waits seconds for the lock: meanwhile the window answers and offers no action.
          DWORD_PTR ignored = 0;
          EXPECT_TRUE(SendMessageTimeoutW(w.Window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored))
              << "the window stopped answering";
          EXPECT_FALSE(IsWindowEnabled(Control(w.Window, IDC_OPTIMIZE))) << "Optimize offered during a change";
        }
        // The wait for the lock shows over the window until the message that ends it.
        windowprobe::WaitFor(
            [&] { return (message = windowprobe::OwnedDialog(w.Window)) != nullptr && !GetDlgItem(message, IDC_WAIT_TEXT); },
            kDialogMs);
      } else {
        message = first;
      }
    }
    ASSERT_TRUE(message) << "no message";
    const std::string text = windowprobe::Utf8(windowprobe::StaticTexts(message));
    EXPECT_NE(std::string::npos, text.find(c.phrase)) << text;
    std::string oneLine;
    for (char ch : text)
      if (ch != '\r') oneLine += ch == '\n' ? ' ' : ch;
    Step(std::string(c.what) + ": \"" + oneLine + "\"");
    // A refused change says that no setting was changed and no backup written; the window that
    // could not read the machine offers nothing to write.
    if (!c.atStart) {
      EXPECT_NE(std::string::npos, text.find("no setting was changed and no backup written")) << text;
    }
    Dismiss(w.Window, message, VK_RETURN);
    windowprobe::Close(&w, 10000);
    EXPECT_EQ("", wayback::Differences(before, wayback::TakeSnapshot()));
    EXPECT_EQ(backupsBefore, Backups());
    lock.reset();
    programFiles.reset();
    statefolder::Remove();
  }
}

// The library's error raised by a check after the window opened (on a checking thread: the
// structured exception no code of the window can catch) is shown with the library's own
// message, and ends the window; nothing is changed.
TEST_F(Window, TheLibrarysErrorOnACheckIsShownAndEndsTheWindow) {
  Started& w = StartWindow();
  ASSERT_TRUE(w.Window);
  RemoteList list(Control(w.Window, IDC_ITEMS));
  ASSERT_EQ(static_cast<size_t>(kItemCount), ListedStates(list).size());
  const wayback::Snapshot before = wayback::TakeSnapshot();
  {
    testbed::SavedValue programFiles(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    programFiles.Put(Value::Dword(1));
    // F5 checks every item again: each check builds the library's OS record anew. The window
    // takes F5 once it is done with its first pass, when it offers its actions again (every
    // row can show its status a moment before that).
    ASSERT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(Control(w.Window, IDC_OPTIMIZE)) != FALSE; }, kCheckMs))
        << "the window stays busy with its first checks";
    windowprobe::PressKey(w.Window, VK_F5);
    HWND message = nullptr;
    ASSERT_TRUE(windowprobe::WaitFor([&] { return (message = windowprobe::ProcessDialog(w.Pid)) != nullptr; }, kDialogMs))
        << "no message";
    const std::string text = windowprobe::Utf8(windowprobe::StaticTexts(message));
    EXPECT_NE(std::string::npos, text.find("Invalid data type for 'ProgramFilesDir'")) << text;
    // Every checking thread meets the error; one of them says so, once, and ends the window.
    EXPECT_FALSE(windowprobe::WaitFor([&] { return windowprobe::ProcessDialogCount(w.Pid) > 1; }, 3000))
        << windowprobe::ProcessDialogCount(w.Pid) << " messages at once";
    windowprobe::PressKey(message, VK_RETURN);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.Process.get(), kDialogMs)) << "the window did not end";
    DWORD code = 0;
    GetExitCodeProcess(w.Process.get(), &code);
    EXPECT_EQ(3u, code);
    w.Process.reset();
  }
  EXPECT_EQ("", wayback::Differences(before, wayback::TakeSnapshot()));
}

// What a screen reader reads for each control: the lists by their labels, the buttons by their
// texts, without the access keys' marks.
TEST_F(Window, EveryControlHasANameAScreenReaderReads) {
  Started& w = StartWindow();
  ASSERT_TRUE(w.Window);
  const struct {
    int id;
    const wchar_t* name;
  } controls[] = {{IDC_ITEMS, L"Items"},
                  {IDC_SELECT_RECOMMENDED, L"Select recommended"},
                  {IDC_CLEAR, L"Clear"},
                  {IDC_OPTIMIZE, L"Optimize"},
                  {IDC_UNDO, L"Undo: back to this PC's own values"},
                  {IDC_RESTORE, L"Write restore setting"},
                  {IDC_VALUES, L"Values of 1.1 Wait for applications at shutdown"},
                  {IDC_EXPLAIN, L"What it does"},
                  {IDC_ROLLBACK_ORIGINAL, L"Roll back everything to this PC's own values"},
                  {IDC_ROLLBACK_FILE, L"Roll back a backup file..."}};
  std::wstring name;
  if (windowprobe::AccessibleName(Control(w.Window, IDC_ITEMS), &name) == E_NOINTERFACE)
    GTEST_SKIP() << "this Wine does not carry the accessibility interface from one process to another here";
  for (const auto& c : controls) {
    EXPECT_EQ(S_OK, windowprobe::AccessibleName(Control(w.Window, c.id), &name)) << c.id;
    EXPECT_EQ(windowprobe::Utf8(c.name), windowprobe::Utf8(name)) << c.id;
  }
}

// The id of the control that has the keyboard focus in the window's thread; 0 for none (or
// the window itself).
int FocusedId(HWND window) {
  HWND focus = windowprobe::FocusedControl(window);
  return focus && GetParent(focus) == window ? GetDlgCtrlID(focus) : 0;
}

// Waits until the focus is on the control of that id; the id it is on then.
int FocusAfter(HWND window, int expected) {
  windowprobe::WaitFor([&] { return FocusedId(window) == expected; }, 3000);
  return FocusedId(window);
}

// The window's controls that Tab stops at, in order.
const int kTabOrder[] = {IDC_ITEMS,   IDC_SELECT_RECOMMENDED, IDC_CLEAR,   IDC_OPTIMIZE,          IDC_UNDO,
                         IDC_RESTORE, IDC_VALUES,             IDC_EXPLAIN, IDC_ROLLBACK_ORIGINAL, IDC_ROLLBACK_FILE};
// The window's buttons.
const int kButtons[] = {IDC_SELECT_RECOMMENDED, IDC_CLEAR,   IDC_OPTIMIZE,         IDC_UNDO,
                        IDC_RESTORE,            IDC_ROLLBACK_ORIGINAL, IDC_ROLLBACK_FILE};

// By the keyboard alone, as a person without a mouse uses the window: at the start the first
// item has the focus and the status line says what to do first; Tab visits every control in
// order and comes back round, Shift+Tab goes the other way; each label's access key lands on
// the control it names.
TEST_F(Window, TabAndAccessKeysReachEveryControl) {
  Started& w = StartWindow();
  ASSERT_TRUE(w.Window);
  // Every button takes part in the round once the first checks are done.
  ASSERT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(Control(w.Window, IDC_ROLLBACK_FILE)) != FALSE; }, kCheckMs))
      << "the window stays busy with its first checks";
  ASSERT_TRUE(windowprobe::Activate(w.Window));
  RemoteList list(Control(w.Window, IDC_ITEMS));
  EXPECT_EQ(IDC_ITEMS, FocusAfter(w.Window, IDC_ITEMS)) << "the item list has no focus at the start";
  EXPECT_EQ(static_cast<UINT>(LVIS_FOCUSED | LVIS_SELECTED), list.State(0, LVIS_FOCUSED | LVIS_SELECTED))
      << "the first item is not focused and selected";
  // The first step names the real access keys of the actions.
  const std::wstring status = windowprobe::TextOf(Control(w.Window, IDC_STATUS));
  EXPECT_NE(std::wstring::npos, status.find(L"Space")) << windowprobe::Utf8(status);
  // Every access key of the window is its control's alone.
  std::map<wchar_t, int> keys;
  for (int id : {IDC_ITEMS_LABEL, IDC_VALUES_LABEL, IDC_EXPLAIN_LABEL}) {
    const std::wstring text = windowprobe::TextOf(Control(w.Window, id));
    const size_t mark = text.find(L'&');
    ASSERT_NE(std::wstring::npos, mark) << windowprobe::Utf8(text);
    EXPECT_TRUE(keys.emplace(static_cast<wchar_t>(towupper(text[mark + 1])), id).second) << windowprobe::Utf8(text);
  }
  for (int button : kButtons) {
    const std::wstring text = windowprobe::TextOf(Control(w.Window, button));
    const size_t mark = text.find(L'&');
    ASSERT_NE(std::wstring::npos, mark) << windowprobe::Utf8(text);
    EXPECT_TRUE(keys.emplace(static_cast<wchar_t>(towupper(text[mark + 1])), button).second)
        << windowprobe::Utf8(text) << ": Alt+" << static_cast<char>(towupper(text[mark + 1])) << " is another control's too";
    std::wstring name = text;
    name.erase(mark, 1);
    const std::wstring key = std::wstring(L"(Alt+") + static_cast<wchar_t>(towupper(text[mark + 1])) + L")";
    // The line names a button by its name, up to a colon ("Undo (Alt+U)").
    const size_t named = status.find(name.substr(0, name.find(L':')) + L" " + key);
    // Optimize is named, and any other key the line names is that button's.
    if (button == IDC_OPTIMIZE || status.find(key) != std::wstring::npos) {
      EXPECT_NE(std::wstring::npos, named) << windowprobe::Utf8(key) << " in: " << windowprobe::Utf8(status);
    }
  }
  Screenshot(w.Window, nullptr, 96, "start");
  Step("at the start the first item has the focus; the status line: \"" + windowprobe::Utf8(status) + "\"");

  const std::vector<int> order(std::begin(kTabOrder), std::end(kTabOrder));
  const size_t n = order.size();
  std::vector<int> forward, expectedForward, backward, expectedBackward;
  for (size_t i = 1; i <= n; ++i) {
    expectedForward.push_back(order[i % n]);
    ASSERT_TRUE(windowprobe::Type({VK_TAB}));
    forward.push_back(FocusAfter(w.Window, order[i % n]));
  }
  EXPECT_EQ(expectedForward, forward) << "Tab from the item list";
  for (size_t i = 1; i <= n; ++i) {
    expectedBackward.push_back(order[(n - i) % n]);
    ASSERT_TRUE(windowprobe::Type({VK_SHIFT, VK_TAB}));
    backward.push_back(FocusAfter(w.Window, order[(n - i) % n]));
  }
  EXPECT_EQ(expectedBackward, backward) << "Shift+Tab from the item list";
  Step("Tab visits every control in order and comes back to the item list; Shift+Tab goes back round");

  const struct {
    WORD key;
    int control;
  } labels[] = {{'V', IDC_VALUES}, {'D', IDC_EXPLAIN}, {'I', IDC_ITEMS}, {'D', IDC_EXPLAIN}, {'V', IDC_VALUES}};
  for (const auto& l : labels) {
    ASSERT_TRUE(windowprobe::Type({VK_MENU, l.key}));
    EXPECT_EQ(l.control, FocusAfter(w.Window, l.control)) << "Alt+" << static_cast<char>(l.key);
  }
  Step("Alt+I, Alt+V and Alt+D move to the items, the values and the explanation");
}

// The focus is where it was after every dialog and message box closes, and when the window is
// active again after another: each opened and closed by keys, as a person does.
TEST_F(Window, TheFocusComesBackAfterDialogsAndOtherWindows) {
  Started& w = StartWindow();
  ASSERT_TRUE(w.Window);
  ASSERT_TRUE(windowprobe::WaitFor([&] { return IsWindowEnabled(Control(w.Window, IDC_ROLLBACK_FILE)) != FALSE; }, kCheckMs))
      << "the window stays busy with its first checks";
  ASSERT_TRUE(windowprobe::Activate(w.Window));
  // A button's access key presses it, and leaves the focus on it; Enter presses the button
  // that has the focus. Nothing is checked, so the actions on the checked items ask for some.
  const struct {
    const char* what;
    std::vector<WORD> before;  // where the focus goes first
    std::vector<WORD> open;
    int focus;  // where it is, and stays after the dialog closes
    const char* phrase;  // in the dialog's text
  } cases[] = {
      {"the message of Alt+O", {}, {VK_MENU, 'O'}, IDC_OPTIMIZE, "Check one or more items"},
      {"the message of Alt+U", {}, {VK_MENU, 'U'}, IDC_UNDO, "Check one or more items"},
      {"the message of Alt+R", {}, {VK_MENU, 'R'}, IDC_RESTORE, "Check one or more items"},
      // The confirmation, or that there is no record of originals yet.
      {"the confirmation of Alt+E", {}, {VK_MENU, 'E'}, IDC_ROLLBACK_ORIGINAL, "originals"},
      {"the open-file dialog of Alt+B", {}, {VK_MENU, 'B'}, IDC_ROLLBACK_FILE, ""},
      {"the confirmation of Enter on the button before", {VK_SHIFT, VK_TAB}, {VK_RETURN}, IDC_ROLLBACK_ORIGINAL, "originals"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.before.empty()) {
      ASSERT_TRUE(windowprobe::Type(c.before));
    }
    ASSERT_TRUE(windowprobe::Type(c.open));
    HWND dialog = WaitForDialog(w.Window);
    ASSERT_TRUE(dialog) << "no dialog";
    ASSERT_TRUE(windowprobe::WaitFor([&] { return GetForegroundWindow() == dialog; }, kDialogMs)) << "the dialog is not in front";
    const std::string text = windowprobe::Utf8(windowprobe::StaticTexts(dialog));
    EXPECT_NE(std::string::npos, text.find(c.phrase)) << text;
    ASSERT_TRUE(windowprobe::Type({VK_ESCAPE}));
    ASSERT_TRUE(windowprobe::WaitFor([&] { return windowprobe::OwnedDialog(w.Window) == nullptr; }, kDialogMs))
        << "the dialog did not close";
    EXPECT_EQ(c.focus, FocusAfter(w.Window, c.focus)) << "after the dialog closed";
  }

  Step("after each message, confirmation and the open-file dialog, the focus is back where it was");

  // Another window in front, then this one again.
  ASSERT_TRUE(windowprobe::Type({VK_MENU, 'V'}));
  ASSERT_EQ(IDC_VALUES, FocusAfter(w.Window, IDC_VALUES));
  HWND other = CreateWindowExW(0, L"STATIC", L"another window", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 300, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(other);
  EXPECT_TRUE(windowprobe::Activate(other));
  ASSERT_TRUE(windowprobe::Activate(w.Window));
  EXPECT_EQ(IDC_VALUES, FocusAfter(w.Window, IDC_VALUES)) << "after another window was in front";
  DestroyWindow(other);
  Step("after another window was in front, the values list has the focus again");
}

// Where the window was closed is where it opens next.
TEST_F(Window, OpensWhereItWasClosed) {
  Started& first = StartWindow();
  ASSERT_TRUE(first.Window);
  SetWindowPos(first.Window, nullptr, 37, 41, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT moved;
  GetWindowRect(first.Window, &moved);
  EXPECT_EQ(0u, windowprobe::Close(&first, 10000));
  Started& second = StartWindow();
  ASSERT_TRUE(second.Window);
  RECT reopened;
  GetWindowRect(second.Window, &reopened);
  EXPECT_TRUE(EqualRect(&moved, &reopened)) << "closed at " << moved.left << "," << moved.top << " " << moved.right - moved.left
                                            << "x" << moved.bottom - moved.top << ", opened at " << reopened.left << ","
                                            << reopened.top << " " << reopened.right - reopened.left << "x"
                                            << reopened.bottom - reopened.top;
}

// Every column of the item list in view, none cut: the list's columns fit its width, each as
// wide as its header and, but for the title (which gives up width first), its widest cell.
void ExpectColumnsInView(const RemoteList& list, const std::string& where) {
  const std::vector<qordexw::ItemColumn>& columns = qordexw::ItemColumns();
  int total = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    const int column = static_cast<int>(c), width = list.ColumnWidth(column);
    total += width;
    const std::string name = windowprobe::Utf8(list.Header(column));
    EXPECT_GE(width, HeaderWidth(list, column)) << where << ": the header of " << name << " is cut";
    if (columns[c].Width == qordexw::Fit::Shrinks) continue;
    for (int row = 0; row < list.Count(); ++row)
      EXPECT_GE(width, list.StringWidth(list.Text(row, column)))
          << where << ": " << windowprobe::Utf8(list.Text(row, column)) << " is cut in " << name;
  }
  EXPECT_LE(total, list.ClientWidth()) << where << ": the columns run past the list";
}

// At 144 and 192 DPI every size follows the font: the buttons grow with it, the window opens
// at the size it was closed at scaled to the new DPI, and every column stays in view, as at 96
// DPI and in a window of 800x600. Screenshots of the window, the confirmation and the result.
TEST_F(Window, ScalesWithTheDpi) {
  auto buttonHeight = [](HWND window) {
    RECT r;
    GetWindowRect(GetDlgItem(window, IDC_OPTIMIZE), &r);
    return r.bottom - r.top;
  };
  Started& normal = StartWindow();
  ASSERT_TRUE(normal.Window);
  const int at96 = buttonHeight(normal.Window);
  {
    RemoteList list(Control(normal.Window, IDC_ITEMS));
    ASSERT_EQ(static_cast<size_t>(kItemCount), ListedStates(list).size());
    ExpectColumnsInView(list, "96 DPI, the first size");
    SetWindowPos(normal.Window, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(normal.Window, &r);
    EXPECT_EQ(800, r.right - r.left);
    EXPECT_EQ(600, r.bottom - r.top);
    ExpectColumnsInView(list, "96 DPI, 800x600");
    Screenshot(normal.Window, nullptr, 96, "800x600");
  }
  RECT closed;
  GetWindowRect(normal.Window, &closed);
  windowprobe::Close(&normal, 10000);

  testbed::SavedValue dpi(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels");
  for (int scale : {144, 192}) {
    SCOPED_TRACE(std::to_string(scale) + " DPI");
    dpi.Put(Value::Dword(static_cast<DWORD>(scale)));
    Started& w = StartWindow();
    ASSERT_TRUE(w.Window);
    EXPECT_GE(buttonHeight(w.Window) * 96 * 10, at96 * scale * 9) << "at 96 DPI " << at96 << " pixels, now " << buttonHeight(w.Window);
    RECT reopened;
    GetWindowRect(w.Window, &reopened);
    if (scale == 144) {
      // Closed at 800x600 at 96 DPI: reopened at 1200x900.
      EXPECT_NEAR(MulDiv(closed.right - closed.left, scale, 96), reopened.right - reopened.left, 2);
      EXPECT_NEAR(MulDiv(closed.bottom - closed.top, scale, 96), reopened.bottom - reopened.top, 2);
    }
    // The first size at this DPI for the screenshots.
    windowprobe::Close(&w, 10000);
    placement_.Put(Value::Absent());
    Started& first = StartWindow();
    ASSERT_TRUE(first.Window);
    RemoteList list(Control(first.Window, IDC_ITEMS));
    ASSERT_EQ(static_cast<size_t>(kItemCount), ListedStates(list).size());
    ExpectColumnsInView(list, std::to_string(scale) + " DPI, the first size");
    ASSERT_TRUE(windowprobe::Activate(first.Window));
    ToggleByKeys(list, {RowOf(list, kActedOn[0].id), RowOf(list, kActedOn[1].id)});
    if (HasFatalFailure()) return;
    RemoteList values(Control(first.Window, IDC_VALUES));
    windowprobe::WaitFor([&] { return values.Count() > 0; }, kDialogMs);
    Screenshot(first.Window, nullptr, scale, "main");
    HWND confirm = TypeForDialog(first.Window, {VK_MENU, 'O'});
    ASSERT_TRUE(confirm);
    Screenshot(first.Window, confirm, scale, "confirm");
    Answer(first.Window, confirm, VK_RETURN);
    HWND result = WaitForDialog(first.Window);
    ASSERT_TRUE(result);
    Screenshot(first.Window, result, scale, "result");
    Answer(first.Window, result, VK_ESCAPE);
    windowprobe::Close(&first, 10000);
    // Optimized now: back to their restore settings for the next round.
    testbed::TarnikDll dll;
    for (const auto& a : kActedOn) dll.Restore(a.category, a.item);
    placement_.Put(Value::Absent());
  }
}

// "Select recommended" checks exactly the items `qordex status` calls recommended on this
// machine, "Clear" none and Ctrl+A in the list every item; by their access keys.
TEST_F(Window, SelectRecommendedClearAndCtrlAChooseTheItems) {
  Started& w = StartWindow();
  ASSERT_TRUE(w.Window);
  RemoteList list(Control(w.Window, IDC_ITEMS));
  ASSERT_EQ(static_cast<size_t>(kItemCount), ListedStates(list).size());
  std::vector<std::string> recommended, all;
  for (const auto& a : StatusAdvice()) {
    all.push_back(a.first);
    if (a.second == "recommended") recommended.push_back(a.first);
  }
  ASSERT_EQ(static_cast<size_t>(kItemCount), all.size());
  auto checked = [&] {
    std::vector<std::string> ids = CheckedIds(list);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  ASSERT_TRUE(windowprobe::Activate(w.Window));
  // A check box that is not recommended goes when the recommended ones are chosen.
  const int notRecommended = RowOf(list, "1.2");
  ASSERT_NE("recommended", StatusAdvice().at("1.2"));
  ToggleByKeys(list, {notRecommended});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(windowprobe::Type({VK_MENU, 'S'}));
  EXPECT_TRUE(windowprobe::WaitFor([&] { return checked() == recommended; }, 3000))
      << "checked: " << Joined(checked()) << "; recommended: " << Joined(recommended);
  EXPECT_EQ(IDC_SELECT_RECOMMENDED, FocusAfter(w.Window, IDC_SELECT_RECOMMENDED));
  Step("Alt+S checked " + Joined(recommended) + ", what `qordex status` calls recommended");
  ASSERT_TRUE(windowprobe::Type({VK_MENU, 'C'}));
  EXPECT_TRUE(windowprobe::WaitFor([&] { return checked().empty(); }, 3000)) << "checked: " << Joined(checked());
  EXPECT_EQ(IDC_CLEAR, FocusAfter(w.Window, IDC_CLEAR));
  ASSERT_TRUE(windowprobe::Type({VK_MENU, 'I'}));
  ASSERT_EQ(IDC_ITEMS, FocusAfter(w.Window, IDC_ITEMS));
  ASSERT_TRUE(windowprobe::Type({VK_CONTROL, 'A'}));
  EXPECT_TRUE(windowprobe::WaitFor([&] { return checked() == all; }, 3000)) << "checked: " << Joined(checked());
  Step("Alt+C checked none, Ctrl+A in the list every item");
}

// Cancel (Esc) on the confirmation writes nothing: no setting, no backup, no record. The
// confirmation's text opens at its top, and the dialog can be made larger.
TEST_F(Window, CancelOnTheConfirmationWritesNothing) {
  // A record of originals for Undo to plan from.
  const testbed::RunResult applied = Qordex("apply " + std::string(kActedOn[0].id) + " --no-backup");
  ASSERT_EQ(0u, applied.exitCode) << applied.output;
  StartWithChecked({kActedOn[0].id, kActedOn[1].id});
  if (HasFatalFailure()) return;
  const Started& w = started_.back();
  const wayback::Snapshot before = wayback::TakeSnapshot();
  for (WORD key : {'O', 'R', 'U'}) {
    SCOPED_TRACE(std::string("Alt+") + static_cast<char>(key));
    HWND confirm = TypeForDialog(w.Window, {VK_MENU, key});
    ASSERT_TRUE(confirm) << "no confirmation";
    // The text opens at its top and stays there when Tab moves into it; the dialog may be made
    // larger, and its text grows with it.
    HWND text = GetDlgItem(confirm, IDC_TEXT);
    ASSERT_TRUE(text) << "a message, not a confirmation: " << windowprobe::Utf8(windowprobe::StaticTexts(confirm));
    ASSERT_TRUE(windowprobe::Type({VK_SHIFT, VK_TAB}));
    EXPECT_TRUE(windowprobe::WaitFor([&] { return windowprobe::FocusedControl(confirm) == text; }, 3000)) << "Tab did not reach the text";
    EXPECT_EQ(0, SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0));
    // Nothing selected, the caret at the start: the dialog manager's select-all would put it at the end.
    EXPECT_EQ(0, SendMessageW(text, EM_GETSEL, 0, 0));
    RECT small, large, dialog;
    GetWindowRect(text, &small);
    GetWindowRect(confirm, &dialog);
    SetWindowPos(confirm, nullptr, 0, 0, dialog.right - dialog.left + 200, dialog.bottom - dialog.top + 150,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    windowprobe::WaitFor([&] { return GetWindowRect(text, &large) && large.bottom - large.top > small.bottom - small.top; }, 3000);
    EXPECT_EQ(small.right - small.left + 200, large.right - large.left);
    EXPECT_EQ(small.bottom - small.top + 150, large.bottom - large.top);
    ASSERT_TRUE(windowprobe::Type({VK_TAB}));
    Answer(w.Window, confirm, VK_ESCAPE);
    // A change would be under way by now, and its result on the screen.
    Sleep(1500);
    EXPECT_EQ(nullptr, windowprobe::OwnedDialog(w.Window));
  }
  EXPECT_EQ("", wayback::Differences(before, wayback::TakeSnapshot()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((statefolder::Path() + "backups").c_str())) << "a backup was made";
  Step("Esc on the confirmations of Alt+O, Alt+R and Alt+U, each resized and its text at the top after Tab: nothing in "
       "the registry or the store changed");
}

// An item that drifted after it was optimized (the library's check takes "010000" for the
// 10000 that apply writes) is not shown as optimized: the list says what the tool's check says.
TEST_F(Window, ADriftedItemIsNotShownAsOptimized) {
  testbed::SavedValue wait(HKEY_CURRENT_USER, "Control Panel\\Desktop", "WaitToKillAppTimeout");
  const testbed::RunResult applied = Qordex("apply 1.1 --no-backup");
  ASSERT_EQ(0u, applied.exitCode) << applied.output;
  wait.Put(Value::Sz("010000"));
  const auto checkedStates = CheckedStates();
  ASSERT_EQ("drifted", checkedStates.count("1.1") ? checkedStates.at("1.1") : "");
  Started& w = StartWindow();
  ASSERT_TRUE(w.Window);
  RemoteList list(Control(w.Window, IDC_ITEMS));
  const auto listed = ListedStates(list);
  ASSERT_EQ(static_cast<size_t>(kItemCount), listed.size());
  EXPECT_EQ("drifted", listed.at("1.1")) << windowprobe::Utf8(list.Text(RowOf(list, "1.1"), kColStatus));
  EXPECT_EQ(checkedStates, listed);
  Step("1.1 drifted after `qordex apply 1.1`: the list says \"" + windowprobe::Utf8(list.Text(RowOf(list, "1.1"), kColStatus)) +
       "\", as `qordex check --json` says drifted");
}

// The boot-menu item's setting, its timeout, is a row of its values as a registry value is:
// what it holds now and what Optimize and Write restore setting leave in it, as `qordex`
// plans them ("not written" where Optimize leaves it as it is).
TEST_F(Window, TheBootMenuTimeoutIsARowOfItsValues) {
  const std::string boot = qordex::BootItemId();
  const Json optimize = ParseJson(Qordex("apply " + boot + " --what-if --json"))["bootTimeout"];
  const Json restore = ParseJson(Qordex("restore " + boot + " --what-if --json"))["bootTimeout"];
  ASSERT_TRUE(optimize.is_object() && restore.is_object()) << optimize << restore;
  auto seconds = [](const Json& planned) { return planned.is_null() ? std::string("not written") : std::to_string(planned.get<int>()) + " seconds"; };
  Started& w = StartWindow();
  ASSERT_TRUE(w.Window);
  RemoteList list(Control(w.Window, IDC_ITEMS));
  ASSERT_EQ(static_cast<size_t>(kItemCount), ListedStates(list).size());
  ASSERT_TRUE(windowprobe::Activate(w.Window));
  ASSERT_TRUE(windowprobe::Type({VK_MENU, 'I'}));
  FocusByKeys(list, RowOf(list, boot));
  if (HasFatalFailure()) return;
  RemoteList values(Control(w.Window, IDC_VALUES));
  // The cell of the timeout's row under the column of that title.
  ASSERT_EQ(static_cast<int>(qordexw::ValueColumns().size()), values.ColumnCount());
  auto cell = [&](UINT title) { return windowprobe::Utf8(values.Text(0, qordexw::ValueColumnOf(title))); };
  ASSERT_TRUE(windowprobe::WaitFor([&] { return values.Count() == 1 && cell(IDS_COL_WHERE) == "boot-menu timeout"; }, kDialogMs))
      << values.Count() << " rows, the first " << cell(IDS_COL_WHERE);
  EXPECT_EQ("", cell(IDS_COL_VIEW)) << "the timeout is in no registry view";
  EXPECT_EQ(std::to_string(optimize["before"].get<int>()) + " seconds", cell(IDS_COL_NOW));
  EXPECT_EQ(seconds(optimize["planned"]), cell(IDS_COL_AFTER_OPTIMIZE));
  EXPECT_EQ(seconds(restore["planned"]), cell(IDS_COL_AFTER_RESTORE));
  // Cells narrower than their headers leave every header whole.
  for (int c = 0; c < values.ColumnCount(); ++c)
    EXPECT_GE(values.ColumnWidth(c), HeaderWidth(values, c)) << "the header " << windowprobe::Utf8(values.Header(c)) << " is cut";
  Step("the values of " + boot + ": the boot-menu timeout, " + cell(IDS_COL_NOW) + " now, after Optimize " +
       cell(IDS_COL_AFTER_OPTIMIZE) + ", after Write restore setting " + cell(IDS_COL_AFTER_RESTORE) +
       ", as `qordex apply|restore " + boot + " --what-if --json` plan it");
  Screenshot(w.Window, nullptr, 96, "boot-values");
}

// Write restore setting says, value by value, where the restore setting it writes is not this
// PC's own value as the record holds it: here MenuShowDelay held 250 before the first optimize.
TEST_F(Window, TheRestoreConfirmationNamesThisPcsOwnValueWhereItDiffers) {
  testbed::SavedValue delay(HKEY_CURRENT_USER, "Control Panel\\Desktop", "MenuShowDelay");
  delay.Put(Value::Sz("250"));
  const testbed::RunResult applied = Qordex("apply 2.2 --no-backup");
  ASSERT_EQ(0u, applied.exitCode) << applied.output;
  StartWithChecked({"2.2", "2.6"});
  if (HasFatalFailure()) return;
  const Started& w = started_.back();
  HWND confirm = TypeForDialog(w.Window, {VK_MENU, 'R'});
  ASSERT_TRUE(confirm) << "no confirmation";
  const std::string text = windowprobe::Utf8(windowprobe::TextOf(GetDlgItem(confirm, IDC_TEXT)));
  Answer(w.Window, confirm, VK_ESCAPE);
  const size_t delayAt = text.find("\\MenuShowDelay");
  ASSERT_NE(std::string::npos, delayAt) << text;
  const size_t next = text.find("\\DesktopProcess");
  ASSERT_NE(std::string::npos, next) << text;
  const std::string delayLines = text.substr(delayAt, next - delayAt);
  EXPECT_NE(std::string::npos, delayLines.find("becomes")) << text;
  EXPECT_NE(std::string::npos, delayLines.find("this PC's own value, as the record holds it, is REG_SZ \"250\"")) << text;
  // 2.6 the tool never changed: its own value is what it holds, and no such line is written.
  EXPECT_EQ(std::string::npos, text.substr(next).find("this PC's own value")) << text;
  Step("Alt+R with 2.2 and 2.6 checked: MenuShowDelay changes, and this PC's own 250 is named; Esc");
}

}  // namespace
