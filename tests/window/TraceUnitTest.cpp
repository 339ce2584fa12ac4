// The trace the window keeps of a change, fed made-up requests and results: which key answers
// a dialog, the status line's words for every way a change ends, the preview of a backup, the
// offer after a change cut short, and a rollback's result naming what it put back.
#include <gtest/gtest.h>

#include <string>

#include "Text.h"
#include "Texts.h"
#include "Trace.h"
#include "resource.h"

namespace {

using qordex::ChangeRequest;
using qordex::ChangeResult;
using qordex::Failure;
using qordex::ValueState;

const qordex::ToolItem* Item(const std::string& id) {
  for (const qordex::ToolItem& item : qordex::ToolItems())
    if (qordex::ItemId(item) == id) return &item;
  return nullptr;
}

TEST(WindowTrace, OnlyADialogWithADefaultButtonTakesEnter) {
  const struct {
    int command;
    bool hasDefault;
    int answer;
  } cases[] = {
      {IDOK, true, IDOK},          {IDOK, false, 0},           {IDCANCEL, true, IDCANCEL},
      {IDCANCEL, false, IDCANCEL}, {IDC_CHANGE_AGAIN, false, IDOK}, {IDC_RESULT_CLOSE, false, IDCANCEL},
      {IDC_TEXT, false, 0},        {IDC_TEXT, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.answer, qordexw::DialogAnswer(c.command, c.hasDefault)) << c.command << (c.hasDefault ? " with" : " without")
                                                                        << " a default button";
}

// One value that changes and one that stays, read back as planned unless told otherwise.
ChangeResult Done(bool tookAll = true) {
  ChangeResult r;
  r.Command = "apply";
  qordex::ValueOutcome v;
  v.Item = "2.2";
  v.Where = {HKEY_USERS, "S-1-5-21-1-2-3-1001\\Control Panel\\Desktop", false};
  v.Name = "MenuShowDelay";
  v.Before = ValueState::Sz("400");
  v.Planned = ValueState::Sz("0");
  v.ReadBack = true;
  v.After = tookAll ? v.Planned : v.Before;
  r.Values.push_back(v);
  r.Items.push_back({"2.2", "Menu show delay", std::nullopt, {}});
  return r;
}

TEST(WindowTrace, TheStatusLineSaysHowTheLastChangeEndedAndNamesItsBackup) {
  ChangeRequest optimize;
  optimize.What = ChangeRequest::Optimize;
  optimize.Items = {Item("2.2"), Item("2.6")};
  ChangeRequest file;
  file.What = ChangeRequest::RollbackFile;
  file.File = L"C:\\b\\x.reg";
  ChangeRequest original;
  original.What = ChangeRequest::RollbackOriginal;
  const std::wstring backup = L"C:\\ProgramData\\TarnikS1\\backups\\qordex-20261225-143205-001.reg";
  auto failed = [](Failure::Kind kind, bool nothingWritten) {
    Failure f;
    f.What = kind;
    f.NothingWritten = nothingWritten;
    return f;
  };
  ChangeResult withBackup = Done();
  withBackup.BackupFile = backup;
  ChangeResult nothing = Done();
  nothing.Values[0].Before = nothing.Values[0].Planned;
  const struct {
    const char* what;
    const ChangeRequest& request;
    bool ok;
    ChangeResult result;
    Failure why;
    const wchar_t* line;
  } cases[] = {
      {"done", optimize, true, withBackup, {},
       L"Optimize 2.2, 2.6 at 14:32:05: done, every value read back as planned. Its backup: C:\\ProgramData\\TarnikS1\\backups\\"
       L"qordex-20261225-143205-001.reg"},
      {"not all took", optimize, true, Done(false), {}, L"Optimize 2.2, 2.6 at 14:32:05: done, but not every change took"},
      {"nothing to do", optimize, true, nothing, {}, L"Optimize 2.2, 2.6 at 14:32:05: nothing needed to change."},
      {"given up", optimize, false, ChangeResult(), failed(Failure::GaveUp, true),
       L"Optimize 2.2, 2.6 at 14:32:05: given up while another run of qordex held the store's lock; nothing was written."},
      {"not confirmed again", file, false, ChangeResult(), failed(Failure::PlanChanged, true),
       L"Roll back C:\\b\\x.reg at 14:32:05: not made, as the machine changed after it was confirmed; nothing was written."},
      {"refused", original, false, ChangeResult(), failed(Failure::StoreRefused, true),
       L"Roll back to this PC's own values at 14:32:05: not made; nothing was written."},
      {"stopped after its backup", optimize, false, withBackup, failed(Failure::System, false),
       L"at 14:32:05: stopped after it began writing (the message said what was written). Its backup: C:\\ProgramData"},
  };
  for (const auto& c : cases) {
    const std::wstring line = qordexw::TraceLine(c.request, c.ok, c.result, c.why, L"14:32:05");
    EXPECT_NE(std::wstring::npos, line.find(c.line)) << c.what << ": " << qordex::Utf8(line);
  }
}

TEST(WindowTrace, ABackupsPreviewSaysWhenBeforeWhatAndWhatItHolds) {
  qordex::BackupSummary summary;
  summary.Asked = L"qordexw optimize 2.2 2.6";
  summary.When = L"2026-12-25 14:32:05";
  summary.Items = {"2.2", "2.6"};
  EXPECT_EQ(L"Written 2026-12-25 14:32:05, before: qordexw optimize 2.2 2.6\r\nHolds: 2.2 Menu show delay; 2.6 Separate desktop process",
            qordexw::BackupPreview(summary));
  EXPECT_EQ(L"Written (not said), before: (not said)\r\nHolds: nothing of the catalogue",
            qordexw::BackupPreview(qordex::BackupSummary()));
}

TEST(WindowTrace, AChangeCutShortOffersItsWayBack) {
  const struct {
    const char* what;
    qordex::RunMark mark;
    const wchar_t* offer;  // empty: none
  } cases[] = {
      {"its backup", {L"qordexw optimize 2.2", L"2026-12-25 14:32:05", L"C:\\b\\qordex-1.reg", L""},
       L"Its backup C:\\b\\qordex-1.reg holds the values as they were before it. Roll that backup back now?"},
      {"a rollback: what it put back", {L"qordexw roll back C:\\x.reg", L"2026-12-25 14:32:05", L"", L"C:\\x.reg"},
       L"Put back C:\\x.reg again now?"},
      {"nothing to go back to", {L"qordex apply 2.2", L"2026-12-25 14:32:05", L"", L""}, L""},
  };
  for (const auto& c : cases) {
    const std::wstring offer = qordexw::CutShortOffer(c.mark);
    if (!*c.offer) {
      EXPECT_EQ(L"", offer) << c.what;
      continue;
    }
    EXPECT_NE(std::wstring::npos, offer.find(c.offer)) << c.what << ": " << qordex::Utf8(offer);
    EXPECT_NE(std::wstring::npos, offer.find(L"(" + c.mark.Note + L", begun 2026-12-25 14:32:05)")) << c.what;
  }
}

TEST(WindowTrace, ARollbacksResultNamesTheItemsItPutBack) {
  ChangeResult r = Done();
  r.Command = "rollback";
  r.Source = L"C:\\b\\x.reg";
  EXPECT_NE(std::wstring::npos, qordexw::ResultText(r).find(L"Put back: 2.2 Menu show delay.")) << qordex::Utf8(qordexw::ResultText(r));
  // A value that did not come back is not put back.
  ChangeResult notBack = Done(false);
  notBack.Command = "rollback";
  const std::wstring missed = qordexw::ResultText(notBack);
  EXPECT_NE(std::wstring::npos, missed.find(L"Put back: nothing needed to change.")) << qordex::Utf8(missed);
}

}  // namespace
