// The boot store's double failing at one step in one way, for every step and way: the step
// each of the library's three walks then names, and what the library answers. Driven
// directly by the boot-store tests and from several host threads through the exports by
// the reliability tests.
#pragma once

#include <string>
#include <vector>

#include "Automation.h"
#include "fake/BcdFake.h"

namespace boottest {

struct BootFailure {
  int step, mode;  // BcdFakeStep, BcdFakeMode
  // The step each walk names as failed; bsNone where it worked.
  tarnik::TBcdStep display, timeout, write;
  bool listsTwo;  // the display order reads as the double's two entries
  bool written;   // a timeout write reaches the store
};

// A method or property that delivers no object breaks the chain at the next step that
// needs it. The class factory has no member names to refuse, and the impersonation level
// is a property put, which delivers nothing anyway: those two rows change nothing.
inline const std::vector<BootFailure>& BootFailures() {
  using namespace tarnik;
  static const std::vector<BootFailure> kRows = {
      // step, mode: display, timeout, write; lists two, written
      {fsCreate, fmNoObject, bsCreateLocator, bsCreateLocator, bsCreateLocator, false, false},
      {fsCreate, fmError, bsCreateLocator, bsCreateLocator, bsCreateLocator, false, false},
      {fsCreate, fmUnknownName, bsNone, bsNone, bsNone, true, true},
      {fsConnectServer, fmNoObject, bsGetSecurity, bsGetSecurity, bsGetSecurity, false, false},
      {fsConnectServer, fmError, bsConnectServer, bsConnectServer, bsConnectServer, false, false},
      {fsConnectServer, fmUnknownName, bsConnectServer, bsConnectServer, bsConnectServer, false, false},
      {fsSecurity, fmNoObject, bsSetImpersonation, bsSetImpersonation, bsSetImpersonation, false, false},
      {fsSecurity, fmError, bsGetSecurity, bsGetSecurity, bsGetSecurity, false, false},
      {fsSecurity, fmUnknownName, bsGetSecurity, bsGetSecurity, bsGetSecurity, false, false},
      {fsImpersonation, fmNoObject, bsNone, bsNone, bsNone, true, true},
      {fsImpersonation, fmError, bsSetImpersonation, bsSetImpersonation, bsSetImpersonation, false, false},
      {fsImpersonation, fmUnknownName, bsSetImpersonation, bsSetImpersonation, bsSetImpersonation, false, false},
      {fsGet, fmNoObject, bsOpenStore, bsOpenStore, bsOpenStore, false, false},
      {fsGet, fmError, bsGetStoreClass, bsGetStoreClass, bsGetStoreClass, false, false},
      {fsGet, fmUnknownName, bsGetStoreClass, bsGetStoreClass, bsGetStoreClass, false, false},
      {fsOpenStore, fmNoObject, bsOpenBootManager, bsOpenBootManager, bsOpenBootManager, false, false},
      {fsOpenStore, fmError, bsOpenStore, bsOpenStore, bsOpenStore, false, false},
      {fsOpenStore, fmUnknownName, bsOpenStore, bsOpenStore, bsOpenStore, false, false},
      {fsOpenObject, fmNoObject, bsGetElement, bsGetElement, bsSetIntegerElement, false, false},
      {fsOpenObject, fmError, bsOpenBootManager, bsOpenBootManager, bsOpenBootManager, false, false},
      {fsOpenObject, fmUnknownName, bsOpenBootManager, bsOpenBootManager, bsOpenBootManager, false, false},
      {fsGetElement, fmNoObject, bsReadIds, bsReadInteger, bsNone, false, true},
      {fsGetElement, fmError, bsGetElement, bsGetElement, bsNone, false, true},
      {fsGetElement, fmUnknownName, bsGetElement, bsGetElement, bsNone, false, true},
      // Ids delivering no array is a count of 0.
      {fsIds, fmNoObject, bsNone, bsNone, bsNone, false, true},
      {fsIds, fmError, bsReadIds, bsNone, bsNone, false, true},
      {fsIds, fmUnknownName, bsReadIds, bsNone, bsNone, false, true},
      {fsInteger, fmNoObject, bsNone, bsConvertTimeout, bsNone, true, true},
      {fsInteger, fmError, bsNone, bsReadInteger, bsNone, true, true},
      {fsInteger, fmUnknownName, bsNone, bsReadInteger, bsNone, true, true},
      // A refused write answers false: the walk does not notice it.
      {fsSetIntegerElement, fmNoObject, bsNone, bsNone, bsNone, true, false},
      {fsSetIntegerElement, fmError, bsNone, bsNone, bsSetIntegerElement, true, false},
      {fsSetIntegerElement, fmUnknownName, bsNone, bsNone, bsSetIntegerElement, true, false},
  };
  return kRows;
}

inline std::string Describe(const BootFailure& f) {
  static const char* const kModes[] = {"no object", "error", "unknown name"};
  return "step " + std::to_string(f.step) + ", " + kModes[f.mode];
}

}  // namespace boottest
