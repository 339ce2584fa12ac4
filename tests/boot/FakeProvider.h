// The boot-configuration provider's double as the tests drive it: the DLL loaded by path,
// its class registered in the prefix, and the WMI locator's ProgID pointed at it while an
// object of this class lives.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Handles.h"
#include "SharedState.h"
#include "fake/BcdFake.h"

namespace boottest {

extern const char kLocatorProgIdClsidKey[];  // HKCR\WbemScripting.SWbemLocator\CLSID
extern const char kOriginalLocatorClsid[];   // the system's own locator class

// The ProgID's class as it stands now (in this process's view); empty when unset.
std::string LocatorClsid();

// Points the ProgID at Clsid while it lives; sets back what was there.
class ProgIdRedirect {
 public:
  explicit ProgIdRedirect(const std::string& Clsid);

 private:
  testbed::SavedValue saved_;
};

// The double: loaded, registered under its own class, reset, and (unless asked otherwise)
// answering for the ProgID. Everything is set back by the destructor.
class FakeProvider {
 public:
  explicit FakeProvider(bool Redirect = true);
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  bool Loaded() const { return static_cast<bool>(module_); }

  void Reset() const { reset_(); }
  void SetDisplayOrder(int count, int lower = 0) const { setDisplayOrder_(count, lower); }
  void SetTimeout(const VARIANT& value) const { setTimeout_(&value); }
  void SetTimeoutI4(LONG seconds) const;
  void RemoveTimeout() const { setTimeout_(nullptr); }
  void FailAt(int step, int mode) const { failAt_(step, mode); }
  std::vector<std::string> Calls() const;
  int LiveObjects() const { return liveObjects_(); }
  int ReleasedOutsideCom() const { return releasedOutsideCom_(); }
  int WriteCount() const { return writeCount_(); }
  int LastWritten() const { return lastWritten_(); }

 private:
  tarnik::UniqueModule module_;
  testbed::CreatedKey registration_;
  std::unique_ptr<ProgIdRedirect> redirect_;
  PFN_BcdFakeReset reset_ = nullptr;
  PFN_BcdFakeSetDisplayOrder setDisplayOrder_ = nullptr;
  PFN_BcdFakeSetTimeout setTimeout_ = nullptr;
  PFN_BcdFakeFailAt failAt_ = nullptr;
  PFN_BcdFakeCallCount callCount_ = nullptr;
  PFN_BcdFakeCall call_ = nullptr;
  PFN_BcdFakeLiveObjects liveObjects_ = nullptr;
  PFN_BcdFakeReleasedOutsideCom releasedOutsideCom_ = nullptr;
  PFN_BcdFakeWriteCount writeCount_ = nullptr;
  PFN_BcdFakeLastWritten lastWritten_ = nullptr;
};

}  // namespace boottest
