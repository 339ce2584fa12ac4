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
#include "CommandLine.h"
#include "Json.h"
#include "Library.h"
#include "RegAccess.h"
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

std::string BackupFolder() { return OwnFolder() + "backups\\"; }
std::string OriginalsPath() { return BackupFolder() + "originals.reg"; }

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

std::string PlaceText(const Target& t, bool isWow64) {
  const std::string view = ViewLabel(t.Where, isWow64);
  return EditorPath(t.Where, isWow64) + "\\" + t.Name + (view.empty() ? "" : " (" + view + ")");
}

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

int WhatIf(const Options& options, const Library& dll, Machine& machine) {
  const bool optimize = options.Command == Verb::Apply;
  const TSystemFacts& facts = machine.Facts;
  std::printf("what-if: %s changes nothing; per value, the current state -> the state it leaves\n",
              optimize ? "apply" : "restore");
  for (const ToolItem* item : options.Items) {
    std::printf("%s %s\n", ItemId(*item).c_str(), item->Title);
    if (!item->Def) {
      const int32_t now = machine.Opti->GetBootTimeout();
      // Apply asks the library whether the machine boots more than one system; restore does not.
      const std::optional<int32_t> after = tarnik::PlanBootTimeout(optimize, optimize && dll.IsMutliOS() != 0, now);
      std::printf("      boot-menu timeout: %ld seconds -> %s\n", static_cast<long>(now),
                  after ? (std::to_string(*after) + " seconds").c_str() : "unchanged");
      continue;
    }
    const std::vector<PlannedState> plan = PlannedStates(*item, optimize, facts);
    if (plan.empty()) std::printf("      nothing: this Windows does not act on the item\n");
    for (const PlannedState& p : plan)
      std::printf("      %s: %s -> %s\n", PlaceText(p.What, facts.IsWow64).c_str(),
                  DescribeValue(ReadValue(p.What.Where, p.What.Name)).c_str(), DescribeValue(p.After).c_str());
  }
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

  // Everything is read and checked before the first write.
  Backup record;
  const std::string originals = OriginalsPath();
  if (FileExists(originals)) {
    std::string bytes;
    if (!ReadFileBytes(originals, &bytes, &error) || !ParseBackup(bytes, keys, &record, &error))
      return Failed("the record of originals " + originals + " is not usable: " + error);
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

  if (!options.BackupFile.empty() || !options.NoBackup) {
    if (options.BackupFile.empty() && !EnsureFolder(BackupFolder(), &error)) return Failed(error);
    const std::string path = options.BackupFile.empty() ? DefaultBackupPath(BackupFolder()) : options.BackupFile;
    if (!WriteFileBytes(path, FormatBackup(run, facts.IsWow64), &error)) return Failed(error);
    std::printf("backup: %s\n", path.c_str());
  }
  const std::string before = FormatBackup(record, facts.IsWow64);
  MergeOriginals(&record, run);
  const std::string after = FormatBackup(record, facts.IsWow64);
  if (after != before || !FileExists(originals)) {
    if (!EnsureFolder(BackupFolder(), &error) || !WriteFileBytes(originals, after, &error)) return Failed(error);
  }

  for (const ToolItem* item : options.Items) {
    if (optimize)
      dll.QordexOpti(item->Category, item->Item);
    else
      dll.QordexRestore(item->Category, item->Item);
    std::printf("%-5s %-29s %s\n", ItemId(*item).c_str(), StateText(ItemState(*item, dll, facts)), item->Title);
  }
  return kDone;
}

int Rollback(const Options& options, Machine& machine) {
  const KeySet keys = CatalogueKeys(machine.Facts.IsWow64);
  const std::string path = options.Original ? OriginalsPath() : options.RollbackFile;
  if (options.Original && !FileExists(path)) return Failed("no record of originals yet (" + path + ")");
  std::string bytes, error;
  if (!ReadFileBytes(path, &bytes, &error)) return Failed(error);
  Backup backup;
  if (!ParseBackup(bytes, keys, &backup, &error)) return Failed("refused " + path + ": " + error);
  const bool ok = PutBack(
      backup, keys, [&] { return machine.Opti->GetBootTimeout(); },
      [&](int32_t seconds) { machine.Opti->SetBootTimeout(seconds); });
  return ok ? kDone : kFailed;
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
