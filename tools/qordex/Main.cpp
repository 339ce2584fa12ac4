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
#include "ChangeResult.h"
#include "CommandLine.h"
#include "Console.h"
#include "FileVersion.h"
#include "Library.h"
#include "RegAccess.h"
#include "Report.h"
#include "State.h"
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

void PrintJson(const Json& document) { Print(JsonText(document) + "\n"); }

int Failed(const std::string& message) {
  PrintError("qordex: " + message);
  return kFailed;
}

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

std::string Words(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

std::string Now() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char when[64];
  std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return when;
}

// Prints the result; a change that did not take fails.
int Report(const ChangeResult& result, bool json) {
  if (json)
    PrintJson(ChangeJson(result, OwnVersion()));
  else
    Print(FormatChangeResult(result));
  if (result.WhatIf || result.Succeeded()) return kDone;
  // One line for the error stream: the first value that did not take and why.
  size_t missed = 0;
  std::string first;
  for (const ValueOutcome& v : result.Values)
    if (!v.Matched() && missed++ == 0) first = Missed(v, result.IsWow64);
  if (missed == 0) return Failed(result.Command + ": not every change took");
  return Failed(result.Command + ": " + first + (missed > 1 ? " (and " + Count(missed - 1, "more", "more") + ")" : ""));
}

// The record of originals, checked and read (an empty record when there is none yet). False
// with a one-line reason; nothing is written then.
bool ReadRecord(const KeySet& keys, Backup* record, std::string* error) {
  if (FileExists(BackupsFolder()) && !CheckStatePath(BackupsFolder(), error)) return false;
  const std::string originals = OriginalsPath();
  if (!FileExists(originals)) {
    *record = Backup();
    record->Notes.push_back("qordex: each value's state before the tool first changed it");
    return true;
  }
  std::string bytes;
  if (!CheckStatePath(originals, error)) return false;
  if (!ReadFileBytes(originals, &bytes, error) || !ParseBackup(bytes, keys, record, error)) {
    *error = "the record of originals " + originals + " is not usable: " + *error +
             "; nothing was changed; move the file aside to start a new record";
    return false;
  }
  return true;
}

// The state folder made, checked and locked, then the record read.
bool OpenState(StateLock* lock, const KeySet& keys, Backup* record, std::string* error) {
  return PrepareStateFolder(StateFolder(), error) && lock->Acquire(error) && ReadRecord(keys, record, error);
}

// Writes the run's backup to --backup FILE or to a new per-run file of the state folder.
bool WriteRunBackup(const Options& options, const std::string& bytes, std::string* path, std::string* error) {
  if (!options.BackupFile.empty()) {
    *path = options.BackupFile;
    return WriteWholeFile(*path, bytes, options.Force, error);
  }
  if (!PrepareStateFolder(BackupsFolder(), error)) return false;
  SYSTEMTIME now;
  GetLocalTime(&now);
  for (int n = 1; n < 1000; ++n) {
    *path = BackupsFolder() + PerRunName(now, n);
    if (FileExists(*path)) continue;
    if (WriteWholeFile(*path, bytes, false, error)) return true;
    if (!FileExists(*path)) return false;  // another failure than a name taken meanwhile
  }
  *error = "no free backup name in " + BackupsFolder();
  return false;
}

// --backup FILE may never be the record of originals, and replaces a file only with --force.
bool CheckBackupTarget(const Options& options, std::string* error) {
  const std::string& file = options.BackupFile;
  if (file.empty()) return true;
  if (SameFile(file, OriginalsPath())) {
    *error = "--backup " + file + " is the record of originals; nothing was written";
    return false;
  }
  if (FileExists(file) && !options.Force) {
    *error = "--backup " + file + " exists; nothing was written (--force replaces it)";
    return false;
  }
  return true;
}

int Change(const Options& options, const Library& dll, Machine& machine, const std::vector<std::string>& words) {
  const bool optimize = options.Command == Verb::Apply;
  const TSystemFacts& facts = machine.Facts;
  const bool twoViews = TwoViews(facts);
  const KeySet keys = CatalogueKeys(twoViews);
  std::string error;
  if (!CheckBackupTarget(options, &error)) return Failed(error);

  // Everything is read and checked, under the lock (another run may be changing the same
  // values), before the first write.
  StateLock lock;
  Backup record;
  if (!options.WhatIf && !OpenState(&lock, keys, &record, &error)) return Failed(error);

  // The plan: every value with its state now and the state the change leaves.
  ChangeResult result;
  result.Command = optimize ? "apply" : "restore";
  result.WhatIf = options.WhatIf;
  result.IsWow64 = twoViews;
  for (const ToolItem* item : options.Items) {
    result.Items.push_back({ItemId(*item), item->Title, ""});
    if (item->Def) continue;
    BootOutcome boot;
    boot.Item = ItemId(*item);
    boot.Before = machine.Opti->GetBootTimeout();
    // Apply asks the library whether the machine boots more than one system; restore does not.
    boot.Planned = tarnik::PlanBootTimeout(optimize, optimize && dll.IsMutliOS() != 0, boot.Before);
    result.Boot = boot;
  }
  if (!PlanValues(options.Items, optimize, facts, &result.Values, &error)) return Failed(error);
  if (options.WhatIf) return Report(result, options.Json);

  Backup run;
  if (!BackupOfPlan(result.Values, result.Boot ? std::optional<int32_t>(result.Boot->Before) : std::nullopt, &run,
                    &error))
    return Failed(error);
  run.Notes.push_back("qordex " + Words(words) + ", " + Now() + ": the state before this run");
  run.Notes.push_back("put back with: qordex rollback FILE, or reg import FILE");
  if (result.ChangesAnything() && !options.NoBackup &&
      !WriteRunBackup(options, FormatBackup(run, twoViews), &result.BackupFile, &error))
    return Failed(error);
  const std::string before = FormatBackup(record, twoViews);
  MergeOriginals(&record, run);
  const std::string after = FormatBackup(record, twoViews);
  if (after != before || !FileExists(OriginalsPath())) {
    if (!WriteWholeFile(OriginalsPath(), after, true, &error)) return Failed(error);
    result.RecordChanged = true;
  }

  for (const ToolItem* item : options.Items) {
    if (optimize)
      dll.QordexOpti(item->Category, item->Item);
    else
      dll.QordexRestore(item->Category, item->Item);
  }
  // Success is what reading back shows, not what was asked.
  ReadBack(&result.Values);
  if (result.Boot) {
    result.Boot->After = machine.Opti->GetBootTimeout();
    result.Boot->ReadBack = true;
  }
  for (size_t i = 0; i < options.Items.size(); ++i)
    result.Items[i].State = StateText(StateOf(*options.Items[i], dll, facts));
  return Report(result, options.Json);
}

int Rollback(const Options& options, Machine& machine) {
  const KeySet keys = CatalogueKeys(TwoViews(machine.Facts));
  std::string error;
  StateLock lock;
  Backup backup, record;
  std::string path = options.RollbackFile;
  if (!options.WhatIf) {
    if (!OpenState(&lock, keys, &record, &error)) return Failed(error);
  } else if (options.Original && FileExists(StateFolder())) {
    // Only read: the record is replaced in one step, so no lock is needed to read it whole.
    if (!CheckStatePath(StateFolder(), &error) || !ReadRecord(keys, &record, &error)) return Failed(error);
  }
  if (options.Original) {
    path = OriginalsPath();
    if (!FileExists(path)) return Failed("no record of originals yet (" + path + ")");
    backup = record;
  } else {
    // A backup of the state folder is checked like the record; one elsewhere is the user's own.
    if (InStateFolder(path) && FileExists(path) && !CheckStatePath(path, &error)) return Failed(error);
    std::string bytes;
    if (!ReadFileBytes(path, &bytes, &error)) return Failed(error);
    if (!ParseBackup(bytes, keys, &backup, &error)) return Failed("refused " + path + ": " + error);
  }

  ChangeResult result;
  result.Command = "rollback";
  result.WhatIf = options.WhatIf;
  result.IsWow64 = keys.IsWow64;
  result.Source = path;
  if (!PlanRollback(backup, keys, &result.Values, &error)) return Failed(error);
  for (const ValueOutcome& v : result.Values) {
    bool seen = false;
    for (const ItemOutcome& item : result.Items) seen |= item.Id == v.Item;
    for (const ToolItem& item : ToolItems())
      if (!seen && !v.Item.empty() && ItemId(item) == v.Item) result.Items.push_back({v.Item, item.Title, ""});
  }
  if (backup.BootTimeout) {
    BootOutcome boot;
    boot.Item = std::to_string(tarnik::ocSystem) + "." + std::to_string(tarnik::kBootMenuItem);
    boot.Before = machine.Opti->GetBootTimeout();
    boot.Planned = *backup.BootTimeout;
    result.Boot = boot;
    result.Items.push_back({boot.Item, tarnik::kBootMenuTitle, ""});
  }
  if (options.WhatIf) return Report(result, options.Json);

  result.Keys = PutBack(backup, &result.Values);
  // An unchanged timeout is left alone: below major version 6 a write would create c:\boot.ini.
  if (result.Boot && result.Boot->Changes()) machine.Opti->SetBootTimeout(*result.Boot->Planned);
  ReadBack(&result.Values);
  if (result.Boot) {
    result.Boot->After = machine.Opti->GetBootTimeout();
    result.Boot->ReadBack = true;
  }
  return Report(result, options.Json);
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
