#include "BackupChooser.h"

#include <commdlg.h>

#include "Text.h"
#include "Texts.h"
#include "Trace.h"
#include "resource.h"

namespace qordexw {
namespace {

// The preview's part of the dialog: the backup selected, as the engine reads it.
UINT_PTR CALLBACK PreviewHook(HWND hook, UINT message, WPARAM, LPARAM l) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hook, GWLP_USERDATA, reinterpret_cast<const OPENFILENAMEW*>(l)->lCustData);
    SetDlgItemTextW(hook, IDC_BACKUP_PREVIEW, Res(IDS_BACKUP_HINT).c_str());
    return TRUE;
  }
  if (message != WM_NOTIFY || reinterpret_cast<const OFNOTIFYW*>(l)->hdr.code != CDN_SELCHANGE) return FALSE;
  const qordex::Engine* engine = reinterpret_cast<const qordex::Engine*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
  wchar_t path[MAX_PATH * 2] = L"";
  std::wstring text = Res(IDS_BACKUP_HINT);
  if (SendMessageW(GetParent(hook), CDM_GETFILEPATH, MAX_PATH * 2, reinterpret_cast<LPARAM>(path)) > 0 &&
      GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES && !(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY)) {
    qordex::BackupSummary summary;
    qordex::Failure why;
    text = engine->SummaryOf(path, &summary, &why) ? BackupPreview(summary) : W(why.Message);
  }
  SetDlgItemTextW(hook, IDC_BACKUP_PREVIEW, text.c_str());
  return TRUE;
}

}  // namespace

bool ChooseBackup(HINSTANCE instance, HWND owner, const qordex::Engine& engine, std::wstring* path) {
  wchar_t chosen[MAX_PATH] = L"";
  std::wstring filter = Res(IDS_FILE_FILTER);
  for (wchar_t& ch : filter)
    if (ch == L'|') ch = L'\0';
  const std::wstring title = Res(IDS_FILE_TITLE);
  const std::wstring folder = qordex::WideFromAnsi(qordex::BackupsFolder());
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = instance;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = chosen;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = title.c_str();
  // The store's per-run backups first: they sort by the time of their run.
  ofn.lpstrInitialDir = folder.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER |
              OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
  ofn.lpTemplateName = MAKEINTRESOURCEW(IDD_BACKUP_PREVIEW);
  ofn.lpfnHook = PreviewHook;
  ofn.lCustData = reinterpret_cast<LPARAM>(&engine);
  if (!GetOpenFileNameW(&ofn)) return false;
  *path = chosen;
  return true;
}

}  // namespace qordexw
