#include "Commands.h"

#include <algorithm>

#include "Console.h"
#include "Engine.h"
#include "FileVersion.h"
#include "Knowledge.h"
#include "Library.h"
#include "Report.h"
#include "Text.h"

namespace qordex {
namespace {

void PrintJson(const Json& document) { Print(JsonText(document) + "\n"); }

// The one line on stderr of a value that did not take: the command's result was printed.
int Failed(const std::string& message) {
  PrintError("qordex: " + message);
  return kFailed;
}

std::string Or(const std::string& s, const char* none) { return s.empty() ? none : Utf8FromAnsi(s); }

std::string Words(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

std::vector<const ToolItem*> EveryItem() {
  std::vector<const ToolItem*> items;
  for (const ToolItem& item : ToolItems()) items.push_back(&item);
  return items;
}

// The values of a drifted item, one line each below its row: where, what it holds, what apply
// writes there.
std::string DriftLines(const std::vector<ValueView>& drift) {
  std::string text;
  for (const ValueView& v : drift)
    text += "      " + v.Path + (v.View.empty() ? "" : " (" + v.View + ")") + ": holds " + DescribeValue(v.Now) +
            ", apply writes " + DescribeValue(*v.AfterOptimize) + "\n";
  return text;
}

// Each user's status of a per-user item in an all-users run.
std::vector<UserStatus> UserStatuses(const Engine& engine, const Engine::ItemState& state) {
  std::vector<UserStatus> users;
  for (size_t u = 0; u < state.Users.size() && u < engine.Users().size(); ++u)
    users.push_back({engine.Users()[u].Hive.Sid, engine.Users()[u].Hive.Label, state.Users[u]});
  return users;
}

// An item's member of a status or check document; a per-user item of an all-users run adds
// each user's state, an item with drifted values (its own, or with all users a user's) those
// values: where, now and planned.
Json StateJson(const Engine& engine, const ToolItem& item, const Engine::ItemState& state) {
  Json j = ItemJson(item, state.Status);
  if (engine.AllUsers() && PerUser(item)) j["users"] = ItemUsersJson(UserStatuses(engine, state));
  if (state.Drift.empty()) return j;
  Json drifted = Json::array();
  for (const ValueView& v : state.Drift) {
    Json place = PlaceJson(v.What, engine.TwoViews());
    place["now"] = StateJson(v.Now);
    place["planned"] = StateJson(*v.AfterOptimize);
    drifted.push_back(place);
  }
  j["drifted"] = drifted;
  return j;
}

// The lines below an item's row: each user whose status is not the one given (all, when
// every is true), indented.
std::string UserLines(const Engine& engine, const Engine::ItemState& state, bool every) {
  std::string text;
  for (const UserStatus& u : UserStatuses(engine, state))
    if (every || u.Status != ItemStatus::Optimized)
      text += "      " + u.Label + ": " + (u.Status ? StatusText(*u.Status) : "not reached") + "\n";
  return text;
}

// Names each ProfileList entry an all-users run did not treat, on the error stream.
void NameSkipped(const std::vector<SkippedProfile>& skipped, const std::string& command) {
  for (const SkippedProfile& p : skipped)
    PrintError("qordex " + command + ": skipped ProfileList entry \"" + p.Name + "\": " + p.Why);
}

// Names every user of an all-users run that was not reached, on the error stream; true when
// one was not, or when there is no user at all to reach.
bool NameMissedUsers(const Engine& engine, const char* command) {
  if (!engine.AllUsers()) return false;
  NameSkipped(engine.SkippedProfiles(), command);
  bool missed = engine.Users().empty();
  if (missed) PrintError(std::string("qordex ") + command + ": no user profile to treat per-user items in");
  for (const UserReach& u : engine.Users())
    if (!u.Reached()) {
      PrintError(std::string("qordex ") + command + ": not reached: " + UserProblem(u));
      missed = true;
    }
  return missed;
}

// Prints the report; a change that did not take fails, with one line on the error stream.
int Report(const ChangeReport& report, bool json) {
  const ChangeResult& result = report.Result;
  if (json)
    PrintJson(ChangeJson(report, OwnVersion()));
  else
    Print(ChangeText(report));
  NameSkipped(result.Skipped, result.Command);
  for (const UserReach& u : result.Users)
    if (!u.Reached()) PrintError("qordex " + result.Command + ": not reached: " + UserProblem(u));
  if (result.MissedUsers()) return kFailed;
  if (report.Outcome != ChangeReport::NotAllTook) return kDone;
  // One line for the error stream: the first value that did not take and why.
  size_t missed = 0;
  std::string first;
  for (const ValueOutcome& v : result.Values)
    if (!v.Matched() && missed++ == 0) first = Missed(v, result.TwoViews);
  if (missed == 0) return Failed(result.Command + ": " + VerdictLine(report));
  return Failed(result.Command + ": " + first + (missed > 1 ? " (and " + Count(missed - 1, "more", "more") + ")" : ""));
}

}  // namespace

int ReportFailure(const char* command, bool json, const std::string& line, DWORD code, int exitCode,
                  const DoneBefore& done) {
  PrintError(line);
  if (json) {
    // The message without the tool's name ("qordex: ", "qordex apply: ") that starts the line.
    const size_t colon = line.rfind("qordex", 0) == 0 ? line.find(": ") : std::string::npos;
    PrintJson(FailureJson(command, OwnVersion(), colon == std::string::npos ? line : line.substr(colon + 2), code,
                          exitCode, done));
  }
  return exitCode;
}

int ExitCodeAfterOutput(Verb command, int code, const std::string& done) {
  if (!ReportLostOutput(VerbName(command), done)) return code;
  return code == kUsage ? code : CommandOf(command).FailedExit;
}

void AddRecommendedItems(Options* options) {
  if (!options->Recommended) return;
  const knowledge::MachineWindows windows = knowledge::ThisMachine();
  std::vector<const ToolItem*> items;
  for (const ToolItem& item : ToolItems())
    if (std::find(options->Items.begin(), options->Items.end(), &item) != options->Items.end() ||
        knowledge::AdviceOf(ItemId(item), windows) == knowledge::Advice::Recommended)
      items.push_back(&item);
  options->Items = items;
}

int RunHelp(const Options& options, Engine*) {
  Print(HelpText(options.Command));
  return kDone;
}

int RunVersion(const Options&, Engine*) {
  const std::string own = OwnVersion();
  const std::string library = tarnik::GetFixedFileVersion(LibraryPath());
  // A library the other commands refuse (another version, the other build) is refused here
  // too, by the same load; a missing one is only named.
  std::string why;
  Library dll;
  if (GetFileAttributesA(LibraryPath().c_str()) != INVALID_FILE_ATTRIBUTES && !dll.Load(LibraryPath(), own, &why)) {
    Print("qordex " + Or(own, "(no version resource)") + " (" + BuildName() + ")\n");
    return Failed(why);
  }
  Print("qordex " + Or(own, "(no version resource)") + " (" + BuildName() + ")\n" + "TarnikS1.dll " +
        (library.empty() ? (GetFileAttributesA(LibraryPath().c_str()) == INVALID_FILE_ATTRIBUTES
                                ? std::string("not found beside the tool")
                                : std::string("(no version resource)"))
                         : library) +
        "\n");
  return kDone;
}

int RunList(const Options& options, Engine*) {
  if (!options.Json) {
    Print(ItemList());
    return kDone;
  }
  Json doc = Document("list", OwnVersion());
  Json items = Json::array();
  for (const ToolItem& item : ToolItems()) {
    Json j = ItemJson(item, std::nullopt);
    j.erase("state");
    items.push_back(j);
  }
  doc["items"] = items;
  PrintJson(doc);
  return kDone;
}

// The Windows the advice is for: its family, and the true version where the library's OS
// record reads another (on Windows 10 and later a program without a compatibility manifest is
// told 6.2 build 9200).
Json WindowsJson(const tarnik::TZymOSInfo& os, const knowledge::MachineWindows& windows,
                 const knowledge::TrueVersionInfo& truth, bool read) {
  Json j;
  j["family"] = windows.Known ? Json(knowledge::FamilyKey(windows.Of)) : Json();
  j["server"] = windows.Server;
  j["trueVersion"] = read ? Json({{"major", truth.Major}, {"minor", truth.Minor}, {"build", truth.Build}}) : Json();
  j["differsFromRecord"] = read && (static_cast<long>(truth.Major) != os.MajorVersion ||
                                    static_cast<long>(truth.Minor) != os.MinorVersion ||
                                    static_cast<long>(truth.Build) != os.BuildNumber);
  return j;
}

int RunStatus(const Options& options, Engine* engine) {
  const tarnik::TZymOSInfo& os = engine->Os();
  knowledge::TrueVersionInfo truth;
  const bool truthRead = knowledge::TrueVersion(&truth);
  const knowledge::MachineWindows windows = knowledge::ThisMachine();
  const Json windowsJson = WindowsJson(os, windows, truth, truthRead);
  const std::vector<const ToolItem*> items = EveryItem();
  const Engine::Survey survey = engine->SurveyOf(items, Engine::kCheckThreads);
  const std::vector<Engine::ItemState>& states = survey.States;
  const int32_t bootTimeout = survey.BootTimeout;
  const bool multiOS = survey.MultiOS;
  const int exit = NameMissedUsers(*engine, "status") ? kFailed : kDone;
  if (options.Json) {
    Json doc = Document("status", OwnVersion());
    doc["os"] = OsJson(os, engine->MemoryMB(), engine->PageLockLimit(), bootTimeout);
    doc["windows"] = windowsJson;
    Json list = Json::array();
    for (size_t i = 0; i < items.size(); ++i) {
      Json j = StateJson(*engine, *items[i], states[i]);
      j["advice"] = knowledge::AdviceWord(knowledge::AdviceOf(ItemId(*items[i]), windows));
      if (options.Values) {
        Json values = Json::array();
        for (const ValueView& v : engine->ValuesOf(*items[i])) {
          Json place = PlaceJson(v.What, engine->TwoViews());
          place.update(StateJson(v.Now));
          values.push_back(place);
        }
        j["values"] = values;
        if (!items[i]->Def) j["bootTimeout"] = bootTimeout;
      }
      list.push_back(j);
    }
    doc["items"] = list;
    doc["multiOS"] = multiOS;
    doc["allUsers"] = engine->AllUsers();
    doc["users"] = engine->AllUsers() ? UsersJson(engine->Users()) : Json();
    if (engine->AllUsers()) doc["skippedProfiles"] = SkippedJson(engine->SkippedProfiles());
    PrintJson(doc);
    return exit;
  }
  std::string text;
  text += Format("OS: %s, version %ld.%ld build %ld%s%s, edition %s, WOW64 %s\n", Or(os.OSName, "(unnamed)").c_str(),
                 static_cast<long>(os.MajorVersion), static_cast<long>(os.MinorVersion),
                 static_cast<long>(os.BuildNumber), os.ServicePack.empty() ? "" : " ", os.ServicePack.c_str(),
                 Or(os.Edition, "-").c_str(), os.IsWow64 ? "yes" : "no");
  if (windowsJson.at("differsFromRecord").get<bool>())
    text += Format("True version: %u.%u build %u (the version query above answers as to a program without a "
                   "compatibility manifest)\n",
                   truth.Major, truth.Minor, truth.Build);
  text += std::string("Advice for: ") +
          (windows.Known ? std::string(knowledge::FamilyName(windows.Of)) + (windows.Server ? ", a server edition" : "")
                         : std::string("no Windows the table gives verdicts for")) +
          " (qordex explain ITEM says why)\n";
  text += "Program Files: " + Or(os.ProgramFilesDir, "-") + "\n";
  text += "Components: common controls " + Or(os.ComCtlVersion, "-") + ", browser " + Or(os.IEVersion, "-") +
          ", mail client " + Or(os.OEVersion, "-") + ", media player " + Or(os.WMPVersion, "-") + ", DirectX " +
          Or(os.DirectXVersion, "-") + "\n";
  text += Format("Memory: %ld MB, page-lock limit %ld bytes\n", static_cast<long>(engine->MemoryMB()),
                 static_cast<long>(engine->PageLockLimit()));
  text += Format("Boot-menu timeout: %ld seconds\n\n", static_cast<long>(bootTimeout));
  text += ItemRow("item", "category", "state", Format("%-21s %s", "advice here", "title")) + "\n";
  for (size_t i = 0; i < items.size(); ++i) {
    const ToolItem& item = *items[i];
    text += ItemRow(ItemId(item), CategoryName(item.Category), StatusText(states[i].Status),
                    Format("%-21s %s", knowledge::AdviceText(knowledge::AdviceOf(ItemId(item), windows)), item.Title)) +
            "\n";
    if (!options.Values) text += DriftLines(states[i].Drift);
    text += UserLines(*engine, states[i], true);
    if (!options.Values) continue;
    if (!item.Def) text += Format("      boot-menu timeout: %ld seconds\n", static_cast<long>(bootTimeout));
    for (const ValueView& v : engine->ValuesOf(item))
      text += "      " + v.Path + (v.View.empty() ? "" : " (" + v.View + ")") + ": " + DescribeValue(v.Now) + "\n";
  }
  text += std::string("\nmulti-OS: ") + (multiOS ? "yes" : "no") + "\n";
  Print(text);
  return exit;
}

// The compliance check: 0 when no selected item needs optimizing or has drifted, 1 when one
// does, 3 when a user's profile (all-users) was not reached.
int RunCheck(const Options& options, Engine* engine) {
  const std::vector<Engine::ItemState> states = engine->StatesOf(options.Items, Engine::kCheckThreads);
  Json doc = Document("check", OwnVersion());
  Json items = Json::array(), needing = Json::array();
  std::string text;
  bool compliant = true, reached = !NameMissedUsers(*engine, "check");
  for (size_t i = 0; i < options.Items.size(); ++i) {
    const ToolItem& item = *options.Items[i];
    items.push_back(StateJson(*engine, item, states[i]));
    if (Complies(states[i].Status)) continue;
    compliant = false;
    reached &= states[i].Status != ItemStatus::NotReached;
    if (states[i].Status != ItemStatus::NotReached) needing.push_back(ItemId(item));
    text += ItemRow(ItemId(item), CategoryName(item.Category), StatusText(states[i].Status), item.Title) + "\n";
    text += DriftLines(states[i].Drift);
    text += UserLines(*engine, states[i], false);
  }
  compliant &= reached;
  if (options.Json) {
    doc["compliant"] = compliant;
    doc["needsOptimizing"] = needing;
    doc["items"] = items;
    doc["allUsers"] = engine->AllUsers();
    doc["users"] = engine->AllUsers() ? UsersJson(engine->Users()) : Json();
    if (engine->AllUsers()) doc["skippedProfiles"] = SkippedJson(engine->SkippedProfiles());
    PrintJson(doc);
  } else {
    Print(compliant ? "compliant: no item of " + Count(options.Items.size(), "checked", "checked") +
                          " needs optimizing\n"
                    : text);
  }
  if (!reached) return kCouldNotCheck;
  return compliant ? kDone : kNeedsOptimizing;
}

int RunChange(const Options& options, Engine* engine) {
  ChangeRequest request;
  switch (options.Command) {
    case Verb::Apply: request.What = ChangeRequest::Optimize; break;
    case Verb::Restore: request.What = ChangeRequest::Restore; break;
    default: request.What = options.Original ? ChangeRequest::RollbackOriginal : ChangeRequest::RollbackFile;
  }
  request.Items = options.Items;
  request.File = Wide(options.RollbackFile);
  request.BackupFile = Wide(options.BackupFile);
  request.Force = options.Force;
  request.NoBackup = options.NoBackup;
  request.Note = Wide("qordex " + Words(options.Words));
  if (options.Recommended && options.Items.empty() && options.Command != Verb::Rollback) {
    Print("no item is recommended on this Windows (qordex status shows the advice): nothing to do\n");
    return ExitCodeAfterOutput(options.Command, kDone);
  }
  ChangeResult result;
  Failure error;
  if (!(options.WhatIf ? engine->Plan(request, &result, &error) : engine->Change(request, &result, &error)))
    return ReportFailure(VerbName(options.Command), options.Json, "qordex: " + error.Text(), error.Code, kFailed,
                         {error.NothingWritten, result.BackupFile});
  const ChangeReport report = ReportOf(result, knowledge::ThisMachine());
  const int code = Report(report, options.Json);
  // The change stands even where its report was lost: the error line says so.
  std::string done;
  if (report.Outcome != ChangeReport::Planned && report.Changed)
    done = report.Outcome == ChangeReport::AllTook ? "; the change was made, every value read back as planned"
                                                   : "; the change was made, but not every value took";
  if (!result.BackupFile.empty()) done += "; backup: " + Utf8(result.BackupFile);
  return ExitCodeAfterOutput(options.Command, code, done);
}

int RunForget(const Options& options, Engine* engine) {
  ForgetResult result;
  Failure error;
  if (!engine->Forget(options.User, options.WhatIf, &result, &error))
    return ReportFailure(VerbName(options.Command), options.Json, "qordex: " + error.Text(), error.Code, kFailed,
                         {error.NothingWritten, L""});
  const std::string entries = Count(result.Values, "value", "values") + " and " +
                              Count(result.Keys, "absent key", "absent keys");
  if (options.Json) {
    Json doc = Document("forget", OwnVersion());
    doc["user"] = result.User;
    doc["whatIf"] = result.WhatIf;
    doc["values"] = result.Values;
    doc["keys"] = result.Keys;
    doc["backup"] = result.BackupFile.empty() ? Json() : Json(Utf8(result.BackupFile));
    PrintJson(doc);
  } else if (result.WhatIf) {
    Print("what-if: forget changes nothing; " + entries + " of " + result.User + " would leave the record\n");
  } else {
    Print("backup: " + Utf8(result.BackupFile) + "\n" + entries + " of " + result.User + " taken out of the record\n");
  }
  return ExitCodeAfterOutput(options.Command, kDone,
                             result.BackupFile.empty() ? "" : "; the record was changed; backup: " + Utf8(result.BackupFile));
}

int RunMultiOS(const Options& options, Engine* engine) {
  const bool multiOS = engine->MultiOS();
  if (!options.Json) {
    Print(multiOS ? "yes\n" : "no\n");
    return kDone;
  }
  Json doc = Document("multios", OwnVersion());
  doc["multiOS"] = multiOS;
  PrintJson(doc);
  return kDone;
}

int RunExplain(const Options& options, Engine*) {
  const knowledge::MachineWindows windows = options.Windows ? *options.Windows : knowledge::ThisMachine();
  if (!options.Json) {
    std::string text;
    for (const ToolItem* item : options.Items)
      text += (text.empty() ? "" : "\n") + knowledge::ExplainText(ItemId(*item), windows);
    Print(text);
    return kDone;
  }
  Json doc = Document("explain", OwnVersion());
  Json items = Json::array();
  for (const ToolItem* item : options.Items) items.push_back(knowledge::ExplainJson(ItemId(*item), windows));
  doc["items"] = items;
  PrintJson(doc);
  return kDone;
}

}  // namespace qordex
