// DPI awareness and the metrics that follow from it. The newer functions are looked up at run
// time, so the window still starts on systems without them; there the device context's DPI
// and the system's metrics stand in.
#pragma once

#include <windows.h>

namespace qordexw {

// Makes the process per-monitor DPI aware: version 2 where the system has it, else version 1,
// else system aware. The manifest asks for the same; this covers a manifest left unread.
void BecomeDpiAware();
// The DPI the window is shown at (its monitor's, or the system's).
UINT DpiOf(HWND window);
// The message font at that DPI, from the system's non-client metrics. The caller owns it.
HFONT MessageFont(UINT dpi);

// Grows a client rectangle to the window's, with the frame at that DPI.
void AdjustForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi);

// The sizes the window is laid out with, all from the font: nothing is a fixed pixel count.
struct Metrics {
  int Dpi = 96;
  int LineHeight = 16;   // the font's height plus its leading
  int CharWidth = 7;     // the font's average character width
  int Margin = 10;       // around the edges and between blocks
  int Gap = 5;           // between neighbouring controls
  int ButtonHeight = 24;
  // Scales a length given at 96 DPI.
  int Scale(int at96) const { return MulDiv(at96, Dpi, 96); }
};
// The metrics of the font as selected into a device context of the window.
Metrics MetricsOf(HWND window, HFONT font, UINT dpi);
// The width a text needs in the font, with the padding of a push button.
int ButtonWidth(HWND window, HFONT font, const Metrics& m, const wchar_t* text);

}  // namespace qordexw
