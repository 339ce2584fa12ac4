#include "Trace.h"

#include "Text.h"
#include "Texts.h"
#include "resource.h"

namespace qordexw {

int DialogAnswer(int command, bool hasDefault) {
  switch (command) {
    case IDOK: return hasDefault ? IDOK : 0;
    case IDC_CHANGE_AGAIN: return IDOK;
    case IDCANCEL:
    case IDC_RESULT_CLOSE: return IDCANCEL;
  }
  return 0;
}

std::wstring TraceLine(const qordex::ChangeRequest& request, bool ok, const qordex::ChangeResult& result,
                       const qordex::Failure& why, const std::wstring& when) {
  using qordex::ChangeRequest;
  using qordex::Failure;
  std::wstring items;
  for (const qordex::ToolItem* item : request.Items) items += (items.empty() ? L"" : L", ") + W(qordex::ItemId(*item));
  std::wstring what;
  switch (request.What) {
    case ChangeRequest::Optimize: what = Fmt(IDS_TRACE_OPTIMIZE, {items}); break;
    case ChangeRequest::Restore: what = Fmt(IDS_TRACE_RESTORE, {items}); break;
    case ChangeRequest::RollbackOriginal: what = Res(IDS_TRACE_ROLLBACK_ORIGINAL); break;
    case ChangeRequest::RollbackFile: what = Fmt(IDS_TRACE_ROLLBACK_FILE, {request.File}); break;
  }
  UINT ending = IDS_TRACE_DONE;
  if (!ok)
    ending = why.What == Failure::GaveUp        ? IDS_TRACE_GAVE_UP
             : why.What == Failure::PlanChanged ? IDS_TRACE_NOT_CONFIRMED
             : why.NothingWritten               ? IDS_TRACE_FAILED
                                                : IDS_TRACE_STOPPED;
  else if (!result.ChangesAnything())
    ending = IDS_TRACE_NOTHING;
  else if (!result.Succeeded())
    ending = IDS_TRACE_MISSED;
  std::wstring line = Fmt(ending, {what, when});
  if (!result.BackupFile.empty()) line += L" " + Fmt(IDS_TRACE_BACKUP, {result.BackupFile});
  return line;
}

std::wstring BackupPreview(const qordex::BackupSummary& summary) {
  std::wstring items;
  for (const std::string& id : summary.Items) {
    std::wstring title;
    for (const qordex::ToolItem& item : qordex::ToolItems())
      if (qordex::ItemId(item) == id) title = L" " + W(qordex::Utf8FromAnsi(item.Title));
    items += (items.empty() ? L"" : L"; ") + W(id) + title;
  }
  const std::wstring notSaid = Res(IDS_BACKUP_NOT_SAID);
  return Fmt(IDS_BACKUP_PREVIEW, {summary.When.empty() ? notSaid : summary.When, summary.Asked.empty() ? notSaid : summary.Asked,
                                  items.empty() ? Res(IDS_BACKUP_NOTHING) : items});
}

std::wstring CutShortOffer(const qordex::RunMark& mark) {
  const std::wstring note = mark.Note.empty() ? Res(IDS_BACKUP_NOT_SAID) : mark.Note;
  if (!mark.Backup.empty()) return Fmt(IDS_CUT_SHORT_BACKUP, {note, mark.Started, mark.Backup});
  if (!mark.Source.empty()) return Fmt(IDS_CUT_SHORT_ROLLBACK, {note, mark.Started, mark.Source});
  return L"";
}

std::wstring DamagedRecordText(const std::string& why, const std::wstring& firstBackup) {
  return Fmt(IDS_RECORD_DAMAGED, {W(why), firstBackup.empty() ? Res(IDS_RECORD_NO_BACKUP) : Fmt(IDS_RECORD_FIRST_BACKUP, {firstBackup})});
}

}  // namespace qordexw
