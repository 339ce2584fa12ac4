#include "Placement.h"

#include "Layout.h"
#include "RegKey.h"

namespace qordexw {
namespace {

const char kKey[] = "Software\\TarnikS1\\qordexw";
const char kValue[] = "Placement";
const char kDpiValue[] = "PlacementDpi";

}  // namespace

bool RestorePlacement(HWND window, UINT dpi) {
  tarnik::RegKey key;
  if (key.Open(HKEY_CURRENT_USER, kKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  std::string data;
  if (key.QueryData(kValue, &type, &data) != ERROR_SUCCESS || type != REG_BINARY || data.size() != sizeof(WINDOWPLACEMENT))
    return false;
  WINDOWPLACEMENT placement;
  memcpy(&placement, data.data(), sizeof placement);
  if (placement.length != sizeof placement) return false;
  // A placement kept before the DPI was remembered is taken as it is.
  DWORD dpiType = 0, keptDpi = 0, dpiSize = sizeof keptDpi;
  if (key.QueryDword(kDpiValue, &dpiType, &keptDpi, &dpiSize) == ERROR_SUCCESS && dpiType == REG_DWORD)
    placement.rcNormalPosition = RescaledRect(placement.rcNormalPosition, keptDpi, dpi);
  // A monitor that was unplugged since: keep the default place.
  if (!MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTONULL)) return false;
  if (placement.showCmd != SW_SHOWMAXIMIZED) placement.showCmd = SW_SHOWNORMAL;
  placement.flags = 0;
  return SetWindowPlacement(window, &placement) != FALSE;
}

void SavePlacement(HWND window, UINT dpi) {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window, &placement)) return;
  tarnik::RegKey key;
  if (key.Create(HKEY_CURRENT_USER, kKey, KEY_SET_VALUE) != ERROR_SUCCESS) return;
  key.SetValue(kValue, REG_BINARY, &placement, sizeof placement);
  const DWORD shownAt = dpi;
  key.SetValue(kDpiValue, REG_DWORD, &shownAt, sizeof shownAt);
}

}  // namespace qordexw
