#include "Texts.h"

#include <vector>

#include "Handles.h"
#include "Knowledge.h"
#include "Text.h"
#include "resource.h"

namespace qordexw {

using qordex::ChangeResult;
using qordex::ValueOutcome;

std::wstring Res(UINT id) {
  const wchar_t* text = nullptr;
  // With a zero length LoadString hands out the resource's own read-only text.
  const int n = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
  return n > 0 ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

std::wstring Fmt(UINT id, std::initializer_list<std::wstring> args) {
  const std::wstring format = Res(id);
  std::vector<DWORD_PTR> values;
  for (const std::wstring& a : args) values.push_back(reinterpret_cast<DWORD_PTR>(a.c_str()));
  tarnik::UniqueLocal<wchar_t*> buffer;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                 format.c_str(), 0, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0,
                                 reinterpret_cast<va_list*>(values.data()));
  return n ? std::wstring(buffer.get(), n) : format;
}

std::wstring W(const std::string& utf8) { return qordex::Wide(utf8); }

namespace {

std::wstring Num(long n) { return std::to_wstring(n); }

void Line(std::wstring* text, const std::wstring& line) { *text += line + L"\r\n"; }

std::wstring Where(const ValueOutcome& v, bool twoViews) {
  return W(qordex::Utf8FromAnsi(qordex::SettingText(v.What(), twoViews)));
}

}  // namespace

std::wstring StatusLabel(qordex::ItemStatus status) {
  return Res(IDS_STATUS_FIRST + static_cast<UINT>(status));
}

std::wstring CategoryLabel(int32_t category) {
  const std::wstring title = category > 0 ? Res(IDS_CATEGORY_FIRST + static_cast<UINT>(category)) : L"";
  return title.empty() ? Num(category) : title;
}

std::wstring OsText(const tarnik::TZymOSInfo& os, int32_t memoryMB) {
  auto text = [](const std::string& s, const wchar_t* none) { return s.empty() ? std::wstring(none) : W(qordex::Utf8FromAnsi(s)); };
  return Fmt(IDS_OS, {text(os.OSName, Res(IDS_OS_UNNAMED).c_str()), Num(os.MajorVersion), Num(os.MinorVersion),
                      Num(os.BuildNumber), text(os.ServicePack, L""), text(os.Edition, L"-"), Num(memoryMB)});
}

std::wstring MachineText(bool multiOS, int32_t bootTimeout) {
  return Fmt(IDS_MACHINE, {Res(multiOS ? IDS_YES : IDS_NO), Num(bootTimeout)});
}

std::wstring AccountText(const std::string& account) { return Fmt(IDS_ACCOUNT, {W(account)}); }

std::wstring StateLabel(const qordex::Target& setting, const qordex::ValueState& state) {
  return state.Exists ? W(qordex::DescribeSetting(setting, state)) : Res(IDS_ABSENT);
}

namespace {

// The setting's line in the confirmation, with this PC's own value where the record holds one
// that the change does not leave.
std::wstring PlanLine(const ValueOutcome& v, bool twoViews) {
  const qordex::Target setting = v.What();
  std::wstring text = v.Changes() ? Fmt(IDS_PLAN_CHANGES, {Where(v, twoViews), StateLabel(setting, v.Before), StateLabel(setting, v.Planned)})
                                  : Fmt(IDS_PLAN_STAYS, {Where(v, twoViews), StateLabel(setting, v.Before)});
  if (v.Own) text += L"\r\n" + Fmt(IDS_PLAN_OWN_DIFFERS, {StateLabel(setting, *v.Own)});
  return text;
}

}  // namespace

std::wstring PlanText(const ChangeResult& plan, const knowledge::MachineWindows& windows) {
  std::wstring text;
  size_t changes = 0;
  for (const qordex::ItemOutcome& item : plan.Items) {
    Line(&text, Fmt(IDS_PLAN_ITEM, {W(item.Id), W(qordex::Utf8FromAnsi(item.Title))}));
    const knowledge::Advice advice = knowledge::AdviceOf(item.Id, windows);
    if (plan.Command == "apply" && advice != knowledge::Advice::Recommended)
      Line(&text, Fmt(IDS_PLAN_ADVICE, {W(knowledge::AdviceText(advice)), W(knowledge::AdviceReason(item.Id, windows))}));
    for (const ValueOutcome& v : plan.Values) {
      if (v.Item != item.Id) continue;
      changes += v.Changes();
      Line(&text, PlanLine(v, plan.TwoViews));
    }
  }
  // A rollback may also name values that no item writes.
  for (const ValueOutcome& v : plan.Values) {
    bool listed = false;
    for (const qordex::ItemOutcome& item : plan.Items) listed |= v.Item == item.Id;
    if (listed) continue;
    changes += v.Changes();
    Line(&text, PlanLine(v, plan.TwoViews));
  }
  for (const std::string& id : plan.NotHeld) Line(&text, Fmt(IDS_PLAN_NOT_HELD, {W(id)}));
  if (changes == 0) Line(&text, Res(IDS_PLAN_NOTHING));
  Line(&text, L"");
  Line(&text, Res(changes == 0 ? IDS_PLAN_NO_CHANGE_NO_BACKUP : plan.Command == "rollback" ? IDS_PLAN_NO_BACKUP : IDS_PLAN_BACKUP));
  return text;
}

std::wstring EffectLabel(const std::string& itemId) {
  const knowledge::Entry* entry = knowledge::FindEntry(itemId);
  switch (entry ? entry->When : knowledge::Effect::NotKnown) {
    case knowledge::Effect::AtOnce: return Res(IDS_EFFECT_AT_ONCE);
    case knowledge::Effect::NextLogon: return Res(IDS_EFFECT_LOGON);
    case knowledge::Effect::Restart: return Res(IDS_EFFECT_RESTART);
    case knowledge::Effect::NotKnown: break;
  }
  return Res(IDS_EFFECT_NOT_KNOWN);
}

std::wstring AdviceLabel(const std::string& itemId) {
  static const knowledge::MachineWindows here = knowledge::ThisMachine();
  return W(knowledge::AdviceText(knowledge::AdviceOf(itemId, here)));
}

std::wstring ExplainPane(const std::string& itemId, const knowledge::MachineWindows& windows) {
  const knowledge::Entry* entry = knowledge::FindEntry(itemId);
  if (!entry) return L"";
  std::wstring text;
  Line(&text, W(itemId + " " + knowledge::ItemTitle(itemId)));
  const size_t opening = knowledge::OpeningLines(*entry, windows).size();
  const std::vector<knowledge::ExplainLine> lines = knowledge::ExplainLines(itemId, windows);
  for (size_t i = 0; i < lines.size(); ++i) {
    // The advice first, with what undoes the change; a blank line before the rest.
    if (i == opening) {
      Line(&text, Res(IDS_EXPLAIN_UNDO) + L" " + Res(IDS_EXPLAIN_UNDO_TEXT));
      Line(&text, L"");
    }
    Line(&text, lines[i].Label.empty() ? L"    " + W(lines[i].Text) : W(lines[i].Label) + L" " + W(lines[i].Text));
  }
  return text;
}

namespace {

std::wstring Ids(const std::vector<std::string>& ids) {
  std::wstring text;
  for (const std::string& id : ids) text += (text.empty() ? L"" : L", ") + W(id);
  return text;
}

}  // namespace

std::wstring ResultText(const ChangeResult& r) {
  std::wstring text;
  const bool ok = r.Succeeded();
  if (!r.Source.empty()) Line(&text, Fmt(IDS_RESULT_SOURCE, {r.Source}));
  // A rollback names the items whose values it put back, as read back.
  if (r.Command == "rollback") {
    std::wstring items;
    for (const std::string& id : qordex::ChangedItems(r))
      for (const qordex::ItemOutcome& item : r.Items)
        if (item.Id == id) items += (items.empty() ? L"" : L"; ") + W(id) + L" " + W(qordex::Utf8FromAnsi(item.Title));
    Line(&text, items.empty() ? Res(IDS_RESULT_PUT_BACK_NOTHING) : Fmt(IDS_RESULT_PUT_BACK, {items}));
  }
  for (const qordex::ItemOutcome& item : r.Items)
    if (item.Status) Line(&text, Fmt(IDS_RESULT_ITEM, {W(item.Id), W(qordex::Utf8FromAnsi(item.Title)), StatusLabel(*item.Status)}));
  Line(&text, L"");
  if (r.Command != "rollback")
    Line(&text, r.BackupFile.empty() ? Res(IDS_RESULT_NO_BACKUP)
                                     : Fmt(IDS_RESULT_BACKUP, {r.BackupFile}));
  if (r.RecordChanged) Line(&text, Res(IDS_RESULT_RECORD));
  for (const qordex::KeyOutcome& k : r.Keys)
    if (k.What == qordex::KeyOutcome::Failed)
      Line(&text, Fmt(IDS_RESULT_KEY_FAILED, {W(qordex::EditorPath(k.Where, r.TwoViews))}));
  for (const ValueOutcome& v : r.Values)
    if (!v.Matched()) Line(&text, W(qordex::Missed(v, r.TwoViews)));
  if (ok) Line(&text, Res(IDS_RESULT_ALL_TOOK));
  // When what was changed takes effect.
  const knowledge::AfterChange after = knowledge::WhatChangeNeeds(qordex::ChangedItems(r));
  if (after.NeedsRestart()) Line(&text, Fmt(IDS_RESULT_RESTART, {Ids(after.Restart)}));
  if (after.NeedsLogon()) Line(&text, Fmt(IDS_RESULT_LOGON, {Ids(after.Logon)}));
  if (!after.NotKnown.empty()) Line(&text, Fmt(IDS_RESULT_WHEN_NOT_KNOWN, {Ids(after.NotKnown)}));
  return text;
}

std::wstring FailureText(const qordex::Failure& failure) {
  std::wstring text = W(failure.Text());
  if (!failure.Repair.empty() && failure.Text().find(failure.Repair) == std::string::npos)
    text += L"\r\n\r\n" + Fmt(IDS_ERROR_REPAIR, {W(failure.Repair)});
  return text;
}

}  // namespace qordexw
