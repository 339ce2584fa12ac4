// The window's pure parts: its layout at every DPI a person may use, and the words of the
// confirmation and the result, fed made-up plans.
#include <gtest/gtest.h>

#include <vector>

#include "Layout.h"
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
  // The buttons' texts are 9, 8, 37 and 27 characters long; the padding is four characters.
  return {13 * m.CharWidth, 12 * m.CharWidth, 41 * m.CharWidth, 31 * m.CharWidth};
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
      } controls[] = {{"os", l.Os},           {"machine", l.Machine},     {"account", l.Account},
                      {"items label", l.ItemsLabel}, {"items", l.Items}, {"values label", l.ValuesLabel},
                      {"values", l.Values},   {"explain label", l.ExplainLabel}, {"explain", l.Explain},
                      {"optimize", l.Optimize}, {"restore", l.Restore}, {"rollback original", l.RollbackOriginal},
                      {"rollback file", l.RollbackFile}, {"status", l.Status}};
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
      // The list shows several rows even in the smallest window.
      EXPECT_GE(l.Items.bottom - l.Items.top, m.LineHeight * 8) << dpi << " DPI";
    }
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
                       qordex::ValueState::Dword(1), qordex::ValueState::Dword(1))};
  qordex::BootOutcome boot;
  boot.Item = "1.6";
  boot.Before = 30;
  boot.Planned = 3;
  plan.Boot = boot;
  return plan;
}

TEST(WindowTexts, TheConfirmationNamesEveryValueOfThePlanAndWhatItLeaves) {
  const std::wstring text = qordexw::PlanText(Plan());
  EXPECT_NE(std::wstring::npos, text.find(L"2.2  HKEY_CURRENT_USER\\Control Panel\\Desktop\\MenuShowDelay\r\n        now REG_SZ \"400\"\r\n        becomes REG_SZ \"0\""))
      << text;
  // A value that already holds what the change leaves is named too, as staying.
  EXPECT_NE(std::wstring::npos, text.find(L"2.6  HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DesktopProcess\r\n        stays REG_DWORD 1"))
      << text;
  EXPECT_NE(std::wstring::npos, text.find(L"now 30 seconds\r\n        becomes 3 seconds")) << text;

  // A rollback's values that no item writes are named as well.
  qordex::ChangeResult rollback;
  rollback.Command = "rollback";
  rollback.Values = {Value("", "Software\\Other", "Kept", qordex::ValueState::Absent(), qordex::ValueState::Dword(7))};
  const std::wstring back = qordexw::PlanText(rollback);
  EXPECT_NE(std::wstring::npos, back.find(L"HKEY_CURRENT_USER\\Software\\Other\\Kept")) << back;
  EXPECT_NE(std::wstring::npos, back.find(L"becomes REG_DWORD 7")) << back;

  qordex::ChangeResult nothing = Plan();
  nothing.Values.resize(1);
  nothing.Values[0].Planned = nothing.Values[0].Before;
  nothing.Boot->Planned = 30;
  EXPECT_NE(std::wstring::npos, qordexw::PlanText(nothing).find(L"Nothing changes")) << qordexw::PlanText(nothing);
}

TEST(WindowTexts, TheResultNamesTheBackupAndWhatDidNotTake) {
  qordex::ChangeResult done = Plan();
  done.WhatIf = false;
  done.BackupFile = L"C:\\ProgramData\\TarnikS1\\backups\\qordex-20261223-190000-001.reg";
  for (qordex::ValueOutcome& v : done.Values) {
    v.ReadBack = true;
    v.After = v.Planned;
  }
  done.Boot->ReadBack = true;
  done.Boot->After = 3;
  done.Items[1].Status = qordex::ItemStatus::Optimized;
  const std::wstring ok = qordexw::ResultText(done);
  EXPECT_NE(std::wstring::npos, ok.find(L"qordex-20261223-190000-001.reg")) << ok;
  EXPECT_NE(std::wstring::npos, ok.find(L"2.2  Menu show delay: optimized")) << ok;
  EXPECT_NE(std::wstring::npos, ok.find(L"Every value was read back as planned.")) << ok;
  EXPECT_EQ(std::wstring::npos, ok.find(L"did not take")) << ok;

  qordex::ChangeResult missed = done;
  missed.Values[0].After = qordex::ValueState::Sz("400");
  missed.Boot->After = 30;
  const std::wstring bad = qordexw::ResultText(missed);
  EXPECT_NE(std::wstring::npos, bad.find(L"did not take: 2.2 HKEY_CURRENT_USER\\Control Panel\\Desktop\\MenuShowDelay: holds REG_SZ \"400\", should hold REG_SZ \"0\""))
      << bad;
  EXPECT_NE(std::wstring::npos, bad.find(L"Did not take: the boot-menu timeout reads 30 seconds, not 3.")) << bad;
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
