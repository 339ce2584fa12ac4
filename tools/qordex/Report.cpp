#include "Report.h"

#include <cstdio>
#include <cstring>

#include "Text.h"

namespace qordex {
namespace {

Json TextOrNull(const std::string& ansi) { return ansi.empty() ? Json() : Json(Utf8FromAnsi(ansi)); }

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

Json ChangeJson(const ChangeResult& r, const std::string& toolVersion) {
  Json doc = Document(r.Command.c_str(), toolVersion);
  doc["whatIf"] = r.WhatIf;
  doc["changed"] = r.ChangesAnything();
  doc["succeeded"] = r.WhatIf ? Json() : Json(r.Succeeded());
  doc["source"] = r.Source.empty() ? Json() : Json(Utf8(r.Source));
  doc["backup"] = r.BackupFile.empty() ? Json() : Json(Utf8(r.BackupFile));
  doc["recordChanged"] = r.RecordChanged;
  Json items = Json::array();
  for (const ItemOutcome& outcome : r.Items) {
    for (const ToolItem& item : ToolItems()) {
      if (ItemId(item) != outcome.Id) continue;
      // The status after the change, where it was asked: a plan and a rollback have none.
      Json j = ItemJson(item, outcome.Status);
      // Each user's status after an all-users apply or restore.
      if (r.AllUsers && PerUser(item) && outcome.Status) j["users"] = ItemUsersJson(outcome.Users);
      items.push_back(j);
    }
  }
  doc["items"] = items;
  Json values = Json::array();
  for (const ValueOutcome& v : r.Values) {
    Json j;
    j["item"] = v.Item.empty() ? Json() : Json(v.Item);
    j.update(PlaceJson({v.Where, v.Name}, r.TwoViews));
    std::string user;
    Place currentUser;
    j["user"] = SplitUserPlace(v.Where, &user, &currentUser) ? Json(Utf8FromAnsi(user)) : Json();
    j["before"] = StateJson(v.Before);
    j["planned"] = StateJson(v.Planned);
    j["after"] = v.ReadBack && v.ReadError == ERROR_SUCCESS ? StateJson(v.After) : Json();
    j["matched"] = r.WhatIf ? Json() : Json(v.Matched());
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
  if (r.Boot) {
    const BootOutcome& b = *r.Boot;
    doc["bootTimeout"] = {{"item", b.Item},
                          {"before", b.Before},
                          {"planned", b.Planned ? Json(*b.Planned) : Json()},
                          {"after", b.ReadBack ? Json(b.After) : Json()},
                          {"matched", r.WhatIf ? Json() : Json(b.Matched())}};
  } else {
    doc["bootTimeout"] = nullptr;
  }
  return doc;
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
