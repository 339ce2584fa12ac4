// Whether a plan made again under the lock plans what a person confirmed, fed made-up plans:
// every way the machine can have moved on is found and said, and a plan of the same values
// and states is no difference.
#include <gtest/gtest.h>

#include <functional>

#include "ChangeResult.h"

namespace {

using namespace qordex;

const Place kDesktop{HKEY_USERS, "S-1-5-21-1-2-3-1001\\Control Panel\\Desktop", false};

ChangeResult Confirmed() {
  ChangeResult plan;
  plan.Command = "apply";
  plan.WhatIf = true;
  plan.Values.push_back({"2.2", kDesktop, "MenuShowDelay", ValueState::Sz("400"), ValueState::Sz("0")});
  plan.Values.push_back({"2.6", kDesktop, "AutoEndTasks", ValueState::Absent(), ValueState::Sz("1")});
  BootOutcome boot;
  boot.Item = "1.6";
  boot.Before = 30;
  boot.Planned = 3;
  plan.Boot = boot;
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
      {"a value fewer", [](ChangeResult* r) { r->Values.pop_back(); }, "now writes 1 value, not 2 values"},
      {"a value more", [](ChangeResult* r) { r->Values.push_back(r->Values[1]); }, "now writes 3 values, not 2 values"},
      {"the timeout changed", [](ChangeResult* r) { r->Boot->Before = 10; }, "timeout is 10 seconds now, not 30 seconds"},
      {"the timeout planned otherwise", [](ChangeResult* r) { r->Boot->Planned.reset(); },
       "timeout would become 30 seconds, not 3 seconds"},
      {"the timeout no longer set", [](ChangeResult* r) { r->Boot.reset(); }, "no longer sets the boot-menu timeout"},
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
  EXPECT_EQ("the change now sets the boot-menu timeout", PlanDifference([] {
              ChangeResult r = Confirmed();
              r.Boot.reset();
              return r;
            }(), Confirmed()));
}

}  // namespace
