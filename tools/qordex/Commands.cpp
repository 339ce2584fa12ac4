#include "Commands.h"

#include <thread>

#include "Console.h"
#include "Engine.h"
#include "FileVersion.h"
#include "Library.h"
#include "Report.h"
#include "Text.h"

namespace qordex {
namespace {

void PrintJson(const Json& document) { Print(JsonText(document) + "\n"); }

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
    if (!v.Matched() && missed++ == 0) first = Missed(v, result.TwoViews);
  if (missed == 0) return Failed(result.Command + ": not every change took");
  return Failed(result.Command + ": " + first + (missed > 1 ? " (and " + Count(missed - 1, "more", "more") + ")" : ""));
}

}  // namespace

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
  const tarnik::TZymOSInfo& os = engine->Os();
  // The boot store's two walks and the checks run side by side.
  int32_t bootTimeout = 0;
  bool multiOS = false;
  std::thread boot([&] { bootTimeout = engine->BootTimeout(); });
  std::thread multi([&] { multiOS = engine->MultiOS(); });
  const std::vector<const ToolItem*> items = EveryItem();
  const std::vector<ItemStatus> statuses = engine->StatusOf(items, Engine::kCheckThreads);
  boot.join();
  multi.join();
  if (options.Json) {
    Json doc = Document("status", OwnVersion());
    doc["os"] = OsJson(os, engine->MemoryMB(), engine->PageLockLimit(), bootTimeout);
    Json list = Json::array();
    for (size_t i = 0; i < items.size(); ++i) {
      Json j = ItemJson(*items[i], statuses[i]);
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
  text += Format("Memory: %ld MB, page-lock limit %ld bytes\n", static_cast<long>(engine->MemoryMB()),
                 static_cast<long>(engine->PageLockLimit()));
  text += Format("Boot-menu timeout: %ld seconds\n\n", static_cast<long>(bootTimeout));
  text += ItemRow("item", "category", "state", "title") + "\n";
  for (size_t i = 0; i < items.size(); ++i) {
    const ToolItem& item = *items[i];
    text += ItemRow(ItemId(item), CategoryName(item.Category), StatusText(statuses[i]), item.Title) + "\n";
    if (!options.Values) continue;
    if (!item.Def) text += Format("      boot-menu timeout: %ld seconds\n", static_cast<long>(bootTimeout));
    for (const ValueView& v : engine->ValuesOf(item))
      text += "      " + v.Path + (v.View.empty() ? "" : " (" + v.View + ")") + ": " + DescribeValue(v.Now) + "\n";
  }
  text += std::string("\nmulti-OS: ") + (multiOS ? "yes" : "no") + "\n";
  Print(text);
  return kDone;
}

// The compliance check: 0 when no selected item needs optimizing, 1 when one does.
int RunCheck(const Options& options, Engine* engine) {
  const std::vector<ItemStatus> statuses = engine->StatusOf(options.Items, Engine::kCheckThreads);
  Json doc = Document("check", OwnVersion());
  Json items = Json::array(), needing = Json::array();
  std::string text;
  for (size_t i = 0; i < options.Items.size(); ++i) {
    const ToolItem& item = *options.Items[i];
    items.push_back(ItemJson(item, statuses[i]));
    if (Complies(statuses[i])) continue;
    needing.push_back(ItemId(item));
    text += ItemRow(ItemId(item), CategoryName(item.Category), StatusText(statuses[i]), item.Title) + "\n";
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

int RunChange(const Options& options, Engine* engine) {
  ChangeRequest request;
  switch (options.Command) {
    case Verb::Apply: request.What = ChangeRequest::Optimize; break;
    case Verb::Restore: request.What = ChangeRequest::Restore; break;
    default: request.What = options.Original ? ChangeRequest::RollbackOriginal : ChangeRequest::RollbackFile;
  }
  request.Items = options.Items;
  request.File = options.RollbackFile;
  request.BackupFile = options.BackupFile;
  request.Force = options.Force;
  request.NoBackup = options.NoBackup;
  request.Note = "qordex " + Words(options.Words);
  ChangeResult result;
  Failure error;
  if (!(options.WhatIf ? engine->Plan(request, &result, &error) : engine->Change(request, &result, &error)))
    return Failed(error.Text());
  return Report(result, options.Json);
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

}  // namespace qordex
