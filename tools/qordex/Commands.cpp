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

// Each user's status of a per-user item in an all-users run.
std::vector<UserStatus> UserStatuses(const Engine& engine, const Engine::ItemState& state) {
  std::vector<UserStatus> users;
  for (size_t u = 0; u < state.Users.size() && u < engine.Users().size(); ++u)
    users.push_back({engine.Users()[u].Hive.Sid, engine.Users()[u].Hive.Label, state.Users[u]});
  return users;
}

// An item's report of status or check, from its state on the engine.
ItemReport ItemReportOf(const Engine& engine, const ToolItem& item, const Engine::ItemState& state) {
  ItemReport report;
  report.Item = &item;
  report.Status = state.Status;
  report.ByUser = engine.AllUsers() && PerUser(item);
  report.Users = UserStatuses(engine, state);
  report.Drift = state.Drift;
  return report;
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

int RunStatus(const Options& options, Engine* engine) {
  StatusReport report;
  report.Os = engine->Os();
  report.MemoryMB = engine->MemoryMB();
  report.PageLockLimit = engine->PageLockLimit();
  knowledge::TrueVersionInfo truth;
  if (knowledge::TrueVersion(&truth)) report.Truth = truth;
  report.Windows = knowledge::ThisMachine();
  report.WithValues = options.Values;
  report.TwoViews = engine->TwoViews();
  report.AllUsers = engine->AllUsers();
  report.Users = engine->Users();
  report.Skipped = engine->SkippedProfiles();
  const std::vector<const ToolItem*> items = EveryItem();
  const Engine::Survey survey = engine->SurveyOf(items, Engine::kCheckThreads);
  report.BootTimeout = survey.BootTimeout;
  report.MultiOS = survey.MultiOS;
  for (size_t i = 0; i < items.size(); ++i) {
    ItemReport item = ItemReportOf(*engine, *items[i], survey.States[i]);
    item.Advice = knowledge::AdviceOf(ItemId(*items[i]), report.Windows);
    if (options.Values) item.Values = engine->ValuesOf(*items[i]);
    report.Items.push_back(item);
  }
  const int exit = NameMissedUsers(*engine, "status") ? kFailed : kDone;
  if (options.Json)
    PrintJson(StatusJson(report, OwnVersion()));
  else
    Print(StatusReportText(report));
  return exit;
}

// The compliance check: 0 when no selected item needs optimizing or has drifted, 1 when one
// does, 3 when a user's profile (all-users) was not reached.
int RunCheck(const Options& options, Engine* engine) {
  const std::vector<Engine::ItemState> states = engine->StatesOf(options.Items, Engine::kCheckThreads);
  CheckReport report;
  for (size_t i = 0; i < options.Items.size(); ++i) report.Items.push_back(ItemReportOf(*engine, *options.Items[i], states[i]));
  report.UsersReached = !NameMissedUsers(*engine, "check");
  report.TwoViews = engine->TwoViews();
  report.AllUsers = engine->AllUsers();
  report.Users = engine->Users();
  report.Skipped = engine->SkippedProfiles();
  if (options.Json)
    PrintJson(CheckJson(report, OwnVersion()));
  else
    Print(CheckText(report));
  if (!report.Reached()) return kCouldNotCheck;
  return report.Compliant() ? kDone : kNeedsOptimizing;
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
