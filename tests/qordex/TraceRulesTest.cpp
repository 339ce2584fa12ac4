// The rules of a change's trace, fed made-up data: whether a plan made again under the lock
// plans what a person confirmed (every way the machine can have moved on is found and said, a
// plan of the same values and states is no difference); a backup's note taken apart; the mark
// a change leaves in the lock's file, read back as it was written.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ChangeResult.h"
#include "StoreRules.h"
#include "Text.h"

namespace {

using namespace qordex;

const Place kDesktop{HKEY_USERS, "S-1-5-21-1-2-3-1001\\Control Panel\\Desktop", false};

ChangeResult Confirmed() {
  ChangeResult plan;
  plan.Command = "apply";
  plan.WhatIf = true;
  plan.Values.push_back({"2.2", kDesktop, "MenuShowDelay", ValueState::Sz("400"), ValueState::Sz("0")});
  plan.Values.push_back({"2.6", kDesktop, "AutoEndTasks", ValueState::Absent(), ValueState::Sz("1")});
  plan.Values.push_back(TimeoutOutcome("1.6", 30, 3));
  return plan;
}

TEST(PlanDifference, EveryWayTheMachineMovedOnIsSaid) {
  const struct {
    const char* what;
    std::function<void(ChangeResult*)> meanwhile;
    const char* says;  // empty: no difference
  } cases[] = {
      {"nothing", [](ChangeResult*) {}, ""},
      {"the same plan, made as a change", [](ChangeResult* r) { r->WhatIf = false; }, ""},
      {"the same value spelled in other case", [](ChangeResult* r) { r->Values[0].Name = "menushowdelay"; }, ""},
      {"a value changed", [](ChangeResult* r) { r->Values[0].Before = ValueState::Sz("8"); },
       "MenuShowDelay holds REG_SZ \"8\" now, not REG_SZ \"400\""},
      {"a value removed", [](ChangeResult* r) { r->Values[0].Before = ValueState::Absent(); },
       "MenuShowDelay is absent now, not REG_SZ \"400\""},
      {"a value made", [](ChangeResult* r) { r->Values[1].Before = ValueState::Sz("0"); },
       "AutoEndTasks holds REG_SZ \"0\" now, not absent"},
      {"a value it would leave otherwise", [](ChangeResult* r) { r->Values[1].Planned = ValueState::Sz("2"); },
       "AutoEndTasks would become REG_SZ \"2\", not REG_SZ \"1\""},
      {"another value in its place", [](ChangeResult* r) { r->Values[1].Name = "WaitToKillAppTimeout"; },
       "now writes HKEY_USERS\\S-1-5-21-1-2-3-1001\\Control Panel\\Desktop\\WaitToKillAppTimeout where it wrote"},
      {"a value fewer", [](ChangeResult* r) { r->Values.erase(r->Values.begin() + 1); },
       "now writes boot-menu timeout where it wrote HKEY_USERS\\S-1-5-21-1-2-3-1001\\Control Panel\\Desktop\\AutoEndTasks"},
      {"a value more", [](ChangeResult* r) { r->Values.push_back(r->Values[1]); }, "now writes 4 values, not 3 values"},
      {"the timeout changed", [](ChangeResult* r) { r->Values[2].Before = SecondsState(10); },
       "boot-menu timeout holds 10 seconds now, not 30 seconds"},
      {"the timeout planned otherwise", [](ChangeResult* r) { r->Values[2] = TimeoutOutcome("1.6", 30, std::nullopt); },
       "boot-menu timeout would become 30 seconds, not 3 seconds"},
      {"the timeout no longer set", [](ChangeResult* r) { r->Values.pop_back(); }, "now writes 2 values, not 3 values"},
  };
  for (const auto& c : cases) {
    ChangeResult now = Confirmed();
    c.meanwhile(&now);
    const std::string said = PlanDifference(Confirmed(), now);
    if (*c.says == '\0') {
      EXPECT_EQ("", said) << c.what;
    } else {
      EXPECT_NE(std::string::npos, said.find(c.says)) << c.what << ": " << said;
    }
  }
  EXPECT_EQ("the change now writes 3 values, not 2 values", PlanDifference([] {
              ChangeResult r = Confirmed();
              r.Values.pop_back();
              return r;
            }(), Confirmed()));
}

// A restore's plan names this PC's own value, setting by setting, where the record's plan of
// the same items puts back another than the restore leaves: names in any case are one value,
// the timeout is one setting, and what the record does not hold names nothing.
TEST(OwnValues, NamedWhereTheRecordHoldsAnotherThanTheRestoreLeaves) {
  const Place desktopOtherCase{HKEY_USERS, "S-1-5-21-1-2-3-1001\\control panel\\DESKTOP", false};
  const struct {
    const char* what;
    ValueOutcome original;  // the record's plan of one setting
    size_t named;           // the restore's setting that names it (3: none)
    std::optional<ValueState> own;
  } cases[] = {
      {"a value the record holds otherwise", {"2.2", desktopOtherCase, "menushowdelay", ValueState::Sz("0"), ValueState::Sz("250")}, 0,
       ValueState::Sz("250")},
      {"a value the record holds as the restore leaves it", {"2.2", kDesktop, "MenuShowDelay", ValueState::Sz("0"), ValueState::Sz("0")},
       3, std::nullopt},
      {"a value of another key", {"2.2", {HKEY_USERS, "S-1-5-21-1-2-3-1001\\Other", false}, "MenuShowDelay",
       ValueState::Sz("0"), ValueState::Sz("250")}, 3, std::nullopt},
      {"the timeout the record holds otherwise", TimeoutOutcome("1.6", 3, 10), 2, SecondsState(10)},
      {"the timeout as the restore leaves it", TimeoutOutcome("1.6", 3, 3), 3, std::nullopt},
  };
  for (const auto& c : cases) {
    ChangeResult restore = Confirmed(), originals;
    restore.Command = "restore";
    originals.Values = {c.original};
    NameOwnValues(originals, &restore);
    for (size_t i = 0; i < restore.Values.size(); ++i)
      EXPECT_EQ(i == c.named ? c.own : std::nullopt, restore.Values[i].Own) << c.what << ", setting " << i;
  }
}

TEST(RunNote, WhatAskedAndWhenAreTakenFromTheNote) {
  const struct {
    const wchar_t* note;
    bool split;
    const wchar_t *asked, *when;
  } cases[] = {
      {L"qordexw optimize 2.2 2.6, 2026-12-25 14:32:05: the state before this run", true, L"qordexw optimize 2.2 2.6",
       L"2026-12-25 14:32:05"},
      {L"qordex apply all, 2024-05-01 10:15:00: the state before this run", true, L"qordex apply all", L"2024-05-01 10:15:00"},
      {L"qordexw roll back C:\\a, b\\x.reg, 2026-12-25 14:32:05: the state before this run", true,
       L"qordexw roll back C:\\a, b\\x.reg", L"2026-12-25 14:32:05"},
      {L"qordex forget S-1-5-21-1-2-3-1001, 2026-12-25 14:32:05: the record's entries of this user", true,
       L"qordex forget S-1-5-21-1-2-3-1001", L"2026-12-25 14:32:05"},
      {L"put back with: qordex rollback FILE, or reg import FILE", false, L"", L""},
      {L"qordex apply all, 2024-05-01: the state before this run", false, L"", L""},
      {L", 2026-12-25 14:32:05: nothing asked", false, L"", L""},
      {L"", false, L"", L""},
  };
  for (const auto& c : cases) {
    std::wstring asked = L"untouched", when = L"untouched";
    EXPECT_EQ(c.split, SplitRunNote(c.note, &asked, &when)) << Utf8(c.note);
    EXPECT_EQ(c.split ? c.asked : L"untouched", asked) << Utf8(c.note);
    EXPECT_EQ(c.split ? c.when : L"untouched", when) << Utf8(c.note);
  }
}

TEST(RunMarkText, AMarkReadsBackAsWrittenAndNothingElseIsAMark) {
  const RunMark marks[] = {
      {L"qordexw optimize 2.2", L"2026-12-25 14:32:05", L"C:\\ProgramData\\TarnikS1\\backups\\qordex-1.reg", L""},
      {L"qordexw roll back C:\\caf\u00e9\\x.reg", L"2026-12-25 14:32:05", L"", L"C:\\caf\u00e9\\x.reg"},
      {L"", L"", L"", L""},
  };
  for (const RunMark& m : marks) {
    RunMark read{L"x", L"x", L"x", L"x"};
    ASSERT_TRUE(ParseRunMark(FormatRunMark(m), &read)) << Utf8(m.Note);
    EXPECT_EQ(m.Note, read.Note);
    EXPECT_EQ(m.Started, read.Started);
    EXPECT_EQ(m.Backup, read.Backup);
    EXPECT_EQ(m.Source, read.Source);
  }
  // A line of a later release is passed over; an empty lock file, or one of other content, holds no mark.
  RunMark read;
  EXPECT_TRUE(ParseRunMark(FormatRunMark(marks[0]) + "retries: 2\r\n", &read));
  EXPECT_EQ(marks[0].Backup, read.Backup);
  for (const char* other : {"", "\r\n", "note: qordex apply 2.2\r\n"}) EXPECT_FALSE(ParseRunMark(other, &read)) << other;
}

}  // namespace
