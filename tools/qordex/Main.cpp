// qordex: the library's companion tool. It loads TarnikS1.dll from its own folder, asks it
// what each item needs, applies and restores items through its exports, and keeps
// registry-editor backups from which every change can be put back.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Backup.h"
#include "CatalogueView.h"
#include "ChangeResult.h"
#include "CommandLine.h"
#include "Json.h"
#include "Library.h"
#include "RegAccess.h"
#include "State.h"
#include "TarnikError.h"
#include "UQordexOpti.h"

namespace qordex {
namespace {

using tarnik::TSystemFacts;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Failed(const std::string& message) {
  std::fprintf(stderr, "qordex: %s\n", message.c_str());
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

enum class State { NeedsOptimizing, Optimized, NotChecked, NotActedOn };

State ItemState(const ToolItem& item, const Library& dll, const TSystemFacts& facts) {
  if (item.Def && !tarnik::ConditionHolds(item.Def->CheckWhen, facts.OSName, facts.MajorVersion))
    return tarnik::ConditionHolds(item.Def->SetWhen, facts.OSName, facts.MajorVersion) ? State::NotChecked
                                                                                       : State::NotActedOn;
  return dll.QordexNeedOpti(item.Category, item.Item) ? State::NeedsOptimizing : State::Optimized;
}

const char* StateText(State s) {
  switch (s) {
    case State::NeedsOptimizing: return "needs optimizing";
    case State::Optimized: return "optimized";
    case State::NotChecked: return "not checked by this Windows";
    case State::NotActedOn: return "not acted on by this Windows";
  }
  return "";
}

const char* StateKey(State s) {
  switch (s) {
    case State::NeedsOptimizing: return "needs-optimizing";
    case State::Optimized: return "optimized";
    case State::NotChecked: return "not-checked";
    case State::NotActedOn: return "not-acted-on";
  }
  return "";
}

std::string Or(const std::string& s, const char* none) { return s.empty() ? none : s; }

std::string PlaceText(const Target& t, bool isWow64) { return ValueText(t.Where, t.Name, isWow64); }

void JsonValue(JsonWriter& json, const Target& t, const ValueState& state, bool isWow64) {
  json.BeginObject();
  json.StringMember("root", RootName(t.Where.Root));
  json.StringMember("key", t.Where.Key);
  json.StringMember("name", t.Name);
  json.Key("view");
  const std::string view = ViewLabel(t.Where, isWow64);
  json.String(view.empty() ? std::string() : view.substr(0, 6));
  json.StringMember("path", EditorPath(t.Where, isWow64));
  json.BoolMember("exists", state.Exists);
  if (state.Exists) {
    json.StringMember("type", TypeName(state.Type));
    json.Key("data");
    if (state.Type == REG_DWORD && state.Data.size() == 4) {
      DWORD v = 0;
      memcpy(&v, state.Data.data(), 4);
      json.Number(v);
    } else if ((state.Type == REG_SZ || state.Type == REG_EXPAND_SZ) && state.Data.size() % 2 == 0) {
      std::wstring text;
      for (size_t i = 0; i + 1 < state.Data.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(state.Data[i]) |
                                     (static_cast<unsigned char>(state.Data[i + 1]) << 8));
      while (!text.empty() && text.back() == 0) text.pop_back();
      json.String(text);
    } else {
      std::string hex;
      for (unsigned char c : state.Data) {
        char b[4];
        std::snprintf(b, sizeof b, "%s%02x", hex.empty() ? "" : " ", c);
        hex += b;
      }
      json.String(hex);
    }
  }
  json.EndObject();
}

int Status(const Options& options, const Library& dll, Machine& machine) {
  const tarnik::TZymOSInfo& os = *machine.Opti->OSInfo;
  const TSystemFacts& facts = machine.Facts;
  const bool multiOS = dll.IsMutliOS() != 0;
  if (options.Json) {
    JsonWriter json;
    json.BeginObject();
    json.Key("os");
    json.BeginObject();
    json.StringMember("name", os.OSName);
    json.StringMember("edition", os.Edition);
    json.NumberMember("major", os.MajorVersion);
    json.NumberMember("minor", os.MinorVersion);
    json.NumberMember("build", os.BuildNumber);
    json.StringMember("servicePack", os.ServicePack);
    json.BoolMember("wow64", os.IsWow64);
    json.StringMember("programFiles", os.ProgramFilesDir);
    json.Key("components");
    json.BeginObject();
    json.StringMember("commonControls", os.ComCtlVersion);
    json.StringMember("browser", os.IEVersion);
    json.StringMember("mailClient", os.OEVersion);
    json.StringMember("mediaPlayer", os.WMPVersion);
    json.StringMember("directX", os.DirectXVersion);
    json.EndObject();
    json.NumberMember("memoryMB", machine.Opti->MemoryMB);
    json.EndObject();
    json.Key("items");
    json.BeginArray();
    for (const ToolItem& item : ToolItems()) {
      json.BeginObject();
      json.StringMember("id", ItemId(item));
      json.StringMember("category", CategoryName(item.Category));
      json.NumberMember("item", item.Item);
      json.StringMember("title", item.Title);
      json.StringMember("state", StateKey(ItemState(item, dll, facts)));
      if (options.Values) {
        if (item.Def) {
          json.Key("values");
          json.BeginArray();
          for (const Target& t : TouchedTargets(item, facts)) JsonValue(json, t, ReadValue(t.Where, t.Name), facts.IsWow64);
          json.EndArray();
        } else {
          json.NumberMember("bootTimeout", machine.Opti->GetBootTimeout());
        }
      }
      json.EndObject();
    }
    json.EndArray();
    json.BoolMember("multiOS", multiOS);
    json.EndObject();
    std::printf("%s\n", json.Text().c_str());
    return kDone;
  }
  std::printf("OS: %s, version %ld.%ld build %ld%s%s, edition %s, WOW64 %s\n", Or(os.OSName, "(unnamed)").c_str(),
              static_cast<long>(os.MajorVersion), static_cast<long>(os.MinorVersion), static_cast<long>(os.BuildNumber),
              os.ServicePack.empty() ? "" : " ", os.ServicePack.c_str(), Or(os.Edition, "-").c_str(),
              os.IsWow64 ? "yes" : "no");
  std::printf("Program Files: %s\n", os.ProgramFilesDir.c_str());
  std::printf("Components: common controls %s, browser %s, mail client %s, media player %s, DirectX %s\n",
              Or(os.ComCtlVersion, "-").c_str(), Or(os.IEVersion, "-").c_str(), Or(os.OEVersion, "-").c_str(),
              Or(os.WMPVersion, "-").c_str(), Or(os.DirectXVersion, "-").c_str());
  std::printf("Memory: %ld MB, page-lock limit %ld bytes\n\n", static_cast<long>(machine.Opti->MemoryMB),
              static_cast<long>(facts.PageLockLimit));
  std::printf("%-5s %-8s %-29s %s\n", "item", "category", "state", "title");
  for (const ToolItem& item : ToolItems()) {
    std::printf("%-5s %-8s %-29s %s\n", ItemId(item).c_str(), CategoryName(item.Category),
                StateText(ItemState(item, dll, facts)), item.Title);
    if (!options.Values) continue;
    if (!item.Def) std::printf("      boot-menu timeout: %ld seconds\n", static_cast<long>(machine.Opti->GetBootTimeout()));
    for (const Target& t : TouchedTargets(item, facts))
      std::printf("      %s: %s\n", PlaceText(t, facts.IsWow64).c_str(), DescribeValue(ReadValue(t.Where, t.Name)).c_str());
  }
  std::printf("\nmulti-OS: %s\n", multiOS ? "yes" : "no");
  return kDone;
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
int Report(const ChangeResult& result) {
  std::printf("%s", FormatChangeResult(result).c_str());
  if (result.WhatIf || result.Succeeded()) return kDone;
  return Failed(result.Command + ": not every change took (listed above)");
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
  if (options.WhatIf) return Report(result);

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
    result.Items[i].State = StateText(ItemState(*options.Items[i], dll, facts));
  return Report(result);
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
  if (options.WhatIf) return Report(result);

  result.Keys = PutBack(backup, result.Values);
  // An unchanged timeout is left alone: below major version 6 a write would create c:\boot.ini.
  if (result.Boot && result.Boot->Changes()) machine.Opti->SetBootTimeout(*result.Boot->Planned);
  ReadBack(&result.Values);
  if (result.Boot) {
    result.Boot->After = machine.Opti->GetBootTimeout();
    result.Boot->ReadBack = true;
  }
  return Report(result);
}

int Run(const std::vector<std::string>& words) {
  Options options;
  std::string error;
  if (!ParseCommandLine(words, &options, &error)) {
    std::fprintf(stderr, "qordex: %s\n", error.c_str());
    return kUsage;
  }
  if (options.Help || options.Command == Verb::Help) {
    std::printf("%s", HelpText(options.Command).c_str());
    return kDone;
  }
  ReportLibraryErrors();
  Machine machine;
  if (!Examine(&machine, &error)) return Failed(error);
  if (options.Command == Verb::Rollback) return Rollback(options, machine);

  Library dll;
  if (!dll.Load(OwnFolder() + "TarnikS1.dll", &error)) return Failed(error);
  switch (options.Command) {
    case Verb::Status: return Status(options, dll, machine);
    case Verb::Apply:
    case Verb::Restore: return Change(options, dll, machine, words);
    case Verb::MultiOS: std::printf("%s\n", dll.IsMutliOS() ? "yes" : "no"); return kDone;
    default: return kUsage;
  }
}

}  // namespace
}  // namespace qordex

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  const int code = qordex::Run(words);
  std::fflush(stdout);
  return code;
}
