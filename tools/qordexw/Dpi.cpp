#include "Dpi.h"

#include <string>

#include "Handles.h"
#include "RuntimeLookup.h"

namespace qordexw {
namespace {

// The names of the newer functions' types as the newer SDK declares them.
using SetContextFn = BOOL(WINAPI*)(HANDLE);
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using DpiForWindowFn = UINT(WINAPI*)(HWND);
using ParametersForDpiFn = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE.
const HANDLE kPerMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE kPerMonitor = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;

}  // namespace

void BecomeDpiAware() {
  if (auto set = tarnik::MappedFunction<SetContextFn>("user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set(kPerMonitorV2) || set(kPerMonitor)) return;
    // Refused also when the manifest already made the process aware: nothing more to do then.
    if (GetLastError() == ERROR_ACCESS_DENIED) return;
  }
  tarnik::LoadedFunction<SetAwarenessFn> awareness("shcore.dll", "SetProcessDpiAwareness");
  if (awareness && SUCCEEDED(awareness.get()(kProcessPerMonitorDpiAware))) return;
  SetProcessDPIAware();
}

UINT DpiOf(HWND window) {
  if (auto forWindow = tarnik::MappedFunction<DpiForWindowFn>("user32.dll", "GetDpiForWindow"))
    if (const UINT dpi = forWindow(window)) return dpi;
  const tarnik::WindowDC dc(window);
  const int dpi = GetDeviceCaps(dc.get(), LOGPIXELSY);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

HFONT MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (auto forDpi = tarnik::MappedFunction<ParametersForDpiFn>("user32.dll", "SystemParametersInfoForDpi")) {
    if (forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // The system's metrics are at the system DPI: scale them to the window's.
  const int systemDpi = GetDeviceCaps(tarnik::WindowDC(nullptr).get(), LOGPIXELSY);
  if (systemDpi > 0 && static_cast<UINT>(systemDpi) != dpi)
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), systemDpi);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

void AdjustForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi) {
  if (auto forDpi = tarnik::MappedFunction<AdjustForDpiFn>("user32.dll", "AdjustWindowRectExForDpi"))
    if (forDpi(rect, style, FALSE, exStyle, dpi)) return;
  AdjustWindowRectEx(rect, style, FALSE, exStyle);
}

Metrics MetricsOf(HWND window, HFONT font, UINT dpi) {
  const tarnik::WindowDC dc(window);
  const tarnik::Selection selected(dc.get(), font);
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc.get(), &tm);
  SIZE size = {};
  // The average width of the letters, as dialog units are measured.
  const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32W(dc.get(), letters, 52, &size);
  Metrics m;
  m.Dpi = static_cast<int>(dpi);
  m.LineHeight = tm.tmHeight + tm.tmExternalLeading;
  m.CharWidth = (size.cx / 26 + 1) / 2;
  m.Margin = m.CharWidth * 3 / 2;
  m.Gap = m.CharWidth * 3 / 4;
  m.ButtonHeight = m.LineHeight * 7 / 4;
  return m;
}

int ButtonWidth(HWND window, HFONT font, const Metrics& m, const wchar_t* text) {
  const tarnik::WindowDC dc(window);
  const tarnik::Selection selected(dc.get(), font);
  RECT r = {0, 0, 0, 0};
  DrawTextW(dc.get(), text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
  return r.right - r.left + m.CharWidth * 4;
}

}  // namespace qordexw
