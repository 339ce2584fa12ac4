#include "OneWindow.h"

#include <sddl.h>

#include <vector>

namespace qordexw {
namespace {

using LocalText = tarnik::UniqueHandle<wchar_t*, &::LocalFree>;

// The SID of the logon the process belongs to, read from a token: the group marked as the
// logon SID, else the token's user. Empty when the token cannot be read.
std::wstring LogonOf(HANDLE process) {
  tarnik::UniqueKernelHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.put())) return L"";
  auto info = [&](TOKEN_INFORMATION_CLASS what) {
    DWORD needed = 0;
    GetTokenInformation(token.get(), what, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (!needed || !GetTokenInformation(token.get(), what, buffer.data(), needed, &needed)) buffer.clear();
    return buffer;
  };
  PSID sid = nullptr;
  const std::vector<BYTE> groups = info(TokenGroups);
  if (!groups.empty()) {
    const TOKEN_GROUPS* g = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
    for (DWORD i = 0; i < g->GroupCount && !sid; ++i)
      if ((g->Groups[i].Attributes & SE_GROUP_LOGON_ID) == SE_GROUP_LOGON_ID) sid = g->Groups[i].Sid;
  }
  const std::vector<BYTE> user = info(TokenUser);
  if (!sid && !user.empty()) sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  LocalText text;
  if (!sid || !ConvertSidToStringSidW(sid, text.put())) return L"";
  return text.get();
}

// The logon of the process that made the window; empty when it cannot be read (another
// account's process, which this one may not open).
std::wstring LogonOfWindow(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  tarnik::UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  return process ? LogonOf(process.get()) : L"";
}

}  // namespace

std::wstring OneWindowName(const std::wstring& logon) { return L"Local\\TarnikS1.qordexw." + logon; }

bool OneWindow::First() {
  mutex_.reset(CreateMutexW(nullptr, TRUE, OneWindowName(LogonOf(GetCurrentProcess())).c_str()));
  // A mutex that cannot be made at all does not keep the window from opening.
  if (mutex_ && GetLastError() == ERROR_ALREADY_EXISTS) {
    mutex_.reset();
    return false;
  }
  return true;
}

bool OneWindow::BringFirstForward(const wchar_t* windowClass) {
  const std::wstring own = LogonOf(GetCurrentProcess());
  // The first start may hold the mutex a moment before its window shows.
  for (int tries = 0; tries < 100; ++tries) {
    for (HWND w = FindWindowW(windowClass, nullptr); w; w = FindWindowExW(nullptr, w, windowClass, nullptr)) {
      if (!IsWindowVisible(w) || LogonOfWindow(w) != own) continue;
      if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
      // A confirmation or a message of the window, if one is open, is where the person acts.
      SetForegroundWindow(GetLastActivePopup(w));
      return true;
    }
    Sleep(50);
  }
  return false;
}

}  // namespace qordexw
