// Shared parts of the reliability tests: a host-like process, the catalogue as a model of
// what each call may change, whole-registry exports and their differences, and the leak
// probes (handle values, PagefileUsage).
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CatalogueModel.h"
#include "Handles.h"
#include "SharedState.h"
#include "TestBed.h"

namespace reliability {

enum Export { exNeed, exOpti, exRestore, exMultiOS };
const char* ExportName(Export e);

struct Call {
  Export what;
  int category, item;
};
std::string Describe(const Call& c);

// Makes one call through the DLL; the check's and the multi-OS test's answer, else 0.
int Make(const testbed::TarnikDll& dll, const Call& c);

using testbed::System;
using testbed::ThisSystem;
using testbed::Touch;

// The values an apply or restore of (category, item) writes or deletes on this system, with
// what it leaves; empty where the item's condition fails or the category does not list it.
std::vector<Touch> TouchesOf(const System& s, int category, int item, bool apply);
// Every value the catalogue's checks and sets touch, in each view.
std::vector<Touch> AllTouches(const System& s);

// The expected end state of the values a sequence of calls wrote, computed from the model.
class Model {
 public:
  explicit Model(const System& s) : system_(s) {}
  void Apply(const Call& c);
  // Values the calls so far may have changed, with the state each must now hold.
  const std::map<std::tuple<HKEY, std::string, std::string, REGSAM>, testbed::Value>& Expected() const {
    return expected_;
  }
  void Clear() { expected_.clear(); }

 private:
  System system_;
  std::map<std::tuple<HKEY, std::string, std::string, REGSAM>, testbed::Value> expected_;
};

// A whole-registry export (regedit /E), as a set of lines, each "[key]" or "[key] value-line".
struct RegistryExport {
  std::set<std::string> lines;
};
RegistryExport ExportRegistry();
// Lines in one export and not the other.
std::vector<std::string> Difference(const RegistryExport& before, const RegistryExport& after);
// True when a differing line belongs to one of the touches (its key, or a level above it that
// a write created, or one of its values).
bool Explained(const std::string& line, const std::vector<Touch>& touches);

// The handle value the process would get next: Wine hands out the lowest free slot.
uintptr_t NextHandleValue();
// The process's committed private memory.
size_t PagefileUsage();

// The host as a real one is: its GUI libraries loaded (the common controls among them), and
// the Program Files folder pointed at a small one of the test's own, so that the component
// probes read small files. Everything is set back by the destructor.
class HostLikeProcess {
 public:
  HostLikeProcess();
  ~HostLikeProcess();
  HostLikeProcess(const HostLikeProcess&) = delete;
  HostLikeProcess& operator=(const HostLikeProcess&) = delete;

 private:
  tarnik::UniqueModule comctl_;
  testbed::SavedValue programFiles_;
};

}  // namespace reliability
