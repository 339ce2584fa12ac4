// qordex: the library's companion tool. It loads TarnikS1.dll from its own folder, asks it
// what each item needs, applies and restores items through its exports, and keeps
// registry-editor backups from which every change can be put back. With --json every command
// prints one JSON document on stdout and nothing else there; diagnostics go to stderr.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Backup.h"
#include "CatalogueView.h"
#include "CommandLine.h"
#include "Console.h"
#include "FileVersion.h"
#include "Library.h"
#include "RegAccess.h"
#include "Report.h"
#include "TarnikError.h"
#include "Text.h"
#include "UQordexOpti.h"

namespace qordex {
namespace {

using tarnik::TSystemFacts;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// check only: 1 means an item needs optimizing, so a check that could not be made is 3.
constexpr int kNeedsOptimizing = 1;
constexpr int kCouldNotCheck = 3;

// The exit status of a failure of this command.
int FailureCode(Verb verb) { return verb == Verb::Check ? kCouldNotCheck : kFailed; }

std::string BackupFolder() { return OwnFolder() + "backups\\"; }
std::string OriginalsPath() { return BackupFolder() + "originals.reg"; }

void PrintJson(const Json& document) { Print(JsonText(document) + "\n"); }

// What the tool knows of the running system, from the library's own OS record and memory
// probe. The optimizer object also serves the boot-menu timeout's reads and rollback.
struct Machine {
  std::unique_ptr<tarnik::TQordexOpti> Opti;
  TSystemFacts Facts;
};

bool Examine(Machine* machine, std::string* error) {
  try {
    machine->Opti = std::make_unique<tarnik::TQordexOpti>();
  } catch (const std::exception& e) {
    *error = std::string("cannot build the OS record: ") + e.what();
    return false;
  }
  const tarnik::TZymOSInfo& os = *machine->Opti->OSInfo;
  machine->Facts = {os.OSName, os.MajorVersion, os.IsWow64, machine->Opti->PageLockLimitFor()};
  return true;
}

State StateOf(const ToolItem& item, const Library& dll, const TSystemFacts& facts) {
  return ItemState(item, facts, [&] { return dll.QordexNeedOpti(item.Category, item.Item) != 0; });
}

std::string Or(const std::string& s, const char* none) { return s.empty() ? none : Utf8FromAnsi(s); }

std::string PlaceText(const Target& t, bool isWow64) {
  const std::string view = ViewLabel(t.Where, isWow64);
  return Utf8FromAnsi(EditorPath(t.Where, isWow64) + "\\" + t.Name) + (view.empty() ? "" : " (" + view + ")");
}

int Status(const Options& options, const Library& dll, Machine& machine) {
  const tarnik::TZymOSInfo& os = *machine.Opti->OSInfo;
  const TSystemFacts& facts = machine.Facts;
  const int32_t bootTimeout = machine.Opti->GetBootTimeout();
  const bool multiOS = dll.IsMutliOS() != 0;
  if (options.Json) {
    Json doc = Document("status", OwnVersion());
    doc["os"] = OsJson(os, machine.Opti->MemoryMB, facts.PageLockLimit, bootTimeout);
    Json items = Json::array();
    for (const ToolItem& item : ToolItems()) {
      Json j = ItemJson(item, StateOf(item, dll, facts));
      if (options.Values) {
        Json values = Json::array();
        for (const Target& t : TouchedTargets(item, facts)) {
          Json v = PlaceJson(t, facts.IsWow64);
          v.update(StateJson(ReadValue(t.Where, t.Name)));
          values.push_back(v);
        }
        j["values"] = values;
        if (!item.Def) j["bootTimeout"] = bootTimeout;
      }
      items.push_back(j);
    }
    doc["items"] = items;
    doc["multiOS"] = multiOS;
    PrintJson(doc);
    return kDone;
  }
  std::string text;
  text += Format("OS: %s, version %ld.%ld build %ld%s%s, edition %s, WOW64 %s\n", Or(os.OSName, "(unnamed)").c_str(),
                 static_cast<long>(os.MajorVersion), static_cast<long>(os.MinorVersion),
                 static_cast<long>(os.BuildNumber), os.ServicePack.empty() ? "" : " ", os.ServicePack.c_str(),
                 Or(os.Edition, "-").c_str(), os.IsWow64 ? "yes" : "no");
  text += "Program Files: " + Or(os.ProgramFilesDir, "-") + "\n";
  text += "Components: common controls " + Or(os.ComCtlVersion, "-") + ", browser " + Or(os.IEVersion, "-") +
          ", mail client " + Or(os.OEVersion, "-") + ", media player " + Or(os.WMPVersion, "-") + ", DirectX " +
          Or(os.DirectXVersion, "-") + "\n";
  text += Format("Memory: %ld MB, page-lock limit %ld bytes\n", static_cast<long>(machine.Opti->MemoryMB),
                 static_cast<long>(facts.PageLockLimit));
  text += Format("Boot-menu timeout: %ld seconds\n\n", static_cast<long>(bootTimeout));
  text += Format("%-5s %-8s %-29s %s\n", "item", "category", "state", "title");
  for (const ToolItem& item : ToolItems()) {
    text += Format("%-5s %-8s %-29s %s\n", ItemId(item).c_str(), CategoryName(item.Category),
                   StateText(StateOf(item, dll, facts)), item.Title);
    if (!options.Values) continue;
    if (!item.Def) text += Format("      boot-menu timeout: %ld seconds\n", static_cast<long>(bootTimeout));
    for (const Target& t : TouchedTargets(item, facts))
      text += "      " + PlaceText(t, facts.IsWow64) + ": " + DescribeValue(ReadValue(t.Where, t.Name)) + "\n";
  }
  text += std::string("\nmulti-OS: ") + (multiOS ? "yes" : "no") + "\n";
  Print(text);
  return kDone;
}

// The compliance check: 0 when no selected item needs optimizing, 1 when one does.
int Check(const Options& options, const Library& dll, Machine& machine) {
  Json doc = Document("check", OwnVersion());
  Json items = Json::array(), needing = Json::array();
  std::string text;
  for (const ToolItem* item : options.Items) {
    const State state = StateOf(*item, dll, machine.Facts);
    items.push_back(ItemJson(*item, state));
    if (Complies(state)) continue;
    needing.push_back(ItemId(*item));
    text += Format("%-5s %-8s %-29s %s\n", ItemId(*item).c_str(), CategoryName(item->Category), StateText(state),
                   item->Title);
  }
  const bool compliant = needing.empty();
  if (options.Json) {
    doc["compliant"] = compliant;
    doc["needsOptimizing"] = needing;
    doc["items"] = items;
    PrintJson(doc);
  } else {
    Print(compliant ? "compliant: no item of " + Count(options.Items.size(), "checked", "checked") +
                          " needs optimizing\n"
                    : text);
  }
  return compliant ? kDone : kNeedsOptimizing;
}

int WhatIf(const Options& options, const Library& dll, Machine& machine) {
  const bool optimize = options.Command == Verb::Apply;
  const TSystemFacts& facts = machine.Facts;
  std::string text = Format("what-if: %s changes nothing; per value, the current state -> the state it leaves\n",
                            optimize ? "apply" : "restore");
  for (const ToolItem* item : options.Items) {
    text += ItemId(*item) + " " + item->Title + "\n";
    if (!item->Def) {
      const int32_t now = machine.Opti->GetBootTimeout();
      // Apply asks the library whether the machine boots more than one system; restore does not.
      const std::optional<int32_t> after = tarnik::PlanBootTimeout(optimize, optimize && dll.IsMutliOS() != 0, now);
      text += Format("      boot-menu timeout: %ld seconds -> %s\n", static_cast<long>(now),
                     after ? (std::to_string(*after) + " seconds").c_str() : "unchanged");
      continue;
    }
    const std::vector<PlannedState> plan = PlannedStates(*item, optimize, facts);
    if (plan.empty()) text += "      nothing: this Windows does not act on the item\n";
    for (const PlannedState& p : plan)
      text += "      " + PlaceText(p.What, facts.IsWow64) + ": " + DescribeValue(ReadValue(p.What.Where, p.What.Name)) +
              " -> " + DescribeValue(p.After) + "\n";
  }
  Print(text);
  return kDone;
}

std::string Words(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

int Change(const Options& options, const Library& dll, Machine& machine, const std::vector<std::string>& words) {
  if (options.WhatIf) return WhatIf(options, dll, machine);
  const bool optimize = options.Command == Verb::Apply;
  const TSystemFacts& facts = machine.Facts;
  const KeySet keys = CatalogueKeys(facts.IsWow64);
  std::string error;
  auto failed = [](const std::string& message) {
    PrintError("qordex: " + message);
    return kFailed;
  };

  // Everything is read and checked before the first write.
  Backup record;
  const std::string originals = OriginalsPath();
  if (FileExists(originals)) {
    std::string bytes;
    if (!ReadFileBytes(originals, &bytes, &error) || !ParseBackup(bytes, keys, &record, &error))
      return failed("the record of originals " + originals + " is not usable: " + error);
  } else {
    record.Notes.push_back("qordex: each value's state before the tool first changed it");
  }
  Backup run = TakeBackup(options.Items, optimize, facts, [&] { return machine.Opti->GetBootTimeout(); });
  SYSTEMTIME now;
  GetLocalTime(&now);
  char when[64];
  std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  run.Notes.push_back("qordex " + Words(words) + ", " + when + ": the state before this run");
  run.Notes.push_back("put back with: qordex rollback FILE, or reg import FILE");

  std::string text;
  if (!options.BackupFile.empty() || !options.NoBackup) {
    if (options.BackupFile.empty() && !EnsureFolder(BackupFolder(), &error)) return failed(error);
    const std::string path = options.BackupFile.empty() ? DefaultBackupPath(BackupFolder()) : options.BackupFile;
    if (!WriteFileBytes(path, FormatBackup(run, facts.IsWow64), &error)) return failed(error);
    text += "backup: " + Utf8FromAnsi(path) + "\n";
  }
  const std::string before = FormatBackup(record, facts.IsWow64);
  MergeOriginals(&record, run);
  const std::string after = FormatBackup(record, facts.IsWow64);
  if (after != before || !FileExists(originals)) {
    if (!EnsureFolder(BackupFolder(), &error) || !WriteFileBytes(originals, after, &error)) return failed(error);
  }

  for (const ToolItem* item : options.Items) {
    if (optimize)
      dll.QordexOpti(item->Category, item->Item);
    else
      dll.QordexRestore(item->Category, item->Item);
    text += Format("%-5s %-29s %s\n", ItemId(*item).c_str(), StateText(StateOf(*item, dll, facts)), item->Title);
  }
  Print(text);
  return kDone;
}

int Rollback(const Options& options, Machine& machine) {
  const KeySet keys = CatalogueKeys(machine.Facts.IsWow64);
  const std::string path = options.Original ? OriginalsPath() : options.RollbackFile;
  if (options.Original && !FileExists(path)) {
    PrintError("qordex: no record of originals yet (" + Utf8FromAnsi(path) + ")");
    return kFailed;
  }
  std::string bytes, error;
  if (!ReadFileBytes(path, &bytes, &error)) {
    PrintError("qordex: " + error);
    return kFailed;
  }
  Backup backup;
  if (!ParseBackup(bytes, keys, &backup, &error)) {
    PrintError("qordex: refused " + Utf8FromAnsi(path) + ": " + error);
    return kFailed;
  }
  const bool ok = PutBack(
      backup, keys, [&] { return machine.Opti->GetBootTimeout(); },
      [&](int32_t seconds) { machine.Opti->SetBootTimeout(seconds); });
  return ok ? kDone : kFailed;
}

int List(const Options& options) {
  if (!options.Json) {
    Print(ItemList());
    return kDone;
  }
  Json doc = Document("list", OwnVersion());
  Json items = Json::array();
  for (const ToolItem& item : ToolItems()) {
    Json j = ItemJson(item, State::Optimized);
    j.erase("state");
    items.push_back(j);
  }
  doc["items"] = items;
  PrintJson(doc);
  return kDone;
}

int Version() {
  const std::string own = OwnVersion();
  const std::string library = tarnik::GetFixedFileVersion(LibraryPath());
  Print("qordex " + Or(own, "(no version resource)") + " (" + BuildName() + ")\n" + "TarnikS1.dll " +
        (library.empty() ? (GetFileAttributesA(LibraryPath().c_str()) == INVALID_FILE_ATTRIBUTES
                                ? std::string("not found beside the tool")
                                : std::string("(no version resource)"))
                         : library) +
        "\n");
  return kDone;
}

int Run(const std::vector<std::string>& words) {
  Options options;
  std::string error;
  if (!ParseCommandLine(words, &options, &error)) {
    PrintError(error);
    return kUsage;
  }
  if (options.Help || options.Command == Verb::Help) {
    Print(HelpText(options.Command));
    return kDone;
  }
  if (options.Command == Verb::Version) return Version();
  if (options.Command == Verb::List) return List(options);

  const int failure = FailureCode(options.Command);
  ReportLibraryErrors(failure);
  Machine machine;
  if (!Examine(&machine, &error)) {
    PrintError("qordex: " + error);
    return failure;
  }
  if (options.Command == Verb::Rollback) return Rollback(options, machine);

  Library dll;
  if (!dll.Load(LibraryPath(), OwnVersion(), &error)) {
    PrintError("qordex: " + error);
    return failure;
  }
  switch (options.Command) {
    case Verb::Status: return Status(options, dll, machine);
    case Verb::Check: return Check(options, dll, machine);
    case Verb::Apply:
    case Verb::Restore: return Change(options, dll, machine, words);
    case Verb::MultiOS: {
      const bool multiOS = dll.IsMutliOS() != 0;
      if (!options.Json) {
        Print(multiOS ? "yes\n" : "no\n");
        return kDone;
      }
      Json doc = Document("multios", OwnVersion());
      doc["multiOS"] = multiOS;
      PrintJson(doc);
      return kDone;
    }
    default: return kUsage;
  }
}

}  // namespace
}  // namespace qordex

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  int code = qordex::kFailed;
  try {
    code = qordex::Run(words);
  } catch (const std::exception& e) {
    qordex::PrintError(std::string("qordex: ") + e.what());
  }
  std::fflush(stdout);
  return code;
}
