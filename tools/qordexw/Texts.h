// The window's texts: every string comes from the resource file's string table; the engine's
// plans, results and failures are put into words here. No window is touched.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "Engine.h"
#include "Knowledge.h"

namespace qordexw {

// The string table's entry.
std::wstring Res(UINT id);
// The entry with %1, %2, ... replaced by the arguments, in the order the entry names them.
std::wstring Fmt(UINT id, std::initializer_list<std::wstring> args);
// UTF-8 (the engine's texts) as UTF-16.
std::wstring W(const std::string& utf8);

std::wstring StatusLabel(qordex::ItemStatus status);
// When a change of the item takes effect, from its knowledge entry: "after a restart", ...
std::wstring EffectLabel(const std::string& itemId);
// The item's advice on this machine in the words `qordex status` shows: "recommended", "not known here", ...
std::wstring AdviceLabel(const std::string& itemId);
// The item's knowledge entry for the details pane on the given Windows: the title, the advice
// and what undoes the change, then the rest of the entry; one paragraph per line (CRLF), for
// the pane to wrap to its width.
std::wstring ExplainPane(const std::string& itemId, const knowledge::MachineWindows& windows);
std::wstring CategoryLabel(int32_t category);

// The top of the window: the OS record, the multi-OS answer with the boot-menu timeout, and
// the account whose per-user settings change.
std::wstring OsText(const tarnik::TZymOSInfo& os, int32_t memoryMB);
std::wstring MachineText(bool multiOS, int32_t bootTimeout);
std::wstring AccountText(const std::string& account);

// A setting's state for the values list and the confirmation: "REG_DWORD 1 (0x00000001)",
// "(absent)", "30 seconds".
std::wstring StateLabel(const qordex::Target& setting, const qordex::ValueState& state);

// The confirmation: item by item, by id and title, every setting the plan names (the values
// and the boot-menu timeout) with what it holds now and what it becomes (or that it stays); an optimize
// marks each item not recommended on the given Windows with the advice and why; a restore
// names this PC's own value where its setting is not (the plan's Own). Whether a backup is
// written, which it is only when something changes.
std::wstring PlanText(const qordex::ChangeResult& plan, const knowledge::MachineWindows& windows);
// After a change (the dialog's intro says whether it all took): each item's status, the backup written, and what did not take.
std::wstring ResultText(const qordex::ChangeResult& result);
// A failure for a person: what stopped, why, the repair where there is one.
std::wstring FailureText(const qordex::Failure& failure);

}  // namespace qordexw
