// A stand-in for the engine, for developing the window before tools/engine has its
// implementation: it examines the machine, checks and plans through the tool's own pieces and
// acts through the exports, without the store (no lock, no backups, no record of originals).
// Built only when the engine library is missing; never shipped.
#include "Engine.h"

#include <atomic>
#include <thread>

#include "Backup.h"
#include "Library.h"
#include "RegAccess.h"
#include "Report.h"
#include "UQordexOpti.h"

namespace qordex {

const char* StatusText(ItemStatus s) { return StateText(static_cast<State>(s)); }
const char* StatusName(ItemStatus s) { return StateName(static_cast<State>(s)); }

std::string Failure::Text() const { return NothingWritten ? Message + "; nothing was written" : Message; }

struct Engine::Parts {
  std::unique_ptr<tarnik::TQordexOpti> Opti;
  tarnik::TSystemFacts Facts;
  Library Dll;
};

Engine::Engine() : parts_(new Parts) {}
Engine::~Engine() = default;

bool Engine::Open(Failure* error) {
  try {
    parts_->Opti = std::make_unique<tarnik::TQordexOpti>();
  } catch (const std::exception& e) {
    *error = {Failure::Library, std::string("cannot build the OS record: ") + e.what(), ERROR_SUCCESS, true, ""};
    return false;
  }
  const tarnik::TZymOSInfo& os = *parts_->Opti->OSInfo;
  parts_->Facts = {os.OSName, os.MajorVersion, os.IsWow64, parts_->Opti->PageLockLimitFor()};
  std::string why;
  if (!parts_->Dll.Load(LibraryPath(), OwnVersion(), &why)) {
    *error = {Failure::Library, why, ERROR_SUCCESS, true, ""};
    return false;
  }
  return true;
}

const tarnik::TZymOSInfo& Engine::Os() const { return *parts_->Opti->OSInfo; }
int32_t Engine::MemoryMB() const { return parts_->Opti->MemoryMB; }
int32_t Engine::PageLockLimit() const { return parts_->Facts.PageLockLimit; }
bool Engine::TwoViews() const { return qordex::TwoViews(parts_->Facts); }
int32_t Engine::BootTimeout() const { return parts_->Opti->GetBootTimeout(); }
bool Engine::MultiOS() const { return parts_->Dll.IsMutliOS() != 0; }

std::string Engine::Account() const {
  char name[256], domain[256];
  DWORD n = sizeof name, d = sizeof domain;
  SID_NAME_USE use;
  HANDLE token = nullptr;
  char buffer[256];
  DWORD size = 0;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  const bool ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                  LookupAccountSidA(nullptr, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, name, &n, domain, &d, &use);
  CloseHandle(token);
  return ok ? std::string(domain) + "\\" + name : "";
}

ItemStatus Engine::StatusOf(const ToolItem& item) const {
  return static_cast<ItemStatus>(
      ItemState(item, parts_->Facts, [&] { return parts_->Dll.QordexNeedOpti(item.Category, item.Item) != 0; }));
}

std::vector<ItemStatus> Engine::StatusOf(const std::vector<const ToolItem*>& items, int threads,
                                         const std::function<void(size_t, ItemStatus)>& done) const {
  std::vector<ItemStatus> out(items.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < items.size();) {
        out[i] = StatusOf(*items[i]);
        if (done) done(i, out[i]);
      }
    });
  for (std::thread& t : pool) t.join();
  return out;
}

std::vector<ValueView> Engine::ValuesOf(const ToolItem& item) const {
  std::vector<ValueView> out;
  const bool two = TwoViews();
  for (const Target& t : TouchedTargets(item, parts_->Facts)) {
    ValueView v;
    v.What = t;
    v.Path = EditorPath(t.Where, two) + "\\" + t.Name;
    v.View = ViewLabel(t.Where, two);
    v.Now = ReadValue(t.Where, t.Name, &v.ReadError);
    for (bool optimize : {true, false})
      for (const PlannedState& p : PlannedStates(item, optimize, parts_->Facts))
        if (SamePlace(p.What.Where, t.Where) && SameText(p.What.Name, t.Name))
          (optimize ? v.AfterOptimize : v.AfterRestore) = p.After;
    out.push_back(v);
  }
  return out;
}

bool Engine::Plan(const ChangeRequest& request, ChangeResult* plan, Failure* error) const {
  if (request.What != ChangeRequest::Optimize && request.What != ChangeRequest::Restore) {
    *error = {Failure::BadInput, "the stand-in engine cannot roll back", ERROR_SUCCESS, true, ""};
    return false;
  }
  const bool optimize = request.What == ChangeRequest::Optimize;
  *plan = ChangeResult();
  plan->Command = optimize ? "apply" : "restore";
  plan->WhatIf = true;
  plan->IsWow64 = TwoViews();
  for (const ToolItem* item : request.Items) {
    plan->Items.push_back({ItemId(*item), item->Title, ""});
    if (item->Def) continue;
    BootOutcome boot;
    boot.Item = ItemId(*item);
    boot.Before = BootTimeout();
    boot.Planned = tarnik::PlanBootTimeout(optimize, optimize && MultiOS(), boot.Before);
    plan->Boot = boot;
  }
  std::string why;
  if (!PlanValues(request.Items, optimize, parts_->Facts, &plan->Values, &why)) {
    *error = {Failure::System, why, ERROR_SUCCESS, true, ""};
    return false;
  }
  return true;
}

bool Engine::Change(const ChangeRequest& request, ChangeResult* result, Failure* error) {
  if (!Plan(request, result, error)) return false;
  result->WhatIf = false;
  for (const ToolItem* item : request.Items) {
    if (request.What == ChangeRequest::Optimize)
      parts_->Dll.QordexOpti(item->Category, item->Item);
    else
      parts_->Dll.QordexRestore(item->Category, item->Item);
  }
  ReadBack(&result->Values);
  if (result->Boot) {
    result->Boot->After = BootTimeout();
    result->Boot->ReadBack = true;
  }
  for (size_t i = 0; i < request.Items.size(); ++i) result->Items[i].State = StatusText(StatusOf(*request.Items[i]));
  return true;
}

}  // namespace qordex
