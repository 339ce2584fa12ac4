#include "Placement.h"

#include "RegKey.h"

namespace qordexw {
namespace {

const char kKey[] = "Software\\TarnikS1\\qordexw";
const char kValue[] = "Placement";

}  // namespace

bool RestorePlacement(HWND window) {
  tarnik::RegKey key;
  if (key.Open(HKEY_CURRENT_USER, kKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  std::string data;
  if (key.QueryData(kValue, &type, &data) != ERROR_SUCCESS || type != REG_BINARY || data.size() != sizeof(WINDOWPLACEMENT))
    return false;
  WINDOWPLACEMENT placement;
  memcpy(&placement, data.data(), sizeof placement);
  if (placement.length != sizeof placement) return false;
  // A monitor that was unplugged since: keep the default place.
  if (!MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTONULL)) return false;
  if (placement.showCmd != SW_SHOWMAXIMIZED) placement.showCmd = SW_SHOWNORMAL;
  placement.flags = 0;
  return SetWindowPlacement(window, &placement) != FALSE;
}

void SavePlacement(HWND window) {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window, &placement)) return;
  tarnik::RegKey key;
  if (key.Create(HKEY_CURRENT_USER, kKey, KEY_SET_VALUE) != ERROR_SUCCESS) return;
  key.SetValue(kValue, REG_BINARY, &placement, sizeof placement);
}

}  // namespace qordexw
