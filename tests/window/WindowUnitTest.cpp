// The window's pure parts: its layout at every DPI a person may use, the list's column widths,
// the remembered size at another DPI, and the words of the details pane, the confirmation and
// the result, fed made-up plans.
#include <gtest/gtest.h>

#include <vector>

#include "Columns.h"
#include "Knowledge.h"
#include "Layout.h"
#include "Text.h"
#include "Texts.h"

namespace {

using qordexw::Metrics;

// The metrics of a message font of 9 points at that DPI, as the window measures them.
Metrics MetricsAt(int dpi) {
  Metrics m;
  m.Dpi = dpi;
  m.LineHeight = MulDiv(15, dpi, 96);
  m.CharWidth = MulDiv(6, dpi, 96);
  m.Margin = m.CharWidth * 3 / 2;
  m.Gap = m.CharWidth * 3 / 4;
  m.ButtonHeight = m.LineHeight * 7 / 4;
  return m;
}

qordexw::ButtonWidths WidthsAt(const Metrics& m) {
  // The buttons' texts are 19, 6, 9, 35, 22, 45 and 27 characters long; the padding is four
  // characters.
  return {23 * m.CharWidth, 10 * m.CharWidth, 13 * m.CharWidth, 39 * m.CharWidth,
          26 * m.CharWidth, 49 * m.CharWidth, 31 * m.CharWidth};
}

bool Inside(const RECT& r, SIZE client) { return r.left >= 0 && r.top >= 0 && r.right <= client.cx && r.bottom <= client.cy; }

TEST(WindowLayout, EveryControlFitsAndNoneOverlapsAtEveryDpiAndSize) {
  for (int dpi : {96, 120, 144, 192}) {
    const Metrics m = MetricsAt(dpi);
    const qordexw::ButtonWidths b = WidthsAt(m);
    const SIZE def = qordexw::DefaultClient(m), min = qordexw::MinimumClient(m, b);
    for (SIZE client : {def, min, SIZE{def.cx * 3 / 2, def.cy * 3 / 2}}) {
      const qordexw::MainLayout l = qordexw::LayOut(client, m, b);
      const struct {
        const char* name;
        RECT r;
      } controls[] = {{"os", l.Os},
                      {"machine", l.Machine},
                      {"account", l.Account},
                      {"items label", l.ItemsLabel},
                      {"items", l.Items},
                      {"select recommended", l.SelectRecommended},
                      {"clear", l.Clear},
                      {"optimize", l.Optimize},
                      {"undo", l.Undo},
                      {"restore", l.Restore},
                      {"values label", l.ValuesLabel},
                      {"values", l.Values},
                      {"explain label", l.ExplainLabel},
                      {"explain", l.Explain},
                      {"rollback original", l.RollbackOriginal},
                      {"rollback file", l.RollbackFile},
                      {"status", l.Status}};
      for (const auto& c : controls) {
        const std::string where = std::string(c.name) + " at " + std::to_string(dpi) + " DPI in " +
                                  std::to_string(client.cx) + "x" + std::to_string(client.cy);
        EXPECT_TRUE(Inside(c.r, client)) << where;
        EXPECT_GE(c.r.bottom - c.r.top, m.LineHeight) << where;
        EXPECT_GT(c.r.right - c.r.left, 0) << where;
        for (const auto& other : controls) {
          RECT both;
          if (&other == &c) continue;
          EXPECT_FALSE(IntersectRect(&both, &c.r, &other.r)) << where << " overlaps " << other.name;
        }
      }
      // The list shows several rows even in the smallest window, the explanation a few lines.
      EXPECT_GE(l.Items.bottom - l.Items.top, m.LineHeight * 8) << dpi << " DPI";
      EXPECT_GE(l.Explain.bottom - l.Explain.top, m.LineHeight * 5) << dpi << " DPI";
      // The actions on the checked items sit under the list, those on the whole machine in a
      // row apart, below the explanation.
      EXPECT_EQ(l.Optimize.top, l.Undo.top);
      EXPECT_LT(l.Undo.right, l.Restore.left);
      EXPECT_GT(l.RollbackOriginal.top, l.Explain.bottom);
      EXPECT_EQ(l.RollbackOriginal.top, l.RollbackFile.top);
    }
    // The explanation takes a share of the window: it grows with it.
    const qordexw::MainLayout small = qordexw::LayOut(def, m, b), large = qordexw::LayOut({def.cx, def.cy * 3 / 2}, m, b);
    EXPECT_GT(large.Explain.bottom - large.Explain.top, (small.Explain.bottom - small.Explain.top) * 5 / 4) << dpi << " DPI";
    EXPECT_GT(large.Items.bottom - large.Items.top, small.Items.bottom - small.Items.top) << dpi << " DPI";
  }
  // A window of 800x600 at 96 DPI (its client less the frame and the caption) is not too small.
  const SIZE least = qordexw::MinimumClient(MetricsAt(96), WidthsAt(MetricsAt(96)));
  EXPECT_LE(least.cx, 780);
  EXPECT_LE(least.cy, 560);
}

TEST(WindowLayout, ColumnsKeepTheirContentAndTheTitleGivesUpWidthFirst) {
  using qordexw::Fit;
  const std::vector<Fit> rules = {Fit::Content, Fit::Shrinks, Fit::Content};
  const struct {
    int available;
    std::vector<int> widths;
  } cases[] = {
      {1000, {50, 300, 100}},  // room for all: each its content
      {450, {50, 300, 100}},   // just room
      {400, {50, 250, 100}},   // the title gives up what is missing
      {200, {50, 80, 100}},    // down to the least it keeps, then the list scrolls
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].widths, qordexw::FitWidths({50, 300, 100}, {40, 80, 60}, rules, cases[i].available)) << "case " << i;
  // A column whose content is narrower than its least width keeps its content's.
  EXPECT_EQ((std::vector<int>{50, 30, 100}), qordexw::FitWidths({50, 30, 100}, {40, 80, 60}, rules, 10));
}

TEST(WindowLayout, TheRememberedSizeFollowsTheDpi) {
  const RECT kept = {37, 41, 837, 641};
  const struct {
    UINT from, to;
    RECT rect;
  } cases[] = {
      {96, 96, kept}, {96, 144, {37, 41, 1237, 941}}, {192, 96, {37, 41, 437, 341}}, {0, 144, kept},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const RECT r = qordexw::RescaledRect(kept, cases[i].from, cases[i].to);
    EXPECT_TRUE(EqualRect(&r, &cases[i].rect)) << "case " << i << ": " << r.left << "," << r.top << " " << r.right << "," << r.bottom;
  }
}

qordex::ValueOutcome Value(const char* item, const char* key, const char* name, qordex::ValueState before,
                           qordex::ValueState planned) {
  qordex::ValueOutcome v;
  v.Item = item;
  v.Where = {HKEY_CURRENT_USER, key, false};
  v.Name = name;
  v.Before = before;
  v.Planned = planned;
  return v;
}

qordex::ChangeResult Plan() {
  qordex::ChangeResult plan;
  plan.Command = "apply";
  plan.WhatIf = true;
  plan.Items = {{"1.6", "Boot-menu timeout", {}, {}}, {"2.2", "Menu show delay", {}, {}},
                {"2.6", "Separate desktop process", {}, {}}};
  plan.Values = {Value("2.2", "Control Panel\\Desktop", "MenuShowDelay", qordex::ValueState::Sz("400"), qordex::ValueState::Sz("0")),
                 Value("2.6", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", "DesktopProcess",
                       qordex::ValueState::Dword(1), qordex::ValueState::Dword(1)),
                 qordex::TimeoutOutcome("1.6", 30, 3)};
  return plan;
}

// Windows 7, a workstation: 1.6 is recommended there, 2.2 and 2.6 are not known.
const knowledge::MachineWindows kSeven = knowledge::WindowsOf(6, 1, 7601, 1);

TEST(WindowTexts, TheConfirmationNamesEachItemByTitleAndEveryValueOfThePlan) {
  ASSERT_EQ(knowledge::Advice::Recommended, knowledge::AdviceOf("1.6", kSeven));
  ASSERT_NE(knowledge::Advice::Recommended, knowledge::AdviceOf("2.2", kSeven));
  const std::wstring text = qordexw::PlanText(Plan(), kSeven);
  // Each item by its id and title; one not recommended here says so and why, under its title.
  const std::wstring notRecommended = L"2.2  Menu show delay\r\n    " + qordexw::W(knowledge::AdviceText(knowledge::AdviceOf("2.2", kSeven))) +
                                      L": " + qordexw::W(knowledge::AdviceReason("2.2", kSeven)) + L"\r\n";
  EXPECT_NE(std::wstring::npos, text.find(notRecommended)) << text;
  EXPECT_NE(std::wstring::npos, text.find(L"1.6  Boot-menu timeout\r\n    boot-menu timeout\r\n        now 30 seconds\r\n        becomes 3 seconds"))
      << text;
  EXPECT_NE(std::wstring::npos, text.find(L"    HKEY_CURRENT_USER\\Control Panel\\Desktop\\MenuShowDelay\r\n        now REG_SZ \"400\"\r\n        becomes REG_SZ \"0\""))
      << text;
  // A value that already holds what the change leaves is named too, as staying.
  EXPECT_NE(std::wstring::npos, text.find(L"    HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DesktopProcess\r\n        stays REG_DWORD 1"))
      << text;
  EXPECT_NE(std::wstring::npos, text.find(L"written to a backup")) << text;
  // A restore weighs no advice: that is about optimizing.
  qordex::ChangeResult restore = Plan();
  restore.Command = "restore";
  EXPECT_EQ(std::wstring::npos, qordexw::PlanText(restore, kSeven).find(qordexw::W(knowledge::AdviceReason("2.2", kSeven))));

  // A rollback's values that no item writes are named as well.
  qordex::ChangeResult rollback;
  rollback.Command = "rollback";
  rollback.Values = {Value("", "Software\\Other", "Kept", qordex::ValueState::Absent(), qordex::ValueState::Dword(7))};
  rollback.NotHeld = {"2.6"};
  const std::wstring back = qordexw::PlanText(rollback, kSeven);
  EXPECT_NE(std::wstring::npos, back.find(L"HKEY_CURRENT_USER\\Software\\Other\\Kept")) << back;
  EXPECT_NE(std::wstring::npos, back.find(L"becomes REG_DWORD 7")) << back;
  EXPECT_NE(std::wstring::npos, back.find(L"2.6: the record holds none of its values")) << back;
}

// A plan that changes nothing says so, and claims no backup: none is written then.
TEST(WindowTexts, APlanThatChangesNothingClaimsNoBackup) {
  for (const char* command : {"apply", "restore", "rollback"}) {
    qordex::ChangeResult nothing = Plan();
    nothing.Command = command;
    for (qordex::ValueOutcome& v : nothing.Values) v.Planned = v.Before;
    const std::wstring text = qordexw::PlanText(nothing, kSeven);
    EXPECT_NE(std::wstring::npos, text.find(L"Nothing changes")) << command << ":\n" << text;
    EXPECT_NE(std::wstring::npos, text.find(L"no backup is made")) << command << ":\n" << text;
    EXPECT_EQ(std::wstring::npos, text.find(L"written to a backup")) << command << ":\n" << text;
    EXPECT_EQ(std::wstring::npos, text.find(L"becomes")) << command << ":\n" << text;
  }
}

// A restore names this PC's own value where the plan says the record holds another.
TEST(WindowTexts, TheRestoreNamesThisPcsOwnValueWhereItsSettingIsNot) {
  qordex::ChangeResult restore;
  restore.Command = "restore";
  restore.Items = {{"2.2", "Menu show delay", {}, {}}, {"2.6", "Separate desktop process", {}, {}}};
  restore.Values = {Value("2.2", "Control Panel\\Desktop", "MenuShowDelay", qordex::ValueState::Sz("0"), qordex::ValueState::Sz("400")),
                    Value("2.6", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", "DesktopProcess",
                          qordex::ValueState::Dword(1), qordex::ValueState::Absent())};
  EXPECT_EQ(std::wstring::npos, qordexw::PlanText(restore, kSeven).find(L"PC's own value"));
  restore.Values[0].Own = qordex::ValueState::Sz("250");
  const std::wstring text = qordexw::PlanText(restore, kSeven);
  const size_t delay = text.find(L"MenuShowDelay"), desktop = text.find(L"DesktopProcess");
  ASSERT_LT(delay, desktop) << text;
  EXPECT_NE(std::wstring::npos, text.substr(delay, desktop - delay).find(L"this PC's own value, as the record holds it, is REG_SZ \"250\""))
      << text;
  EXPECT_EQ(std::wstring::npos, text.substr(desktop).find(L"PC's own value")) << text;
}

// The details pane: the item's title, then the advice with what undoes the change, then the
// rest of the entry; the words of `qordex explain`, one paragraph per field, none broken at
// the console's width.
TEST(WindowTexts, TheDetailsPaneOpensWithTheAdviceAndIsNotBrokenForTheConsole) {
  for (const char* id : {"1.4", "2.2", "4.1", "3.6"}) {
    const std::wstring pane = qordexw::ExplainPane(id, kSeven);
    const std::string console = knowledge::ExplainText(id, kSeven);
    ASSERT_FALSE(pane.empty()) << id;
    EXPECT_EQ(0u, pane.find(qordexw::W(console.substr(0, console.find('\n'))) + L"\r\nAdvice here: ")) << qordex::Utf8(pane);
    const size_t undo = pane.find(L"\r\nUndo here: ");
    ASSERT_NE(std::wstring::npos, undo) << qordex::Utf8(pane);
    EXPECT_LT(undo, pane.find(L"\r\nWhat it does: ")) << qordex::Utf8(pane);
    EXPECT_EQ(std::wstring::npos, pane.find(L"\r\n" + std::wstring(15, L' '))) << qordex::Utf8(pane);
    // The same words as the console's, the line on undoing aside.
    std::wstring words = pane;
    words.erase(undo, words.find(L"\r\n", undo + 2) - undo);
    auto squeeze = [](std::wstring t) {
      std::wstring out;
      for (wchar_t c : t)
        if (!iswspace(c)) out += c;
        else if (!out.empty() && out.back() != L' ') out += L' ';
      while (!out.empty() && out.back() == L' ') out.pop_back();
      return out;
    };
    EXPECT_EQ(squeeze(qordexw::W(console)), squeeze(words)) << id;
  }
}

TEST(WindowTexts, TheResultNamesTheBackupAndWhatDidNotTake) {
  qordex::ChangeResult done = Plan();
  done.WhatIf = false;
  done.BackupFile = L"C:\\ProgramData\\TarnikS1\\backups\\qordex-20261223-190000-001.reg";
  for (qordex::ValueOutcome& v : done.Values) {
    v.ReadBack = true;
    v.After = v.Planned;
  }
  done.Items[1].Status = qordex::ItemStatus::Optimized;
  const std::wstring ok = qordexw::ResultText(done);
  EXPECT_NE(std::wstring::npos, ok.find(L"qordex-20261223-190000-001.reg")) << ok;
  EXPECT_NE(std::wstring::npos, ok.find(L"2.2  Menu show delay: optimized")) << ok;
  EXPECT_NE(std::wstring::npos, ok.find(L"Every value was read back as planned.")) << ok;
  EXPECT_EQ(std::wstring::npos, ok.find(L"did not take")) << ok;

  qordex::ChangeResult missed = done;
  missed.Values[0].After = qordex::ValueState::Sz("400");
  missed.Values.back().After = qordex::SecondsState(30);
  const std::wstring bad = qordexw::ResultText(missed);
  EXPECT_NE(std::wstring::npos, bad.find(L"did not take: 2.2 HKEY_CURRENT_USER\\Control Panel\\Desktop\\MenuShowDelay: holds REG_SZ \"400\", should hold REG_SZ \"0\""))
      << bad;
  EXPECT_NE(std::wstring::npos, bad.find(L"did not take: 1.6 boot-menu timeout: holds 30 seconds, should hold 3 seconds")) << bad;
  EXPECT_EQ(std::wstring::npos, bad.find(L"Every value was read back")) << bad;
}

TEST(WindowTexts, AFailureSaysWhyAndHowToRepairIt) {
  qordex::Failure refused;
  refused.What = qordex::Failure::StoreRefused;
  refused.Message = "refused C:\\ProgramData\\TarnikS1\\: it grants write access to S-1-1-0";
  refused.Repair = "move \"C:\\ProgramData\\TarnikS1\" aside";
  const std::wstring text = qordexw::FailureText(refused);
  EXPECT_NE(std::wstring::npos, text.find(L"it grants write access to S-1-1-0")) << text;
  EXPECT_NE(std::wstring::npos, text.find(L"move \"C:\\ProgramData\\TarnikS1\" aside")) << text;
}

}  // namespace
