// What the window keeps of a change for the person who made it: which key of a dialog answers
// it, and the words the window leaves behind. Pure decisions; no window is touched.
#pragma once

#include <windows.h>

#include <string>

#include "Engine.h"

namespace qordexw {

// What a text dialog's command answers: IDOK, IDCANCEL, or 0 to ignore it. A dialog with a
// default button (hasDefault: its IDOK) takes Enter as that button; one without it (the
// result, a plan shown again) acts only on its own buttons, so a repeated Enter meant for
// the dialog before closes or confirms nothing unseen.
int DialogAnswer(int command, bool hasDefault);

// The status line's words for the last change, kept until the next: what was asked, at what
// time (when: "14:32:05"), how it ended (ok: Change's answer, with its result or its failure)
// and the backup it wrote, if any.
std::wstring TraceLine(const qordex::ChangeRequest& request, bool ok, const qordex::ChangeResult& result,
                       const qordex::Failure& why, const std::wstring& when);

// The open-file dialog's preview of a backup: when it was written, what asked for the run it
// was written before, and the items it holds, by id and title.
std::wstring BackupPreview(const qordex::BackupSummary& summary);

// The offer made at the start when the last change was cut short: what it was and when it
// began, and the way back it offers (its backup; for a rollback, putting back again what it
// was putting back). Empty when the mark names no way back.
std::wstring CutShortOffer(const qordex::RunMark& mark);

// What the start says of a damaged record of originals: what is wrong, what it means, the
// first per-run backup as the way to the true originals (firstBackup; empty when there is
// none), and the offer to move it aside and start a new record.
std::wstring DamagedRecordText(const std::string& why, const std::wstring& firstBackup);

}  // namespace qordexw
