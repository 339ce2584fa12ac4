#include "Report.h"

#include <cstdio>
#include <cstring>

#include "Text.h"

namespace qordex {
namespace {

Json TextOrNull(const std::string& ansi) { return ansi.empty() ? Json() : Json(Utf8FromAnsi(ansi)); }

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

void Add(std::string* text, const std::string& line) { *text += line + "\n"; }

void NotHeldLines(const ChangeResult& r, std::string* text) {
  for (const std::string& id : r.NotHeld)
    Add(text, id + ": the " + (r.Original ? "record" : "backup") + " holds nothing of it");
}

void LeftAloneLines(const ChangeResult& r, std::string* text) {
  for (const std::string& left : r.LeftAlone)
    Add(text, "left alone: " + left + ": named under HKEY_CURRENT_USER by an earlier release, whose account it did "
                                      "not record");
}

// The plan value by value, without the verdict line.
std::string WhatIfText(const ChangeResult& r) {
  std::string text;
  for (const ItemOutcome& item : r.Items) {
    Add(&text, item.Id + " " + item.Title);
    bool any = false;
    for (const ValueOutcome& v : r.Values) {
      if (v.Item != item.Id) continue;
      Add(&text, "      " + SettingText(v.What(), r.TwoViews) + ": " + DescribeSetting(v.What(), v.Before) + " -> " +
                     (v.Written ? DescribeSetting(v.What(), v.Planned) : "unchanged"));
      any = true;
    }
    if (!any) Add(&text, "      nothing: this Windows does not act on the item");
  }
  NotHeldLines(r, &text);
  for (const UserReach& u : r.Users)
    if (!u.Reached()) Add(&text, "not reached: " + UserProblem(u));
  LeftAloneLines(r, &text);
  return text;
}

// What was done, without the verdict line: the backup, each item's state or what was put back,
// and each value that did not take.
std::string DoneText(const ChangeResult& r) {
  std::string text;
  if (!r.BackupFile.empty()) Add(&text, "backup: " + Utf8(r.BackupFile));
  if (r.Command == "rollback") {
    // Only registry values that changed count as put back, as "changed" in the JSON document
    // says; the boot-menu timeout is named with what it was set to, as read back.
    size_t changed = 0;
    for (const ValueOutcome& v : r.Values) changed += v.Kind == SettingKind::RegistryValue && v.Changes() && v.Matched();
    if (changed > 0 || r.ChangesAnything())
      Add(&text, "put back " + Plural(changed, "value"));
    else
      Add(&text, "nothing to put back: every value already holds its state of " + Utf8(r.Source));
    for (const KeyOutcome& k : r.Keys) {
      const std::string path = EditorPath(k.Where, r.TwoViews);
      if (k.What == KeyOutcome::Removed) Add(&text, "removed " + path);
      if (k.What == KeyOutcome::Kept) Add(&text, "kept " + path + ": " + k.Why);
      if (k.What == KeyOutcome::Failed) Add(&text, "cannot remove " + path + ": " + SystemMessage(static_cast<DWORD>(k.Error)));
    }
    for (const ValueOutcome& v : r.Values)
      if (v.Kind != SettingKind::RegistryValue && v.Changes() && v.Matched())
        Add(&text, SettingText(v.What(), r.TwoViews) + " set to " + DescribeSetting(v.What(), v.After));
    NotHeldLines(r, &text);
  } else {
    for (const ItemOutcome& item : r.Items) {
      Add(&text, ItemRow(item.Id, nullptr, item.Status ? StatusText(*item.Status) : "", item.Title));
      for (const UserStatus& u : item.Users)
        Add(&text, "      " + u.Label + ": " + (u.Status ? StatusText(*u.Status) : "not reached"));
    }
  }
  for (const UserReach& u : r.Users)
    if (!u.Reached()) Add(&text, "not reached: " + UserProblem(u));
  for (const ValueOutcome& v : r.Values)
    if (!v.Matched()) Add(&text, Missed(v, r.TwoViews));
  LeftAloneLines(r, &text);
  return text;
}

}  // namespace

const char* BuildName() { return sizeof(void*) == 8 ? "x64" : "x86"; }

Json Document(const char* command, const std::string& toolVersion) {
  Json doc;
  doc["schema"] = kSchema;
  doc["command"] = command ? Json(command) : Json();
  doc["tool"] = {{"version", toolVersion.empty() ? Json() : Json(toolVersion)}, {"build", BuildName()}};
  return doc;
}

Json OsJson(const tarnik::TZymOSInfo& os, int32_t memoryMB, int32_t pageLockLimit, int32_t bootTimeout) {
  Json j;
  j["name"] = TextOrNull(os.OSName);
  j["edition"] = TextOrNull(os.Edition);
  j["major"] = os.MajorVersion;
  j["minor"] = os.MinorVersion;
  j["build"] = os.BuildNumber;
  j["servicePack"] = TextOrNull(os.ServicePack);
  j["wow64"] = os.IsWow64;
  j["programFiles"] = TextOrNull(os.ProgramFilesDir);
  j["components"] = {{"commonControls", TextOrNull(os.ComCtlVersion)},
                     {"browser", TextOrNull(os.IEVersion)},
                     {"mailClient", TextOrNull(os.OEVersion)},
                     {"mediaPlayer", TextOrNull(os.WMPVersion)},
                     {"directX", TextOrNull(os.DirectXVersion)}};
  j["memoryMB"] = memoryMB;
  j["pageLockLimit"] = pageLockLimit;
  j["bootTimeout"] = bootTimeout;
  return j;
}

Json ItemJson(const ToolItem& item, std::optional<ItemStatus> status) {
  return {{"id", ItemId(item)},
          {"category", CategoryName(item.Category)},
          {"categoryNumber", item.Category},
          {"item", item.Item},
          {"title", item.Title},
          {"state", status ? Json(StatusName(*status)) : Json()}};
}

Json PlaceJson(const Target& t, bool twoViews) {
  const std::string view = ViewLabel(t.Where, twoViews);
  return {{"root", RootName(t.Where.Root)},
          {"key", Utf8FromAnsi(t.Where.Key)},
          {"name", Utf8FromAnsi(t.Name)},
          {"view", view.empty() ? Json() : Json(view.substr(0, view.find(' ')))},
          {"path", Utf8FromAnsi(EditorPath(t.Where, twoViews))}};
}

Json StateJson(const ValueState& state) {
  if (!state.Exists) return {{"exists", false}, {"type", nullptr}, {"data", nullptr}};
  Json data;
  std::wstring text;
  if (state.Type == REG_DWORD && state.Data.size() == 4) {
    DWORD v = 0;
    std::memcpy(&v, state.Data.data(), 4);
    data = v;
  } else if (RegText(state.Type, state.Data, &text)) {
    data = Utf8(text);
  } else {
    std::string hex;
    for (unsigned char c : state.Data) {
      char b[4];
      std::snprintf(b, sizeof b, "%s%02x", hex.empty() ? "" : " ", c);
      hex += b;
    }
    data = hex;
  }
  return {{"exists", true}, {"type", TypeName(state.Type)}, {"data", data}};
}

Json UsersJson(const std::vector<UserReach>& users) {
  static const char* const kSources[] = {"loaded", "file", "missing"};
  Json list = Json::array();
  for (const UserReach& u : users)
    list.push_back({{"user", Utf8FromAnsi(u.Hive.Sid)},
                    {"label", Utf8FromAnsi(u.Hive.Label)},
                    {"source", kSources[static_cast<int>(u.Hive.Source)]},
                    {"hiveFile", u.Hive.HiveFile.empty() ? Json() : Json(u.Hive.HiveFile)},
                    {"reached", u.Reached()},
                    {"error", u.Reached() ? Json() : Json(UserProblem(u))}});
  return list;
}

Json SkippedJson(const std::vector<SkippedProfile>& skipped) {
  Json list = Json::array();
  for (const SkippedProfile& p : skipped) list.push_back({{"name", p.Name}, {"why", p.Why}});
  return list;
}

Json ItemUsersJson(const std::vector<UserStatus>& users) {
  Json list = Json::array();
  for (const UserStatus& u : users)
    list.push_back({{"user", Utf8FromAnsi(u.User)},
                    {"label", Utf8FromAnsi(u.Label)},
                    {"state", u.Status ? Json(StatusName(*u.Status)) : Json()}});
  return list;
}

ChangeReport ReportOf(const ChangeResult& result, const knowledge::MachineWindows& windows) {
  ChangeReport report;
  report.Result = result;
  // The verdict is the engine's, as the window shows it; "nothing changed" reads as "every change took".
  report.Outcome = result.WhatIf ? ChangeReport::Planned
                   : OutcomeOf(result) == ChangeOutcome::NotAllTook ? ChangeReport::NotAllTook
                                                                    : ChangeReport::AllTook;
  report.Changed = result.ChangesAnything();
  // apply and restore (and their plans) mark each item that is not recommended on this Windows.
  if (result.Command == "apply" || result.Command == "restore")
    for (const ItemOutcome& item : result.Items) {
      const knowledge::Advice a = knowledge::AdviceOf(item.Id, windows);
      report.Advice.push_back({a, a == knowledge::Advice::Recommended ? "" : knowledge::AdviceReason(item.Id, windows)});
    }
  if (!result.WhatIf) report.After = knowledge::WhatChangeNeeds(ChangedItems(result));
  return report;
}

std::string VerdictLine(const ChangeReport& report) {
  switch (report.Outcome) {
    case ChangeReport::Planned:
      return "what-if: " + report.Result.Command + " changes nothing; per value, the current state -> the state it leaves";
    case ChangeReport::AllTook: return "every change took";
    case ChangeReport::NotAllTook: break;
  }
  return "not every change took";
}

std::string ChangeText(const ChangeReport& report) {
  const ChangeResult& r = report.Result;
  std::string text = VerdictLine(report) + "\n" + (report.Outcome == ChangeReport::Planned ? WhatIfText(r) : DoneText(r));
  const std::string when = report.After ? knowledge::AfterChangeText(*report.After) : "";
  if (!when.empty()) text += when + "\n";
  std::string advice;
  for (size_t i = 0; i < report.Advice.size() && i < r.Items.size(); ++i)
    if (report.Advice[i].Word != knowledge::Advice::Recommended)
      advice += r.Items[i].Id + " " + knowledge::AdviceText(report.Advice[i].Word) + ": " + report.Advice[i].Reason + "\n";
  if (!advice.empty())
    text += "Advice on this Windows, for the items it does not recommend (qordex explain ITEM says why):\n" + advice;
  return text;
}

Json ChangeJson(const ChangeReport& report, const std::string& toolVersion) {
  const ChangeResult& r = report.Result;
  Json doc = Document(r.Command.c_str(), toolVersion);
  doc["whatIf"] = report.Outcome == ChangeReport::Planned;
  doc["changed"] = report.Changed;
  doc["succeeded"] = report.Outcome == ChangeReport::Planned ? Json() : Json(report.Outcome == ChangeReport::AllTook);
  doc["source"] = r.Source.empty() ? Json() : Json(Utf8(r.Source));
  doc["backup"] = r.BackupFile.empty() ? Json() : Json(Utf8(r.BackupFile));
  doc["recordChanged"] = r.RecordChanged;
  Json items = Json::array();
  for (size_t i = 0; i < r.Items.size(); ++i) {
    const ItemOutcome& outcome = r.Items[i];
    for (const ToolItem& item : ToolItems()) {
      if (ItemId(item) != outcome.Id) continue;
      // The status after the change, where it was asked: a plan and a rollback have none.
      Json j = ItemJson(item, outcome.Status);
      // Each user's status after an all-users apply or restore.
      if (r.AllUsers && PerUser(item) && outcome.Status) j["users"] = ItemUsersJson(outcome.Users);
      if (i < report.Advice.size()) {
        j["advice"] = knowledge::AdviceWord(report.Advice[i].Word);
        j["adviceReason"] = report.Advice[i].Reason.empty() ? Json() : Json(report.Advice[i].Reason);
      }
      items.push_back(j);
    }
  }
  doc["items"] = items;
  // The document names registry values in "values" and the boot-menu timeout apart, in seconds.
  Json values = Json::array(), timeout;
  for (const ValueOutcome& v : r.Values) {
    Json j;
    if (v.Kind == SettingKind::BootTimeout) {
      timeout = {{"item", v.Item},
                 {"before", SecondsOf(v.Before)},
                 {"planned", v.Written ? Json(SecondsOf(v.Planned)) : Json()},
                 {"after", v.ReadBack ? Json(SecondsOf(v.After)) : Json()},
                 {"matched", r.WhatIf ? Json() : Json(v.Matched())}};
      continue;
    }
    j["item"] = v.Item.empty() ? Json() : Json(v.Item);
    j.update(PlaceJson({v.Where, v.Name}, r.TwoViews));
    std::string user;
    Place currentUser;
    j["user"] = SplitUserPlace(v.Where, &user, &currentUser) ? Json(Utf8FromAnsi(user)) : Json();
    j["before"] = StateJson(v.Before);
    j["planned"] = StateJson(v.Planned);
    j["after"] = v.ReadBack && v.ReadError == ERROR_SUCCESS ? StateJson(v.After) : Json();
    j["matched"] = report.Outcome == ChangeReport::Planned ? Json() : Json(v.Matched());
    // The tool's own write that failed, else a read back that failed.
    const LONG code = v.WriteError != ERROR_SUCCESS ? v.WriteError : v.ReadError;
    j["error"] = code == ERROR_SUCCESS ? Json() : Json(SystemMessage(static_cast<DWORD>(code)));
    values.push_back(j);
  }
  doc["values"] = values;
  Json keys = Json::array();
  for (const KeyOutcome& k : r.Keys) {
    static const char* const kNames[] = {"removed", "kept", "absent", "failed"};
    keys.push_back({{"root", RootName(k.Where.Root)},
                    {"key", Utf8FromAnsi(k.Where.Key)},
                    {"path", Utf8FromAnsi(EditorPath(k.Where, r.TwoViews))},
                    {"outcome", kNames[k.What]},
                    {"why", k.What == KeyOutcome::Kept ? Json(Utf8FromAnsi(k.Why)) : Json()},
                    {"error", k.What == KeyOutcome::Failed ? Json(SystemMessage(static_cast<DWORD>(k.Error))) : Json()}});
  }
  doc["keys"] = keys;
  doc["allUsers"] = r.AllUsers;
  doc["users"] = r.AllUsers || !r.Users.empty() ? UsersJson(r.Users) : Json();
  doc["leftAlone"] = r.LeftAlone;
  if (r.Command == "rollback") doc["notHeld"] = r.NotHeld;
  if (r.AllUsers) doc["skippedProfiles"] = SkippedJson(r.Skipped);
  doc["bootTimeout"] = timeout;
  if (report.After) doc["afterChange"] = knowledge::AfterChangeJson(*report.After);
  return doc;
}

namespace {

std::string Or(const std::string& s, const char* none) { return s.empty() ? none : Utf8FromAnsi(s); }

// The values of a drifted item, one line each below its row: where, what it holds, what apply
// writes there.
std::string DriftLines(const std::vector<ValueView>& drift) {
  std::string text;
  for (const ValueView& v : drift)
    text += "      " + v.Path + (v.View.empty() ? "" : " (" + v.View + ")") + ": holds " + DescribeSetting(v.What, v.Now) +
            ", apply writes " + DescribeSetting(v.What, *v.AfterOptimize) + "\n";
  return text;
}

// The lines below an item's row: each user whose status is not optimized (all, when every is
// true), indented.
std::string UserLines(const ItemReport& item, bool every) {
  std::string text;
  for (const UserStatus& u : item.Users)
    if (every || u.Status != ItemStatus::Optimized)
      text += "      " + u.Label + ": " + (u.Status ? StatusText(*u.Status) : "not reached") + "\n";
  return text;
}

// An item's member of a status or check document; a per-user item of an all-users run adds
// each user's state, an item with drifted values (its own, or with all users a user's) those
// values: where, now and planned.
Json ItemStateJson(const ItemReport& item, bool twoViews) {
  Json j = ItemJson(*item.Item, item.Status);
  if (item.ByUser) j["users"] = ItemUsersJson(item.Users);
  if (item.Drift.empty()) return j;
  Json drifted = Json::array();
  for (const ValueView& v : item.Drift) {
    Json place = PlaceJson(v.What, twoViews);
    place["now"] = StateJson(v.Now);
    place["planned"] = StateJson(*v.AfterOptimize);
    drifted.push_back(place);
  }
  j["drifted"] = drifted;
  return j;
}

}  // namespace

bool StatusReport::DiffersFromRecord() const {
  return Truth && (static_cast<long>(Truth->Major) != Os.MajorVersion || static_cast<long>(Truth->Minor) != Os.MinorVersion ||
                   static_cast<long>(Truth->Build) != Os.BuildNumber);
}

Json StatusJson(const StatusReport& r, const std::string& toolVersion) {
  Json doc = Document("status", toolVersion);
  doc["os"] = OsJson(r.Os, r.MemoryMB, r.PageLockLimit, r.BootTimeout);
  // The Windows the advice is for: its family, and the true version where the library's OS
  // record reads another (on Windows 10 and later a program without a compatibility manifest
  // is told 6.2 build 9200).
  Json windows;
  windows["family"] = r.Windows.Known ? Json(knowledge::FamilyKey(r.Windows.Of)) : Json();
  windows["server"] = r.Windows.Server;
  windows["trueVersion"] =
      r.Truth ? Json({{"major", r.Truth->Major}, {"minor", r.Truth->Minor}, {"build", r.Truth->Build}}) : Json();
  windows["differsFromRecord"] = r.DiffersFromRecord();
  doc["windows"] = windows;
  Json list = Json::array();
  for (const ItemReport& item : r.Items) {
    Json j = ItemStateJson(item, r.TwoViews);
    j["advice"] = knowledge::AdviceWord(item.Advice);
    if (r.WithValues) {
      // Registry values in "values"; the boot-menu timeout apart, in seconds.
      Json values = Json::array(), timeout;
      for (const ValueView& v : item.Values) {
        if (v.What.Kind == SettingKind::BootTimeout) {
          timeout = SecondsOf(v.Now);
          continue;
        }
        Json place = PlaceJson(v.What, r.TwoViews);
        place.update(StateJson(v.Now));
        values.push_back(place);
      }
      j["values"] = values;
      if (!timeout.is_null()) j["bootTimeout"] = timeout;
    }
    list.push_back(j);
  }
  doc["items"] = list;
  doc["multiOS"] = r.MultiOS;
  doc["allUsers"] = r.AllUsers;
  doc["users"] = r.AllUsers ? UsersJson(r.Users) : Json();
  if (r.AllUsers) doc["skippedProfiles"] = SkippedJson(r.Skipped);
  return doc;
}

std::string StatusReportText(const StatusReport& r) {
  const tarnik::TZymOSInfo& os = r.Os;
  std::string text;
  text += Format("OS: %s, version %ld.%ld build %ld%s%s, edition %s, WOW64 %s\n", Or(os.OSName, "(unnamed)").c_str(),
                 static_cast<long>(os.MajorVersion), static_cast<long>(os.MinorVersion),
                 static_cast<long>(os.BuildNumber), os.ServicePack.empty() ? "" : " ", os.ServicePack.c_str(),
                 Or(os.Edition, "-").c_str(), os.IsWow64 ? "yes" : "no");
  if (r.DiffersFromRecord())
    text += Format("True version: %u.%u build %u (the version query above answers as to a program without a "
                   "compatibility manifest)\n",
                   r.Truth->Major, r.Truth->Minor, r.Truth->Build);
  text += std::string("Advice for: ") +
          (r.Windows.Known
               ? std::string(knowledge::FamilyName(r.Windows.Of)) + (r.Windows.Server ? ", a server edition" : "")
               : std::string("no Windows the table gives verdicts for")) +
          " (qordex explain ITEM says why)\n";
  text += "Program Files: " + Or(os.ProgramFilesDir, "-") + "\n";
  text += "Components: common controls " + Or(os.ComCtlVersion, "-") + ", browser " + Or(os.IEVersion, "-") +
          ", mail client " + Or(os.OEVersion, "-") + ", media player " + Or(os.WMPVersion, "-") + ", DirectX " +
          Or(os.DirectXVersion, "-") + "\n";
  text += Format("Memory: %ld MB, page-lock limit %ld bytes\n", static_cast<long>(r.MemoryMB),
                 static_cast<long>(r.PageLockLimit));
  text += Format("Boot-menu timeout: %ld seconds\n\n", static_cast<long>(r.BootTimeout));
  text += ItemRow("item", "category", "state", Format("%-21s %s", "advice here", "title")) + "\n";
  for (const ItemReport& report : r.Items) {
    const ToolItem& item = *report.Item;
    text += ItemRow(ItemId(item), CategoryName(item.Category), StatusText(report.Status),
                    Format("%-21s %s", knowledge::AdviceText(report.Advice), item.Title)) +
            "\n";
    if (!r.WithValues) text += DriftLines(report.Drift);
    text += UserLines(report, true);
    if (!r.WithValues) continue;
    for (const ValueView& v : report.Values)
      text += "      " + v.Path + (v.View.empty() ? "" : " (" + v.View + ")") + ": " + DescribeSetting(v.What, v.Now) + "\n";
  }
  text += std::string("\nmulti-OS: ") + (r.MultiOS ? "yes" : "no") + "\n";
  return text;
}

bool CheckReport::Reached() const {
  if (!UsersReached) return false;
  for (const ItemReport& item : Items)
    if (item.Status == ItemStatus::NotReached) return false;
  return true;
}

bool CheckReport::Compliant() const {
  for (const ItemReport& item : Items)
    if (!Complies(item.Status)) return false;
  return Reached();
}

Json CheckJson(const CheckReport& r, const std::string& toolVersion) {
  Json doc = Document("check", toolVersion);
  Json items = Json::array(), needing = Json::array();
  for (const ItemReport& item : r.Items) {
    items.push_back(ItemStateJson(item, r.TwoViews));
    if (!Complies(item.Status) && item.Status != ItemStatus::NotReached) needing.push_back(ItemId(*item.Item));
  }
  doc["compliant"] = r.Compliant();
  doc["needsOptimizing"] = needing;
  doc["items"] = items;
  doc["allUsers"] = r.AllUsers;
  doc["users"] = r.AllUsers ? UsersJson(r.Users) : Json();
  if (r.AllUsers) doc["skippedProfiles"] = SkippedJson(r.Skipped);
  return doc;
}

std::string CheckText(const CheckReport& r) {
  if (r.Compliant())
    return "compliant: no item of " + Count(r.Items.size(), "checked", "checked") + " needs optimizing\n";
  std::string text;
  for (const ItemReport& report : r.Items) {
    if (Complies(report.Status)) continue;
    const ToolItem& item = *report.Item;
    text += ItemRow(ItemId(item), CategoryName(item.Category), StatusText(report.Status), item.Title) + "\n";
    text += DriftLines(report.Drift);
    text += UserLines(report, false);
  }
  return text;
}

Json FailureJson(const char* command, const std::string& toolVersion, const std::string& message, DWORD code,
                 int exitCode, const DoneBefore& done) {
  Json doc = Document(command, toolVersion);
  doc["error"] = {{"message", message}, {"code", code == ERROR_SUCCESS ? Json() : Json(code)}, {"exitCode", exitCode}};
  doc["done"] = {{"nothingWritten", done.NothingWritten},
                 {"backup", done.Backup.empty() ? Json() : Json(Utf8(done.Backup))}};
  return doc;
}

std::string JsonText(const Json& document) {
  // Text that is not UTF-8 (it cannot come from the conversions above) is replaced, not thrown.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qordex
