// What scripts read: the JSON of values, places, the OS record and change results, and the
// command line's Windows manners, fed made-up states.
#include <gtest/gtest.h>

// GCC 12 warns of brace-initialised tables of strings as if they were read uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "CatalogueKeys.h"
#include "CommandLine.h"
#include "Report.h"
#include "ValueBytes.h"

namespace {

using namespace qordex;
using namespace testbed::keys;

// ---- values ----

TEST(ValueJson, EveryKindOfDataAsScriptsReadIt) {
  const struct {
    ValueState state;
    const char* json;
  } cases[] = {
      {ValueState::Absent(), R"({"exists":false,"type":null,"data":null})"},
      {ValueState::Dword(26), R"({"exists":true,"type":"REG_DWORD","data":26})"},
      {ValueState::Dword(0xffffffff), R"({"exists":true,"type":"REG_DWORD","data":4294967295})"},
      // A DWORD of the wrong size is not a number: its bytes as they are.
      {Raw(REG_DWORD, std::string("\x01\x02\x03", 3)), R"({"exists":true,"type":"REG_DWORD","data":"01 02 03"})"},
      {ValueState::Sz("400"), R"({"exists":true,"type":"REG_SZ","data":"400"})"},
      {Raw(REG_SZ, Utf16(std::wstring(L"Gr\u00fc\u00dfe \u20ac") + L'\0')),
       "{\"exists\":true,\"type\":\"REG_SZ\",\"data\":\"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\"}"},
      {Raw(REG_SZ, Utf16(L"no end")), R"({"exists":true,"type":"REG_SZ","data":"no end"})"},
      {Raw(REG_SZ, Utf16(std::wstring(L"a\0b", 3))), R"({"exists":true,"type":"REG_SZ","data":"a"})"},
      // An empty string is a value, not an absent one.
      {Raw(REG_SZ, std::string(2, '\0')), R"({"exists":true,"type":"REG_SZ","data":""})"},
      {Raw(REG_SZ, std::string("abc", 3)), R"({"exists":true,"type":"REG_SZ","data":"61 62 63"})"},
      {Raw(REG_EXPAND_SZ, Utf16(std::wstring(L"%SystemRoot%") + L'\0')),
       R"({"exists":true,"type":"REG_EXPAND_SZ","data":"%SystemRoot%"})"},
      {Raw(REG_BINARY, std::string("\x00\xff", 2)), R"({"exists":true,"type":"REG_BINARY","data":"00 ff"})"},
      {Raw(REG_MULTI_SZ, Utf16(std::wstring(L"a\0\0", 3))),
       R"({"exists":true,"type":"REG_MULTI_SZ","data":"61 00 00 00 00 00"})"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(cases[i].json, JsonText(StateJson(cases[i].state))) << "case " << i;
}

TEST(ValueJson, TheViewIsNullWhereTheRegistryHasOne) {
  const std::string aeDebug = kAeDebug;
  const struct {
    Target target;
    bool twoViews;
    const char* view;  // nullptr: null
    std::string path;
  } cases[] = {
      {{PlaceOf(HKCU, kExplorer, false, true), "DesktopProcess"}, true, nullptr,
       std::string("HKEY_CURRENT_USER\\") + kExplorer},
      {{PlaceOf(HKLM, kAeDebug, false, false), "Auto"}, false, nullptr, "HKEY_LOCAL_MACHINE\\" + aeDebug},
      {{PlaceOf(HKLM, kAeDebug, true, true), "Auto"}, true, "64-bit", "HKEY_LOCAL_MACHINE\\" + aeDebug},
      {{PlaceOf(HKLM, kAeDebug, false, true), "Auto"}, true, "32-bit",
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node" + aeDebug.substr(8)},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Json j = PlaceJson(cases[i].target, cases[i].twoViews);
    if (cases[i].view)
      EXPECT_EQ(cases[i].view, j.at("view")) << "case " << i;
    else
      EXPECT_TRUE(j.at("view").is_null()) << "case " << i << ": " << j;
    EXPECT_EQ(cases[i].path, j.at("path")) << "case " << i;
    EXPECT_EQ(cases[i].target.Name, j.at("name")) << "case " << i;
  }
}

// ---- the OS record and the document ----

TEST(OsJson, AbsentFactsAreNullNeverEmptyText) {
  tarnik::TZymOSInfo os;
  // What an unnamed system without the components reports: empty texts.
  for (std::string* text : {&os.OSName, &os.Edition, &os.ServicePack, &os.ProgramFilesDir, &os.ComCtlVersion,
                            &os.OEVersion, &os.WMPVersion, &os.DirectXVersion})
    text->clear();
  os.MajorVersion = 6;
  os.IEVersion = "9.0";
  const Json j = OsJson(os, 2048, 134217728, 30);
  for (const char* member : {"/name", "/edition", "/servicePack", "/programFiles", "/components/commonControls",
                             "/components/mailClient", "/components/mediaPlayer", "/components/directX"})
    EXPECT_TRUE(j.at(Json::json_pointer(member)).is_null()) << member << ": " << j;
  EXPECT_EQ("9.0", j.at("components").at("browser"));
  EXPECT_EQ(6, j.at("major"));
  EXPECT_EQ(2048, j.at("memoryMB"));
  EXPECT_EQ(134217728, j.at("pageLockLimit"));
  EXPECT_EQ(30, j.at("bootTimeout"));

  const Json doc = Document("status", "");
  EXPECT_EQ(R"({"schema":1,"command":"status","tool":{"version":null,"build":"x86"}})", JsonText(doc));
}

// ---- change results ----

TEST(ChangeJson, PlanDoneAndRefusedAsScriptsReadThem) {
  const Place explorer = PlaceOf(HKCU, kExplorer, false, false);
  ChangeResult r;
  r.Command = "apply";
  r.Items.push_back({"2.6", "Separate desktop process", std::nullopt, {}});
  ValueOutcome v;
  v.Item = "2.6";
  v.Where = explorer;
  v.Name = "DesktopProcess";
  v.Before = ValueState::Dword(0);
  v.Planned = ValueState::Dword(1);
  r.Values.push_back(v);
  r.Values.push_back(TimeoutOutcome("1.6", 30, std::nullopt));

  r.WhatIf = true;
  Json j = ChangeJson(ReportOf(r, {}), "1.0.0.0");
  EXPECT_EQ(true, j.at("whatIf"));
  EXPECT_EQ(true, j.at("changed"));
  EXPECT_TRUE(j.at("succeeded").is_null());
  EXPECT_TRUE(j.at("backup").is_null() && j.at("source").is_null()) << j;
  EXPECT_TRUE(j.at("items").at(0).at("state").is_null());
  EXPECT_EQ("desktop", j.at("items").at(0).at("category"));
  EXPECT_EQ(2, j.at("items").at(0).at("categoryNumber"));
  const Json& value = j.at("values").at(0);
  EXPECT_EQ(0, value.at("before").at("data"));
  EXPECT_EQ(1, value.at("planned").at("data"));
  EXPECT_TRUE(value.at("after").is_null() && value.at("matched").is_null() && value.at("error").is_null()) << value;
  EXPECT_EQ(R"({"item":"1.6","before":30,"planned":null,"after":null,"matched":null})", JsonText(j.at("bootTimeout")));

  // Done, and the read back found what was planned.
  r.WhatIf = false;
  r.BackupFile = L"C:\\b.reg";
  r.Items[0].Status = ItemStatus::Optimized;
  r.Values[0].ReadBack = true;
  r.Values[0].After = ValueState::Dword(1);
  r.Values[1].ReadBack = true;
  r.Values[1].After = SecondsState(30);
  j = ChangeJson(ReportOf(r, {}), "1.0.0.0");
  EXPECT_EQ(true, j.at("succeeded"));
  EXPECT_EQ("C:\\b.reg", j.at("backup"));
  EXPECT_EQ("optimized", j.at("items").at(0).at("state"));
  EXPECT_EQ(true, j.at("values").at(0).at("matched"));
  EXPECT_EQ(1, j.at("values").at(0).at("after").at("data"));
  EXPECT_EQ(true, j.at("bootTimeout").at("matched"));

  // A refused write: the old value is still there, and the reason is the system's.
  r.Values[0].WriteError = ERROR_ACCESS_DENIED;
  r.Values[0].After = ValueState::Dword(0);
  j = ChangeJson(ReportOf(r, {}), "1.0.0.0");
  EXPECT_EQ(false, j.at("succeeded"));
  EXPECT_EQ(false, j.at("values").at(0).at("matched"));
  EXPECT_NE(std::string::npos, j.at("values").at(0).at("error").get<std::string>().find("(error 5)"));
  // A value whose read back failed has no state after.
  r.Values[0].WriteError = ERROR_SUCCESS;
  r.Values[0].ReadError = ERROR_FILE_NOT_FOUND + 1000;
  j = ChangeJson(ReportOf(r, {}), "1.0.0.0");
  EXPECT_TRUE(j.at("values").at(0).at("after").is_null());
}

// One change, two renderings: the text's first line says what JSON's whatIf and succeeded
// say, each "did not take" line is a value or timeout JSON calls unmatched, each item's row
// holds the words of JSON's state, and the advice and the wait are the same in both.
TEST(ChangeReport, TextAndJsonSayTheSameOfEveryChange) {
  const Place explorer = PlaceOf(HKCU, kExplorer, false, false);
  const auto value = [&](const char* item, DWORD before, DWORD planned, std::optional<DWORD> after) {
    ValueOutcome v;
    v.Item = item;
    v.Where = explorer;
    v.Name = std::string("Value") + item;
    v.Before = ValueState::Dword(before);
    v.Planned = ValueState::Dword(planned);
    v.ReadBack = after.has_value();
    v.After = ValueState::Dword(after.value_or(0));
    return v;
  };
  const auto change = [&](const char* command, bool whatIf) {
    ChangeResult r;
    r.Command = command;
    r.WhatIf = whatIf;
    if (r.Command != "rollback")
      for (const char* id : {"2.6", "4.1"})
        r.Items.push_back({id, "title", whatIf ? std::nullopt : std::optional<ItemStatus>(ItemStatus::Optimized), {}});
    r.Values = {value("2.6", 0, 1, whatIf ? std::nullopt : std::optional<DWORD>(1)),
                value("4.1", 1, 1, whatIf ? std::nullopt : std::optional<DWORD>(1))};
    return r;
  };
  struct Case {
    const char* what;
    ChangeResult result;
    const char* firstLine;
    int missed;  // "did not take" lines
  };
  std::vector<Case> cases;
  cases.push_back({"a plan", change("apply", true), "what-if: apply changes nothing;", 0});
  cases.push_back({"every value took", change("apply", false), "every change took", 0});
  {
    ChangeResult r = change("restore", false);
    r.Values[0].WriteError = ERROR_ACCESS_DENIED;
    r.Values[0].After = ValueState::Dword(0);
    r.Items[0].Status = ItemStatus::NeedsOptimizing;
    cases.push_back({"a refused write", r, "not every change took", 1});
  }
  {
    ChangeResult r = change("apply", false);
    r.Items[1].Status = ItemStatus::Drifted;
    r.Values[1].ReadError = ERROR_ACCESS_DENIED;
    cases.push_back({"a read back refused", r, "not every change took", 1});
  }
  {
    ChangeResult r = change("rollback", false);
    ValueOutcome timeout = TimeoutOutcome("1.6", 30, 3);  // 3 seconds planned, 30 read back
    timeout.ReadBack = true;
    timeout.After = SecondsState(30);
    r.Values.push_back(timeout);
    cases.push_back({"a timeout that did not take", r, "not every change took", 1});
  }
  {
    ChangeResult r = change("rollback", false);
    r.Keys.push_back({explorer, KeyOutcome::Failed, ERROR_ACCESS_DENIED, ""});
    cases.push_back({"a key that did not go", r, "not every change took", 0});
  }
  {
    ChangeResult r = change("apply", false);
    r.AllUsers = true;
    UserReach missing;
    missing.Hive = {"S-1-5-21-1-2-3-1001", "S-1-5-21-1-2-3-1001", "C:\\Users\\x\\NTUSER.DAT", HiveSource::Missing};
    missing.Code = ERROR_FILE_NOT_FOUND;
    r.Users.push_back(missing);
    cases.push_back({"a user not reached", r, "not every change took", 0});
  }
  {
    ChangeResult r = change("rollback", false);
    r.Values.pop_back();
    r.Values[0].Before = ValueState::Dword(1);
    cases.push_back({"nothing to change", r, "every change took", 0});
  }
  const knowledge::MachineWindows windows{true, knowledge::Family::W10On, false};
  for (const Case& c : cases) {
    const ChangeReport report = ReportOf(c.result, windows);
    const std::string text = ChangeText(report);
    const Json doc = ChangeJson(report, "1.0.0.0");
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(0u, first.find(c.firstLine)) << c.what << ":\n" << text;
    EXPECT_EQ(doc.at("whatIf").get<bool>(), first.rfind("what-if: ", 0) == 0) << c.what;
    EXPECT_EQ(doc.at("succeeded").is_null() ? "plan" : doc.at("succeeded").get<bool>() ? "took" : "not",
              first.rfind("what-if: ", 0) == 0 ? "plan" : first == "every change took" ? "took" : "not")
        << c.what << ": " << first << " / " << doc.dump();
    EXPECT_EQ(doc.at("changed").get<bool>(), c.result.ChangesAnything()) << c.what;

    int unmatched = 0, lines = 0;
    for (const Json& v : doc.at("values")) unmatched += v.at("matched") == false;
    if (!doc.at("bootTimeout").is_null()) unmatched += doc.at("bootTimeout").at("matched") == false;
    for (size_t at = text.find("did not take: "); at != std::string::npos; at = text.find("did not take: ", at + 1)) ++lines;
    EXPECT_EQ(c.missed, lines) << c.what << ":\n" << text;
    EXPECT_EQ(unmatched, lines) << c.what << ":\n" << text << doc.dump();

    std::string advised;  // the ids the text advises on, in its order
    for (const Json& item : doc.at("items")) {
      const std::string id = item.at("id");
      if (!item.at("state").is_null()) {
        const char* words = "";
        for (const StatusWords& w : kStatuses)
          if (item.at("state") == w.Name) words = w.Text;
        EXPECT_NE(std::string::npos, text.find("\n" + ItemRow(id, nullptr, words, "title") + "\n")) << c.what << " " << id;
      }
      if (item.at("advice") != "recommended")
        advised += id + " " + item.at("adviceReason").get<std::string>() + ";";
    }
    std::string listed;
    const size_t advice = text.find("Advice on this Windows");
    for (const Json& item : doc.at("items")) {
      const std::string id = item.at("id");
      const size_t at = advice == std::string::npos ? advice : text.find("\n" + id + " ", advice);
      if (at != std::string::npos)
        listed += id + " " + text.substr(text.find(": ", at) + 2, text.find('\n', at + 1) - text.find(": ", at) - 2) + ";";
    }
    EXPECT_EQ(advised, listed) << c.what << ":\n" << text;

    const bool waits = doc.contains("afterChange") && (doc.at("afterChange").at("restartNeeded") == true ||
                                                       doc.at("afterChange").at("logonNeeded") == true ||
                                                       !doc.at("afterChange").at("notKnown").empty());
    EXPECT_EQ(waits, text.find("Takes effect") != std::string::npos || text.find("Not known when") != std::string::npos)
        << c.what << ":\n" << text;
  }
}

// status and check: one report, two renderings. Each item's row holds the words of the JSON's
// state and advice; check's text lists exactly the items that do not comply, and says
// "compliant" exactly when its document does.
TEST(StatusReport, TextAndJsonSayTheSameOfEveryItem) {
  const std::vector<ToolItem>& all = ToolItems();
  const auto item = [&](size_t i, ItemStatus status, knowledge::Advice advice) {
    ItemReport r;
    r.Item = &all[i];
    r.Status = status;
    r.Advice = advice;
    return r;
  };
  const std::vector<ItemReport> items = {
      item(0, ItemStatus::NeedsOptimizing, knowledge::Advice::Recommended),
      item(1, ItemStatus::Optimized, knowledge::Advice::TradeOff),
      item(2, ItemStatus::Drifted, knowledge::Advice::NotRecommended),
      item(3, ItemStatus::NotChecked, knowledge::Advice::NoEffect),
      item(4, ItemStatus::NotActedOn, knowledge::Advice::NotKnown),
      item(5, ItemStatus::NotReached, knowledge::Advice::Recommended),
  };
  const auto row = [](const std::string& text, const std::string& id) {
    const size_t at = text.find("\n" + id + " ");
    return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  };
  const auto words = [](const Json& state) {
    for (const StatusWords& w : kStatuses)
      if (state == w.Name) return std::string(w.Text);
    return std::string("?");
  };

  StatusReport status;
  status.Windows = {true, knowledge::Family::W8And2012, false};
  status.Items = items;
  status.MultiOS = true;
  for (bool differs : {false, true}) {
    status.Os.MajorVersion = 6;
    status.Os.MinorVersion = 2;
    status.Truth = knowledge::TrueVersionInfo{differs ? 10u : 6u, differs ? 0u : 2u, 0, 1};
    const std::string text = StatusReportText(status);
    const Json doc = StatusJson(status, "1.0.0.0");
    EXPECT_EQ(doc.at("windows").at("differsFromRecord").get<bool>(), text.find("\nTrue version: ") != std::string::npos)
        << text;
    EXPECT_EQ(doc.at("multiOS").get<bool>(), text.find("\nmulti-OS: yes\n") != std::string::npos) << text;
    for (const Json& j : doc.at("items")) {
      const std::string line = row(text, j.at("id"));
      EXPECT_EQ(15u, line.find(words(j.at("state")))) << line;
      knowledge::Advice named = knowledge::Advice::NotKnown;
      for (const ItemReport& i : items)
        if (ItemId(*i.Item) == j.at("id")) named = i.Advice;
      EXPECT_EQ(j.at("advice"), knowledge::AdviceWord(named));
      EXPECT_EQ(45u, line.find(knowledge::AdviceText(named))) << line;
    }
  }

  for (size_t n = 1; n <= items.size(); ++n)
    for (bool usersReached : {true, false}) {
      CheckReport check;
      check.Items.assign(items.begin() + static_cast<long>(n) - 1, items.end());
      if (n == items.size()) check.Items = {items[1], items[3], items[4]};  // every one complies
      check.UsersReached = usersReached;
      const std::string text = CheckText(check);
      const Json doc = CheckJson(check, "1.0.0.0");
      const std::string line = "case " + std::to_string(n) + (usersReached ? "" : ", a user not reached");
      EXPECT_EQ(doc.at("compliant").get<bool>(), text.rfind("compliant: ", 0) == 0) << line << ":\n" << text;
      for (const Json& j : doc.at("items")) {
        const std::string listed = row("\n" + text, j.at("id"));
        const bool complies = j.at("state") != "needs-optimizing" && j.at("state") != "drifted" && j.at("state") != "not-reached";
        EXPECT_EQ(!complies, !listed.empty()) << line << ": " << j.dump() << "\n" << text;
        if (!listed.empty()) {
          EXPECT_EQ(15u, listed.find(words(j.at("state")))) << listed;
        }
        bool needing = false;
        for (const Json& id : doc.at("needsOptimizing")) needing |= id == j.at("id");
        EXPECT_EQ(j.at("state") == "needs-optimizing" || j.at("state") == "drifted", needing) << line << ": " << j.dump();
      }
    }
}

// A value of a change's result: the separate-desktop value of an item, before, planned and,
// where it was read back, after.
ValueOutcome DesktopValue(const char* item, DWORD before, DWORD planned, bool readBack, DWORD after) {
  ValueOutcome v;
  v.Item = item;
  v.Where = PlaceOf(HKCU, kExplorer, false, false);
  v.Name = "DesktopProcess";
  v.Before = ValueState::Dword(before);
  v.Planned = ValueState::Dword(planned);
  v.ReadBack = readBack;
  v.After = ValueState::Dword(after);
  return v;
}

// The boot-menu timeout of a change's result: 30 seconds planned to 5, read back as after.
ValueOutcome TimeoutTo5(int32_t after) {
  ValueOutcome boot = TimeoutOutcome("1.6", 30, 5);
  boot.ReadBack = true;
  boot.After = SecondsState(after);
  return boot;
}

// The first line of a change's result: nothing changed, every change took, or one did not.
TEST(ChangeOutcome, WhatTheReadBackFound) {
  auto value = [](DWORD before, DWORD planned, bool readBack, DWORD after) {
    return DesktopValue("2.6", before, planned, readBack, after);
  };
  KeyOutcome failedKey;
  failedKey.What = KeyOutcome::Failed;
  KeyOutcome removedKey;
  removedKey.What = KeyOutcome::Removed;
  UserReach missed;
  missed.Code = ERROR_ACCESS_DENIED;
  const struct {
    const char* what;
    std::vector<ValueOutcome> values;
    std::vector<KeyOutcome> keys;
    int32_t bootAfter;  // 0: no timeout in the result
    bool userMissed;
    ChangeOutcome outcome;
  } cases[] = {
      {"nothing to change", {value(1, 1, true, 1)}, {}, 0, false, ChangeOutcome::NothingChanged},
      {"a change that took", {value(0, 1, true, 1)}, {}, 0, false, ChangeOutcome::AllTook},
      {"a change that did not take", {value(0, 1, true, 0)}, {}, 0, false, ChangeOutcome::NotAllTook},
      {"a change not read back", {value(0, 1, false, 1)}, {}, 0, false, ChangeOutcome::NotAllTook},
      {"one of two did not take", {value(0, 1, true, 1), value(1, 1, true, 0)}, {}, 0, false, ChangeOutcome::NotAllTook},
      {"a key removed", {}, {removedKey}, 0, false, ChangeOutcome::AllTook},
      {"a key that could not go", {value(0, 1, true, 1)}, {failedKey}, 0, false, ChangeOutcome::NotAllTook},
      {"the timeout set", {}, {}, 5, false, ChangeOutcome::AllTook},
      {"the timeout not set", {}, {}, 30, false, ChangeOutcome::NotAllTook},
      {"a user not reached", {value(0, 1, true, 1)}, {}, 0, true, ChangeOutcome::NotAllTook},
  };
  for (const auto& c : cases) {
    ChangeResult r;
    r.Command = "apply";
    r.Values = c.values;
    r.Keys = c.keys;
    if (c.bootAfter) r.Values.push_back(TimeoutTo5(c.bootAfter));
    if (c.userMissed) r.Users.push_back(missed);
    EXPECT_EQ(static_cast<int>(c.outcome), static_cast<int>(OutcomeOf(r))) << c.what;
  }
}

// The items whose change took, which decide when the change takes effect: a value that
// changed and read back as planned, or the timeout set; never one that did not take.
TEST(ChangedItems, OnlyWhatChangedAndTook) {
  auto value = [](const char* item, DWORD before, DWORD planned, DWORD after) {
    return DesktopValue(item, before, planned, true, after);
  };
  const struct {
    const char* what;
    std::vector<ValueOutcome> values;
    int32_t bootAfter;  // 0: no timeout in the result
    bool whatIf;
    std::vector<std::string> changed;
  } cases[] = {
      {"a change that took", {value("2.6", 0, 1, 1)}, 0, false, {"2.6"}},
      {"a change that did not take", {value("2.6", 0, 1, 0)}, 0, false, {}},
      {"a value that needed nothing", {value("2.6", 1, 1, 1)}, 0, false, {}},
      {"one took, one did not", {value("1.4", 0, 1, 0), value("2.6", 0, 1, 1), value("2.6", 0, 1, 1)}, 0, false, {"2.6"}},
      {"the timeout set", {}, 5, false, {"1.6"}},
      {"the timeout not set", {}, 30, false, {}},
      {"a plan", {value("2.6", 0, 1, 1)}, 5, true, {}},
  };
  for (const auto& c : cases) {
    ChangeResult r;
    r.Command = "apply";
    r.WhatIf = c.whatIf;
    r.Values = c.values;
    if (c.bootAfter) r.Values.push_back(TimeoutTo5(c.bootAfter));
    EXPECT_EQ(c.changed, ChangedItems(r)) << c.what;
  }
}

// A rollback's keys as the document and the text name them: each outcome its own word, the
// reason only of a kept key, the system's message only of one that could not go.
TEST(ChangeJson, ARollbackNamesEachKeyWithItsOwnOutcome) {
  ChangeResult r;
  r.Command = "rollback";
  r.Source = L"C:\\b.reg";
  const struct {
    KeyOutcome::Kind kind;
    const char* outcome;
    const char* line;  // the text's line of the key; none for an absent key
  } cases[] = {
      {KeyOutcome::Removed, "removed", "removed HKEY_CURRENT_USER\\Software\\T0\n"},
      {KeyOutcome::Kept, "kept", "kept HKEY_CURRENT_USER\\Software\\T1: it holds values of its own\n"},
      {KeyOutcome::Absent, "absent", nullptr},
      {KeyOutcome::Failed, "failed", "cannot remove HKEY_CURRENT_USER\\Software\\T3: "},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    KeyOutcome k;
    k.Where = PlaceOf(HKCU, "Software\\T" + std::to_string(i), false, false);
    k.What = cases[i].kind;
    if (k.What == KeyOutcome::Kept) k.Why = "it holds values of its own";
    if (k.What == KeyOutcome::Failed) k.Error = ERROR_ACCESS_DENIED;
    r.Keys.push_back(k);
  }
  const ChangeReport report = ReportOf(r, knowledge::MachineWindows{});
  const Json keys = ChangeJson(report, "1.0.0.0").at("keys");
  const std::string text = ChangeText(report);
  ASSERT_EQ(r.Keys.size(), keys.size()) << keys;
  for (size_t i = 0; i < keys.size(); ++i) {
    const Json& key = keys[i];
    EXPECT_EQ(cases[i].outcome, key.value("outcome", "")) << "row " << i << ": " << key;
    EXPECT_EQ("Software\\T" + std::to_string(i), key.value("key", "")) << "row " << i;
    EXPECT_EQ(cases[i].kind == KeyOutcome::Kept, key.at("why").is_string()) << "row " << i << ": " << key;
    EXPECT_EQ(cases[i].kind == KeyOutcome::Failed, key.at("error").is_string()) << "row " << i << ": " << key;
    if (cases[i].line)
      EXPECT_NE(std::string::npos, text.find(cases[i].line)) << "row " << i << ":\n" << text;
    else
      EXPECT_EQ(std::string::npos, text.find("T" + std::to_string(i))) << "row " << i << ":\n" << text;
  }
  EXPECT_NE(std::string::npos, keys[3].at("error").get<std::string>().find("(error 5)")) << keys[3];
}

// A rollback of items names those the backup holds nothing of, in the text, planned or done,
// and in the document; they fail nothing.
TEST(ChangeJson, ARollbackNamesTheItemsItsBackupHoldsNothingOf) {
  ChangeResult r;
  r.Command = "rollback";
  r.Source = L"C:\\ProgramData\\TarnikS1\\originals.reg";
  r.Original = true;
  r.NotHeld = {"2.4", "1.6"};
  for (bool whatIf : {true, false}) {
    r.WhatIf = whatIf;
    const std::string text = ChangeText(ReportOf(r, {}));
    EXPECT_NE(std::string::npos, text.find("\n2.4: the record holds nothing of it\n1.6: the record holds nothing of it\n"))
        << text;
    EXPECT_EQ(Json::array({"2.4", "1.6"}), ChangeJson(ReportOf(r, {}), "1.0.0.0").at("notHeld"));
  }
  EXPECT_TRUE(r.Succeeded());
  r.Original = false;
  r.Source = L"C:\\run.reg";
  EXPECT_NE(std::string::npos, ChangeText(ReportOf(r, {})).find("2.4: the backup holds nothing of it\n"));
  r.NotHeld.clear();
  EXPECT_EQ(Json::array(), ChangeJson(ReportOf(r, {}), "1.0.0.0").at("notHeld"));
}

// ---- the command line's manners ----

// The catalogue's items of one category, or (0) all of them.
size_t ItemsOf(int32_t category) {
  size_t n = 0;
  for (const ToolItem& item : ToolItems()) n += category == 0 || item.Category == category;
  return n;
}

TEST(CommandLine, WordsInAnyCaseWindowsHelpAndNewCommands) {
  const struct {
    std::vector<std::string> words;
    Verb command;
    bool help;
    size_t items;
  } cases[] = {
      {{"STATUS", "--JSON"}, Verb::Status, false, 0},
      {{"Apply", "SYSTEM"}, Verb::Apply, false, ItemsOf(tarnik::ocSystem)},
      {{"restore", "Desktop", "ALL"}, Verb::Restore, false, ItemsOf(0)},
      {{"/?"}, Verb::Help, false, 0},
      {{"-h"}, Verb::Help, false, 0},
      {{"apply", "/?"}, Verb::Apply, true, 0},
      {{"--help", "Check"}, Verb::Check, true, 0},
      {{"check"}, Verb::Check, false, ItemsOf(0)},
      {{"check", "network", "1.1"}, Verb::Check, false, ItemsOf(tarnik::ocNetwork) + 1},
      {{"list"}, Verb::List, false, 0},
      {{"--Version"}, Verb::Version, false, 0},
      {{"rollback", "a.reg", "--what-if", "--json"}, Verb::Rollback, false, 0},
      {{"apply", "2.6", "--backup", "b.reg", "--Force"}, Verb::Apply, false, 1},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(cases[i].words, &o, &error)) << "case " << i << ": " << error;
    EXPECT_EQ(cases[i].command, o.Command) << "case " << i;
    EXPECT_EQ(cases[i].help, o.Help) << "case " << i;
    EXPECT_EQ(cases[i].items, o.Items.size()) << "case " << i;
  }
  Options o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"rollback", "a.reg", "--What-If", "--json"}, &o, &error));
  EXPECT_TRUE(o.WhatIf && o.Json);
  EXPECT_EQ("a.reg", o.RollbackFile);
  ASSERT_TRUE(ParseCommandLine({"apply", "2.6", "--backup", "b.reg", "--force"}, &o, &error));
  EXPECT_TRUE(o.Force);
  EXPECT_EQ("b.reg", o.BackupFile);
}

// rollback's words: FILE then ITEM..., or with --original (anywhere) ITEM... alone.
TEST(CommandLine, RollbackTakesItemsAfterItsFileOrWithOriginal) {
  std::vector<std::string> service;  // the service category's items, in the list's order
  for (const ToolItem& item : ToolItems())
    if (item.Category == tarnik::ocService) service.push_back(ItemId(item));
  const struct {
    std::vector<std::string> words;
    const char* file;
    bool original;
    std::vector<std::string> items;
  } accepted[] = {
      {{"rollback", "--original"}, "", true, {}},
      {{"rollback", "--original", "2.2"}, "", true, {"2.2"}},
      {{"rollback", "2.2", "1.6", "--Original", "--what-if"}, "", true, {"2.2", "1.6"}},
      {{"rollback", "--original", "SERVICE", "3.1"}, "", true, service},  // 3.1 once
      {{"rollback", "a.reg"}, "a.reg", false, {}},
      {{"rollback", "a.reg", "2.6", "--json"}, "a.reg", false, {"2.6"}},
      {{"rollback", "2.2", "2.6"}, "2.2", false, {"2.6"}},  // the first word is the file
  };
  for (const auto& c : accepted) {
    std::string line;
    for (const std::string& w : c.words) line += " " + w;
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.words, &o, &error)) << line << ": " << error;
    EXPECT_EQ(c.file, o.RollbackFile) << line;
    EXPECT_EQ(c.original, o.Original) << line;
    std::vector<std::string> ids;
    for (const ToolItem* item : o.Items) ids.push_back(ItemId(*item));
    EXPECT_EQ(c.items, ids) << line;
  }
  const struct {
    std::vector<std::string> words;
    const char* named;
  } refused[] = {
      {{"rollback", "--original", "9.9"}, "unknown item or category '9.9'"},
      {{"rollback", "--original", "a.reg"}, "a backup FILE and --original exclude each other"},
      {{"rollback", "a.reg", "b.reg"}, "unknown item or category 'b.reg'"},
      {{"rollback", "--", "-h", "2.2"}, "FILE: its value '-h' reads as an option"},
  };
  for (const auto& c : refused) {
    std::string line;
    for (const std::string& w : c.words) line += " " + w;
    Options o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.words, &o, &error)) << line;
    EXPECT_NE(std::string::npos, error.find(c.named)) << line << ": " << error;
    EXPECT_EQ(0u, error.find("qordex rollback: ")) << line << ": " << error;
  }
}

TEST(CommandLine, AnEmptyOrRepeatedOptionIsAUsageError) {
  const struct {
    std::vector<std::string> words;
    const char* named;
  } cases[] = {
      {{"apply", "2.6", "--backup", ""}, "--backup: may not be empty"},
      {{"rollback", ""}, "may not be empty"},
      {{"apply", "2.6", ""}, "unknown item or category ''"},
      {{"status", "--json", "--json"}, "--json given twice"},
      {{"status", "--values", "--VALUES"}, "--values given twice"},
      {{"apply", "2.6", "--backup", "a", "--backup", "b"}, "--backup given twice"},
      {{"apply", "2.6", "--force"}, "--force goes with --backup FILE"},
      {{"--version", "x"}, "'x'"},
      {{"--bogus"}, "unknown option '--bogus'"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(cases[i].words, &o, &error)) << "case " << i;
    EXPECT_NE(std::string::npos, error.find(cases[i].named)) << "case " << i << ": " << error;
    EXPECT_EQ(0u, error.find("qordex")) << "case " << i << ": " << error;
  }
}

// An option's value never swallows the next option, and a flag is on by being given: no
// "=value" turns it off. A file whose name starts with one dash is still a file.
TEST(CommandLine, AnOptionIsNoValueAndAFlagTakesNone) {
  const struct {
    std::vector<std::string> words;
    const char* named;
  } refused[] = {
      {{"apply", "--backup", "--what-if", "2.2"}, "--backup: its value '--what-if' reads as an option"},
      {{"apply", "2.2", "--backup=--what-if"}, "--backup: its value '--what-if'"},
      {{"restore", "2.2", "--BACKUP", "--no-backup"}, "--backup: its value '--no-backup'"},
      {{"apply", "2.2", "--backup", "--"}, "--backup: its value '--'"},
      {{"apply", "2.2", "--backup", "-h"}, "--backup: its value '-h'"},
      {{"apply", "2.2", "--backup", "/?"}, "--backup: its value '--help'"},
      {{"rollback", "--", "--original"}, "FILE: its value '--original'"},
      {{"apply", "2.2", "--what-if=false"}, "--what-if takes no value ('--what-if=false')"},
      {{"apply", "2.2", "--What-If=no"}, "--what-if takes no value ('--What-If=no')"},
      {{"apply", "2.2", "--what-if=0"}, "--what-if takes no value"},
      {{"apply", "2.2", "--what-if="}, "--what-if takes no value ('--what-if=')"},
      {{"apply", "2.2", "--what-if=true"}, "--what-if takes no value"},
      {{"status", "--json=1"}, "--json takes no value"},
      {{"check", "--all-users=no"}, "--all-users takes no value"},
      {{"apply", "2.2", "--backup", "b.reg", "--force=yes"}, "--force takes no value"},
      {{"apply", "2.2", "--no-backup=0"}, "--no-backup takes no value"},
      {{"status", "--values=1"}, "--values takes no value"},
      {{"rollback", "--original=yes"}, "--original takes no value"},
      {{"list", "--help=no"}, "--help takes no value"},
  };
  for (const auto& c : refused) {
    std::string line;
    for (const std::string& w : c.words) line += " " + w;
    Options o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.words, &o, &error)) << line;
    EXPECT_NE(std::string::npos, error.find(c.named)) << line << ": " << error;
    EXPECT_EQ(0u, error.find("qordex " + c.words[0] + ": ")) << line << ": " << error;
  }
  // A refused --json=... still asks for JSON: its failure is reported as a document.
  EXPECT_TRUE(IntentOf({"apply", "2.2", "--JSON=1"}).Json);

  const struct {
    std::vector<std::string> words;
    const char* file;  // --backup FILE or rollback FILE as read
  } accepted[] = {
      {{"apply", "2.2", "--backup", "-x.reg"}, "-x.reg"},
      {{"apply", "2.2", "--backup", ".\\--what-if"}, ".\\--what-if"},
      {{"apply", "2.2", "--backup=b=c.reg", "--what-if"}, "b=c.reg"},
      {{"rollback", "-", "--what-if"}, "-"},
  };
  for (const auto& c : accepted) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.words, &o, &error)) << c.file << ": " << error;
    EXPECT_EQ(c.file, o.Command == Verb::Rollback ? o.RollbackFile : o.BackupFile);
  }
}

// The help is made from the tables parsing reads: a command's usage names every option it
// parses, in the table's order, and its help explains each of them ("  --x ..." lines) and no
// option it does not take.
TEST(CommandLine, EveryCommandsUsageAndHelpNameTheOptionsItParses) {
  for (const Command& c : Commands()) {
    const std::string help = HelpText(c.Id);
    const std::string usage = "usage: qordex " + UsageOf(c) + "\n";
    if (c.Id == Verb::Help || c.Id == Verb::Version) {
      EXPECT_NE(std::string::npos, help.find("\n  " + UsageOf(c))) << c.Name << " in the overview";
      continue;
    }
    ASSERT_EQ(0u, help.find(usage)) << c.Name << ":\n" << help;
    size_t last = 0;
    for (const OptionRow& row : OptionRows()) {
      const std::string name = row.Name;
      size_t inUsage = std::string::npos;
      for (size_t at = usage.find(name); at != std::string::npos && inUsage == std::string::npos;
           at = usage.find(name, at + 1)) {
        const char before = usage[at - 1], after = usage[at + name.size()];
        if ((before == ' ' || before == '[') && (after == ' ' || after == ']' || after == '\n')) inUsage = at;
      }
      const bool explained = help.find("\n  " + name + " ") != std::string::npos;
      // The option parses exactly when the usage and the help name it.
      std::string line;
      Options o;
      std::vector<std::string> words = {c.Name};
      if (c.Takes & kNeedsItems) words.push_back("2.2");
      if (c.Takes & kTakesUser) words.push_back("S-1-5-21-1-2-3-1001");
      if ((c.Takes & kTakesRollback) && name != "--original") words.push_back("a.reg");
      words.push_back(name);
      if (row.Value) words.push_back(name == "--windows" ? "10-on" : "x.reg");
      if (name == "--force") words.insert(words.end(), {"--backup", "y.reg"});
      const bool parses = ParseCommandLine(words, &o, &line);
      EXPECT_EQ(parses, inUsage != std::string::npos) << c.Name << " " << name << " in " << usage << line;
      EXPECT_EQ(parses, explained) << c.Name << " " << name << ":\n" << help;
      if (inUsage == std::string::npos) continue;
      EXPECT_LT(last, inUsage) << c.Name << ": " << name << " out of the table's order in " << usage;
      last = inUsage;
    }
  }
}

// explain --windows: a family key as the knowledge table has it, "-server" after it for a
// server edition, in any case; nothing else, and only explain takes it.
TEST(CommandLine, ExplainTakesAWindowsFamilyAndRefusesAnyOther) {
  const struct {
    const char* word;
    bool known;
    knowledge::Family family;
    bool server;
  } cases[] = {
      {"2000-xp-2003", true, knowledge::Family::W2000XP2003, false},
      {"VISTA-7-2008", true, knowledge::Family::Vista7And2008, false},
      {"8-2012-Server", true, knowledge::Family::W8And2012, true},
      {"10-on-server", true, knowledge::Family::W10On, true},
      {"10-on", true, knowledge::Family::W10On, false},
      {"-server", false, {}, false},
      {"10-on-", false, {}, false},
      {"10-on-server-server", false, {}, false},
      {"10", false, {}, false},
      {"server", false, {}, false},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    const bool parsed = ParseCommandLine({"explain", "4.1", "--windows", c.word}, &o, &error);
    ASSERT_EQ(c.known, parsed) << c.word << ": " << error;
    if (!c.known) {
      EXPECT_NE(std::string::npos, error.find("qordex explain: --windows: unknown Windows family '" + std::string(c.word) +
                                              "' (families: 2000-xp-2003, vista-7-2008, 8-2012, 10-on;"))
          << error;
      continue;
    }
    ASSERT_TRUE(o.Windows && o.Windows->Known) << c.word;
    EXPECT_EQ(c.family, o.Windows->Of) << c.word;
    EXPECT_EQ(c.server, o.Windows->Server) << c.word;
  }
  Options o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"explain", "4.1"}, &o, &error)) << error;
  EXPECT_FALSE(o.Windows);
  EXPECT_FALSE(ParseCommandLine({"explain", "--windows"}, &o, &error));
  EXPECT_FALSE(ParseCommandLine({"explain", "--windows", "10-on", "--windows", "8-2012"}, &o, &error));
  EXPECT_NE(std::string::npos, error.find("--windows given twice")) << error;
  EXPECT_FALSE(ParseCommandLine({"status", "--windows", "10-on"}, &o, &error)) << "status reads this machine";
}

}  // namespace
