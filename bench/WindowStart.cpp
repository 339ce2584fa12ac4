// The window's time from start to a full list, as a person sees it: from starting qordexw.exe
// until its list shows every item's status. Runs on an X display (make bench starts Xvfb).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "WindowProbe.h"
#include "resource.h"

namespace {

constexpr int kRuns = 7;
constexpr int kItems = 23;
const wchar_t kChecking[] = L"checking...";

double Ms(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main() {
  std::string error;
  windowprobe::SetDesktopSize(L"TarnikWindowBench", L"1600x1150");
  if (!windowprobe::EnterDesktop(L"TarnikWindowBench", &error)) {
    std::fprintf(stderr, "window bench: %s\n", error.c_str());
    return 1;
  }
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string exe(self, n);
  exe = exe.substr(0, exe.find_last_of('\\') + 1) + "qordexw.exe";

  std::vector<double> shown, full;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (int run = 0; run <= kRuns; ++run) {  // run 0 warms the prefix's caches and is not counted
    LARGE_INTEGER start, visible, filled;
    QueryPerformanceCounter(&start);
    windowprobe::Started w;
    if (!windowprobe::Start(exe, 30000, &w, &error)) {
      std::fprintf(stderr, "window bench: %s\n", error.c_str());
      return 1;
    }
    QueryPerformanceCounter(&visible);
    windowprobe::RemoteList list(GetDlgItem(w.Window, IDC_ITEMS));
    const bool done = windowprobe::WaitFor(
        [&] {
          if (list.Count() != kItems) return false;
          for (int row = 0; row < kItems; ++row)
            if (list.Text(row, 3) == kChecking || list.Text(row, 3).empty()) return false;
          return true;
        },
        60000, 2);
    QueryPerformanceCounter(&filled);
    windowprobe::Close(&w, 10000);
    if (!done) {
      std::fprintf(stderr, "window bench: the list did not fill in\n");
      return 1;
    }
    if (run == 0) continue;
    shown.push_back(Ms(start, visible, frequency));
    full.push_back(Ms(start, filled, frequency));
  }
  std::sort(shown.begin(), shown.end());
  std::sort(full.begin(), full.end());
  std::printf("\nWindow (qordexw.exe, whole process, median of %d starts)\n", kRuns);
  std::printf("  start to the window shown   %8.1f ms  (min %.1f, max %.1f)\n", shown[kRuns / 2], shown.front(), shown.back());
  std::printf("  start to a full list        %8.1f ms  (min %.1f, max %.1f)\n", full[kRuns / 2], full.front(), full.back());
  return 0;
}
