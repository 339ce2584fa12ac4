#include "WindowProbe.h"

#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <iterator>

#include "Handles.h"
#include "RegKey.h"
#include "Text.h"

namespace windowprobe {
namespace {

constexpr size_t kTextChars = 2048;

struct OwnedSearch {
  HWND owner;
  HWND found;
  DWORD pid = 0;    // ProcessDialog: any dialog of this process
  bool all = false;  // count them all, not only the first
  int count = 0;
};

BOOL CALLBACK FindOwned(HWND window, LPARAM l) {
  OwnedSearch* s = reinterpret_cast<OwnedSearch*>(l);
  wchar_t cls[32] = L"";
  GetClassNameW(window, cls, 32);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  const bool mine = s->pid ? pid == s->pid : GetWindow(window, GW_OWNER) == s->owner;
  if (mine && IsWindowVisible(window) && lstrcmpW(cls, L"#32770") == 0) {
    s->found = window;
    ++s->count;
    return s->all;
  }
  return TRUE;
}

BOOL CALLBACK CollectStatic(HWND child, LPARAM l) {
  wchar_t cls[32] = L"";
  GetClassNameW(child, cls, 32);
  if (lstrcmpiW(cls, L"Static") == 0) {
    std::wstring* all = reinterpret_cast<std::wstring*>(l);
    const std::wstring text = TextOf(child);
    if (!text.empty()) *all += text + L"\n";
  }
  return TRUE;
}

}  // namespace

std::string Utf8(const std::wstring& text) { return qordex::Utf8(text); }

void SetDesktopSize(const std::wstring& name, const std::wstring& size) {
  tarnik::RegKey key;
  if (key.Create(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", KEY_SET_VALUE) != ERROR_SUCCESS) return;
  key.SetValue(name, REG_SZ, size.c_str(), static_cast<DWORD>((size.size() + 1) * sizeof(wchar_t)));
}

bool EnterDesktop(const std::wstring& name, std::string* error) {
  HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desktop) {
    *error = "CreateDesktop failed: error " + std::to_string(GetLastError());
    return false;
  }
  if (!SetThreadDesktop(desktop)) {
    *error = "SetThreadDesktop failed: error " + std::to_string(GetLastError());
    return false;
  }
  return true;  // the desktop stays open for the life of the process
}

bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return done();
    Sleep(stepMs);
  }
}

bool Start(const std::string& exe, DWORD timeoutMs, Started* out, std::string* error) {
  wchar_t desktop[256] = L"";
  DWORD n = 0;
  GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop, sizeof desktop, &n);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  std::string desktopName = Utf8(desktop);
  si.lpDesktop = &desktopName[0];
  PROCESS_INFORMATION pi = {};
  std::string line = "\"" + exe + "\"";
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    *error = "cannot start " + exe + ": error " + std::to_string(GetLastError());
    return false;
  }
  tarnik::UniqueKernelHandle thread(pi.hThread);  // not needed: closed at once
  out->Process.reset(pi.hProcess);
  out->Pid = pi.dwProcessId;
  out->Window = nullptr;
  const DWORD pid = pi.dwProcessId;
  const bool found = WaitFor(
      [&] {
        for (HWND w = FindWindowW(L"TarnikS1Window", nullptr); w; w = FindWindowExW(nullptr, w, L"TarnikS1Window", nullptr)) {
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          if (owner == pid && IsWindowVisible(w)) {
            out->Window = w;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  if (!found) *error = "no window of " + exe + " within " + std::to_string(timeoutMs) + " ms";
  return found;
}

DWORD Close(Started* started, DWORD timeoutMs) {
  if (!started->Process) return 0;
  PostMessageW(started->Window, WM_CLOSE, 0, 0);
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(started->Process.get(), timeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(started->Process.get(), 99);
    WaitForSingleObject(started->Process.get(), timeoutMs);
  } else {
    GetExitCodeProcess(started->Process.get(), &code);
  }
  started->Process.reset();
  return code;
}

HWND OwnedDialog(HWND owner) {
  OwnedSearch s = {owner, nullptr};
  EnumWindows(FindOwned, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// COM for the length of one call; left alone when the thread had it already in another model.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

HRESULT AccessibleName(HWND control, std::wstring* out) {
  const ComScope com;
  IAccessible* object = nullptr;
  const HRESULT found = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                   reinterpret_cast<void**>(&object));
  if (FAILED(found)) return found;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT asked = object->get_accName(self, &name);
  out->assign(name ? name : L"", name ? SysStringLen(name) : 0);
  SysFreeString(name);
  object->Release();
  return asked;
}

HWND ProcessDialog(DWORD pid) {
  OwnedSearch s = {nullptr, nullptr, pid};
  EnumWindows(FindOwned, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

int ProcessDialogCount(DWORD pid) {
  OwnedSearch s = {nullptr, nullptr, pid, true};
  EnumWindows(FindOwned, reinterpret_cast<LPARAM>(&s));
  return s.count;
}

std::wstring TextOf(HWND window) {
  std::wstring text(kTextChars * 8, L'\0');
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 5000, &n))
    return L"";
  text.resize(static_cast<size_t>(n));
  return text;
}

std::wstring StaticTexts(HWND dialog) {
  std::wstring all;
  EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND FocusedControl(HWND window) {
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &pid);
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

bool Activate(HWND window) {
  SetForegroundWindow(window);
  return WaitFor([&] { return GetForegroundWindow() == window; }, 5000);
}

bool Type(const std::vector<WORD>& keys) {
  std::vector<INPUT> strokes;
  auto stroke = [&](WORD key, DWORD flags) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = flags;
    strokes.push_back(in);
  };
  for (WORD key : keys) stroke(key, 0);
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) stroke(*key, KEYEVENTF_KEYUP);
  return SendInput(static_cast<UINT>(strokes.size()), strokes.data(), sizeof(INPUT)) == strokes.size();
}

namespace {

// The control that has the keyboard focus in the window's thread, else the window.
HWND FocusOf(HWND window) {
  HWND focus = FocusedControl(window);
  return focus ? focus : window;
}

}  // namespace

void PressKey(HWND window, UINT key) {
  HWND target = FocusOf(window);
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

void PressAccessKey(HWND window, wchar_t key) {
  // Bit 29: the Alt key is down.
  PostMessageW(FocusOf(window), WM_SYSCHAR, key, 1 | (1 << 29));
}

RemoteList::RemoteList(HWND list) : list_(list) {
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  process_.reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
  if (process_)
    remote_ = static_cast<char*>(VirtualAllocEx(process_.get(), nullptr, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t),
                                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

RemoteList::~RemoteList() {
  if (remote_) VirtualFreeEx(process_.get(), remote_, 0, MEM_RELEASE);
}

int RemoteList::Count() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }

std::wstring RemoteList::Text(int row, int column) const {
  if (!remote_) return L"";
  LVITEMW item = {};
  item.iSubItem = column;
  item.cchTextMax = static_cast<int>(kTextChars);
  item.pszText = reinterpret_cast<wchar_t*>(remote_ + sizeof(LVITEMW));
  WriteProcessMemory(process_.get(), remote_, &item, sizeof item, nullptr);
  const LRESULT n = SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote_));
  return n > 0 ? TextInBuffer() : L"";
}

std::wstring RemoteList::TextInBuffer() const {
  std::wstring text(kTextChars, L'\0');
  ReadProcessMemory(process_.get(), remote_ + sizeof(LVITEMW), &text[0], kTextChars * sizeof(wchar_t), nullptr);
  text.resize(wcsnlen(text.c_str(), kTextChars));
  return text;
}

UINT RemoteList::State(int row, UINT mask) const {
  return static_cast<UINT>(SendMessageW(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(row), mask));
}

bool RemoteList::Checked(int row) const { return State(row, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2); }

void RemoteList::CheckOnly(const std::vector<int>& rows) const {
  if (!remote_) return;
  auto set = [&](int row, UINT mask, UINT state) {
    LVITEMW item = {};
    item.stateMask = mask;
    item.state = state;
    WriteProcessMemory(process_.get(), remote_, &item, sizeof item, nullptr);
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote_));
  };
  set(-1, LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
  for (size_t i = 0; i < rows.size(); ++i) {
    set(rows[i], LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    if (i + 1 == rows.size()) set(rows[i], LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
}

int RemoteList::ColumnCount() const {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
  return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

std::wstring RemoteList::Header(int column) const {
  if (!remote_) return L"";
  LVCOLUMNW c = {};
  c.mask = LVCF_TEXT;
  c.cchTextMax = static_cast<int>(kTextChars);
  c.pszText = reinterpret_cast<wchar_t*>(remote_ + sizeof(LVITEMW));
  WriteProcessMemory(process_.get(), remote_, &c, sizeof c, nullptr);
  return SendMessageW(list_, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(remote_)) ? TextInBuffer() : L"";
}

int RemoteList::ColumnWidth(int column) const {
  return static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

int RemoteList::ClientWidth() const {
  RECT r = {};
  GetClientRect(list_, &r);
  return r.right - r.left;
}

int RemoteList::StringWidth(const std::wstring& text) const {
  if (!remote_ || text.size() + 1 > kTextChars) return 0;
  WriteProcessMemory(process_.get(), remote_, text.c_str(), (text.size() + 1) * sizeof(wchar_t), nullptr);
  return static_cast<int>(SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(remote_)));
}

bool SaveScreen(const RECT& area, const std::string& path) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return false;
  const tarnik::WindowDC screen(nullptr);
  const tarnik::UniqueMemoryDC memory(CreateCompatibleDC(screen.get()));
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;  // bottom-up, as a BMP file stores it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const tarnik::UniqueGdiObject<HBITMAP> bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // Declared after the bitmap: the bitmap is deselected before it is deleted.
  const tarnik::Selection selected(memory.get(), bitmap.get());
  const bool copied = BitBlt(memory.get(), 0, 0, w, h, screen.get(), area.left, area.top, SRCCOPY) != FALSE;
  GdiFlush();
  const DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3);
  const DWORD size = stride * static_cast<DWORD>(h);
  bool written = false;
  if (copied && bits) {
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + size;
    info.bmiHeader.biSizeImage = size;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      written = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
                std::fwrite(bits, 1, size, f) == size;
      written = std::fclose(f) == 0 && written;
    }
  }
  return written;
}

}  // namespace windowprobe
