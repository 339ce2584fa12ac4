/*
 * Brings the double into the process and makes COM find it. The constructor loads the DLL, looks
 * up its exports, resets its state, registers its class and, if asked, points the locator's ProgID
 * at that class; from then on a test steers the double through the export pointers while the code
 * under test reaches it through COM. Registry reads and writes here use one view, kOwnView.
 */
#include "FakeProvider.h"

#include <gtest/gtest.h>

#include "TestBed.h"

namespace boottest {

const char kLocatorProgIdClsidKey[] = "WbemScripting.SWbemLocator\\CLSID";
const char kOriginalLocatorClsid[] = "{76A64158-CB41-11D1-8B02-00600806D9B6}";

namespace {

const char kFakeClassKey[] = "CLSID\\" BCDFAKE_CLSID_TEXT;
const char kFakeServerKey[] = "CLSID\\" BCDFAKE_CLSID_TEXT "\\InprocServer32";

// COM looks classes, ProgIDs and in-process servers up in the registry view of the
// process's own bitness, and the double is the DLL of that bitness.
constexpr REGSAM kOwnView = sizeof(void*) == 8 ? testbed::kView64 : testbed::kView32;

// The copy through c_str() ends at the first NUL, so a terminator stored with the registry data
// does not upset comparisons. A missing value and one of another type both give an empty string.
std::string TextOf(const testbed::Value& v) {
  if (!v.exists || v.type != REG_SZ) return std::string();
  return std::string(v.data.c_str());
}

template <typename F>
F Proc(HMODULE module, const char* name) {
  F f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (!f) ADD_FAILURE() << "bcdfake.dll has no export " << name;
  return f;
}

}  // namespace

std::string LocatorClsid() {
  return TextOf(testbed::GetValue(HKEY_CLASSES_ROOT, kLocatorProgIdClsidKey, "", kOwnView));
}

ProgIdRedirect::ProgIdRedirect(const std::string& Clsid)
    : saved_(HKEY_CLASSES_ROOT, kLocatorProgIdClsidKey, "", kOwnView) {
  saved_.Put(testbed::Value::Sz(Clsid));
}

// The class key is journalled before anything is written under it.
FakeProvider::FakeProvider(bool Redirect) : registration_(HKEY_CLASSES_ROOT, kFakeClassKey, kOwnView) {
  const std::string path = testbed::BinFolder() + "bcdfake.dll";
  module_.reset(LoadLibraryA(path.c_str()));
  // ADD_FAILURE does not stop the test, and the export pointers stay null after this return, so a
  // test must check Loaded() before it calls the other methods.
  if (!module_) {
    ADD_FAILURE() << "cannot load " << path << ": error " << GetLastError();
    return;
  }
  reset_ = Proc<PFN_BcdFakeReset>(module_.get(), "BcdFakeReset");
  setDisplayOrder_ = Proc<PFN_BcdFakeSetDisplayOrder>(module_.get(), "BcdFakeSetDisplayOrder");
  setTimeout_ = Proc<PFN_BcdFakeSetTimeout>(module_.get(), "BcdFakeSetTimeout");
  failAt_ = Proc<PFN_BcdFakeFailAt>(module_.get(), "BcdFakeFailAt");
  callCount_ = Proc<PFN_BcdFakeCallCount>(module_.get(), "BcdFakeCallCount");
  call_ = Proc<PFN_BcdFakeCall>(module_.get(), "BcdFakeCall");
  liveObjects_ = Proc<PFN_BcdFakeLiveObjects>(module_.get(), "BcdFakeLiveObjects");
  releasedOutsideCom_ = Proc<PFN_BcdFakeReleasedOutsideCom>(module_.get(), "BcdFakeReleasedOutsideCom");
  writeCount_ = Proc<PFN_BcdFakeWriteCount>(module_.get(), "BcdFakeWriteCount");
  lastWritten_ = Proc<PFN_BcdFakeLastWritten>(module_.get(), "BcdFakeLastWritten");
  // The double's state is global to its module, and the module may still be loaded from an earlier
  // test.
  reset_();
  testbed::PutValue(HKEY_CLASSES_ROOT, kFakeServerKey, "", testbed::Value::Sz(path), kOwnView);
  // "Both" lets COM create the locator directly in the caller's apartment, whichever kind that is,
  // with no proxy in between.
  testbed::PutValue(HKEY_CLASSES_ROOT, kFakeServerKey, "ThreadingModel", testbed::Value::Sz("Both"),
                    kOwnView);
  // Declared after registration_ and module_, redirect_ is destroyed before them, so the ProgID
  // stops naming the double while its class and DLL are still there.
  if (Redirect) redirect_ = std::make_unique<ProgIdRedirect>(BCDFAKE_CLSID_TEXT);
}

void FakeProvider::SetTimeoutI4(LONG seconds) const {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = seconds;
  setTimeout_(&v);
}

std::vector<std::string> FakeProvider::Calls() const {
  std::vector<std::string> calls;
  const int n = callCount_();
  for (int i = 0; i < n; ++i) {
    char line[512];
    // Lines longer than 511 characters arrive cut. A negative answer means the record shrank after
    // n was read.
    if (call_(i, line, sizeof line) >= 0) calls.push_back(line);
  }
  return calls;
}

}  // namespace boottest
