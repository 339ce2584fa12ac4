// What the tool tells: the JSON document every command prints with --json (schema 1, described
// in docs/host-tool.md), and the text of status, check and the changes, each made with its
// document from one report value. Pure: plain values in, text and JSON out; the registry and
// the library are read by the callers.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "CatalogueView.h"
#include "ChangeResult.h"
#include "Engine.h"
#include "Knowledge.h"
#include "RegPlace.h"
#include "Users.h"
#include "ZymGetOSInfo.h"

namespace qordex {

using Json = nlohmann::ordered_json;

// The version of the document's layout. A published member keeps its name and meaning; a new
// member may be added within one schema.
constexpr int kSchema = 1;

// "x86" or "x64": the build this program is.
const char* BuildName();

// The members every document starts with: schema, command, and the tool's version and build.
Json Document(const char* command, const std::string& toolVersion);

// The OS record in full: the library's OS facts, memory, page-lock limit and boot-menu timeout.
// Empty texts are null.
Json OsJson(const tarnik::TZymOSInfo& os, int32_t memoryMB, int32_t pageLockLimit, int32_t bootTimeout);
// An item: id, category (name), categoryNumber, item, title, state (null: none given).
Json ItemJson(const ToolItem& item, std::optional<ItemStatus> status);
// Where a value lives: root, key, name, view ("32-bit", "64-bit", null where the system has one
// view of the key), path (as the 64-bit registry editor shows it).
Json PlaceJson(const Target& t, bool twoViews);
// A value's state: exists, type (REG_SZ, ...; null when absent), data (a number for REG_DWORD,
// text for REG_SZ and REG_EXPAND_SZ, else hex bytes "01 00 02"; null when absent).
Json StateJson(const ValueState& state);

// The users of an all-users run: per user its key under HKEY_USERS, label, how its hive was
// reached (loaded, file, missing), the hive file, whether it was reached and why not.
Json UsersJson(const std::vector<UserReach>& users);
// The ProfileList entries not treated: name and why.
Json SkippedJson(const std::vector<SkippedProfile>& skipped);
// A per-user item's users and their states (null: not reached).
Json ItemUsersJson(const std::vector<UserStatus>& users);

// The result of apply, restore or rollback as the tool reports it, made once (ReportOf): its
// text (ChangeText) and its document (ChangeJson) are both made from this value alone, so that
// they cannot say different things of one change.
struct ChangeReport {
  enum Verdict { Planned, AllTook, NotAllTook };
  ChangeResult Result;
  // The whole change: a plan (nothing written), every change took (Result.Succeeded()), or not.
  // The text's first line; the document's whatIf and succeeded.
  Verdict Outcome = Planned;
  bool Changed = false;  // the command changes (a plan: would change) something
  // apply and restore: each item's advice on this Windows, in Result.Items' order; the reason
  // where it is not recommended. Empty for a rollback.
  struct ItemAdvice {
    knowledge::Advice Word;
    std::string Reason;
  };
  std::vector<ItemAdvice> Advice;
  // When what was changed takes effect; none for a plan.
  std::optional<knowledge::AfterChange> After;
};
// The report of a result, with the advice for the given Windows.
ChangeReport ReportOf(const ChangeResult& result, const knowledge::MachineWindows& windows);
// The first line of the text: "what-if: apply changes nothing; ...", "every change took" or
// "not every change took".
std::string VerdictLine(const ChangeReport& report);
// For people: the verdict, then the plan value by value, or what was done and, per value,
// what did not take (item, value, view, what it holds); when it takes effect; the advice.
std::string ChangeText(const ChangeReport& report);
// The document: whether it was a plan only, whether it changed anything and succeeded, the
// backup written, each item with its state afterwards (and advice), and per value its place,
// its state before, the planned one and the one read back, and whether they matched.
Json ChangeJson(const ChangeReport& report, const std::string& toolVersion);

// An item of status or check as both renderings tell it.
struct ItemReport {
  const ToolItem* Item = nullptr;
  ItemStatus Status = ItemStatus::Optimized;
  bool ByUser = false;            // a per-user item of an all-users run: its users' states follow
  std::vector<UserStatus> Users;  // each user's state
  std::vector<ValueView> Drift;   // the values apply would still change
  knowledge::Advice Advice = knowledge::Advice::NotKnown;  // status: the advice on this Windows
  std::vector<ValueView> Values;  // status --values: every value the item touches, read now
};

// What status tells, made once: its text (StatusReportText) and its document (StatusJson) are
// both made from this value alone.
struct StatusReport {
  tarnik::TZymOSInfo Os;
  int32_t MemoryMB = 0, PageLockLimit = 0, BootTimeout = 0;
  bool MultiOS = false;
  knowledge::MachineWindows Windows;                // the Windows the advice is for
  std::optional<knowledge::TrueVersionInfo> Truth;  // the true version; none: not read
  bool WithValues = false;                          // --values
  bool TwoViews = false;
  bool AllUsers = false;
  std::vector<UserReach> Users;  // an all-users run's users
  std::vector<SkippedProfile> Skipped;
  std::vector<ItemReport> Items;
  // The true version is read and the OS record gives another.
  bool DiffersFromRecord() const;
};
std::string StatusReportText(const StatusReport& report);
Json StatusJson(const StatusReport& report, const std::string& toolVersion);

// What check tells, made once: its text (CheckText), document (CheckJson) and exit status all
// read this value.
struct CheckReport {
  std::vector<ItemReport> Items;  // every item checked
  bool UsersReached = true;       // an all-users run reached every user (and had one)
  bool TwoViews = false;
  bool AllUsers = false;
  std::vector<UserReach> Users;
  std::vector<SkippedProfile> Skipped;
  // Every user reached, and no item left not reached.
  bool Reached() const;
  // Reached, and every item complies.
  bool Compliant() const;
};
std::string CheckText(const CheckReport& report);
Json CheckJson(const CheckReport& report, const std::string& toolVersion);

// What a failed command had done before it stopped: whether anything was written, and the
// per-run backup it wrote (empty: none).
struct DoneBefore {
  bool NothingWritten = true;
  std::wstring Backup;
};
// The document of a command that failed: the members every document starts with (command null
// where none could be read), error (message, code: the system's error code or null, exitCode)
// and done (nothingWritten, backup).
Json FailureJson(const char* command, const std::string& toolVersion, const std::string& message, DWORD code,
                 int exitCode, const DoneBefore& done);

// The document as one line of UTF-8 text.
std::string JsonText(const Json& document);

}  // namespace qordex
