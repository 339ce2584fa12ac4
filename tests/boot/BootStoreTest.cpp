// The boot store through WMI: against the provider's double (ProgID pointed at it) and
// against Wine's own WMI, which has no boot-configuration provider.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <thread>

#include "BootFailures.h"
#include "BootStore.h"
#include "FakeProvider.h"
#include "TestBed.h"
#include "UQordexOpti.h"

namespace {

using boottest::FakeProvider;
using tarnik::TBcdOutcome;

// The calls of the boot-manager chain, steps 1 to 6, as the double records them.
const std::vector<std::string> kChain = {
    "locator.ConnectServer flags=1 args=BSTR:\".\",BSTR:\"root\\wmi\" result=yes",
    "services.Security_ flags=2 args= result=yes",
    "security.ImpersonationLevel flags=4 args=I4:3 named=-3 result=no",
    "services.Get flags=1 args=BSTR:\"BcdStore\" result=yes",
    "storeclass.OpenStore flags=1 args=BSTR:\"\",BYREF|VARIANT:EMPTY result=no",
    "store.OpenObject flags=1 args=BSTR:\"{9dea862c-5cdd-4e70-acc1-f32b344d4795}\",BYREF|VARIANT:EMPTY result=no",
};

std::vector<std::string> ChainThen(std::initializer_list<std::string> more) {
  std::vector<std::string> calls = kChain;
  calls.insert(calls.end(), more);
  return calls;
}

bool InCom() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  return SUCCEEDED(CoGetApartmentType(&type, &qualifier));
}

// Runs f on a thread of its own, so that the thread's COM state is the test's alone.
void OnThread(const std::function<void()>& f) { std::thread(f).join(); }

class BootStore : public testing::Test {
 protected:
  void SetUp() override {
    opti_ = std::make_unique<tarnik::TQordexOpti>();
    if (opti_->OSInfo->MajorVersion < 6) GTEST_SKIP() << "no boot store before version 6";
    ASSERT_FALSE(InCom()) << "the test thread must start outside COM";
    ASSERT_TRUE(fake_.Loaded());
    fake_.SetTimeoutI4(6);
  }
  // Nothing of the double outlives an operation, and nothing was freed after COM was left.
  void ExpectAllReleased(const std::string& context) {
    EXPECT_EQ(fake_.LiveObjects(), 0) << context;
    EXPECT_EQ(fake_.ReleasedOutsideCom(), 0) << context;
    EXPECT_FALSE(InCom()) << context << ": COM left initialised";
  }
  std::unique_ptr<tarnik::TQordexOpti> opti_;
  FakeProvider fake_;
  testbed::BootIniFile bootIni_;  // version 6 must not write it; if it does, it goes again
};

TEST_F(BootStore, HasMultipleOSMakesTheStepTable) {
  EXPECT_TRUE(opti_->HasMultipleOS());
  EXPECT_EQ(fake_.Calls(), ChainThen({"bootmgr.GetElement flags=1 args=I4:603979777,BYREF|VARIANT:EMPTY result=no",
                                      "element.Ids flags=2 args= result=yes"}));
  ExpectAllReleased("HasMultipleOS");
}

TEST_F(BootStore, GetBcdTimeoutMakesTheStepTable) {
  EXPECT_EQ(opti_->GetBcdTimeout(), 6);
  EXPECT_EQ(fake_.Calls(), ChainThen({"bootmgr.GetElement flags=1 args=I4:620756996,BYREF|VARIANT:EMPTY result=no",
                                      "element.Integer flags=3 args= result=yes"}));
  ExpectAllReleased("GetBcdTimeout");
}

TEST_F(BootStore, SetBcdTimeoutMakesTheStepTable) {
  opti_->SetBcdTimeout(45);
  EXPECT_EQ(fake_.Calls(), ChainThen({"bootmgr.SetIntegerElement flags=1 args=I4:620756996,BYREF|I4:45 result=no"}));
  EXPECT_EQ(fake_.WriteCount(), 1);
  EXPECT_EQ(fake_.LastWritten(), 45);
  ExpectAllReleased("SetBcdTimeout");
}

TEST_F(BootStore, DisplayOrderCounts) {
  testbed::TarnikDll dll;
  ASSERT_TRUE(dll.module);
  const struct {
    int count, lower;
    bool multiple;
  } cases[] = {
      {BCDFAKE_NO_ELEMENT, 0, false}, {BCDFAKE_NOT_ARRAY, 0, false}, {0, 0, false}, {1, 0, false},
      {2, 0, true},  {10, 0, true},  {1, 1, false}, {2, 1, true},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const auto& c = cases[i];
    fake_.SetDisplayOrder(c.count, c.lower);
    EXPECT_EQ(opti_->HasMultipleOS(), c.multiple) << "row " << i;
    EXPECT_EQ(dll.IsMutliOS(), c.multiple ? 1 : 0) << "row " << i << " through the export";
    int64_t count = -1;
    const TBcdOutcome outcome = tarnik::ReadBcdDisplayOrderCount(count);
    if (c.count == BCDFAKE_NO_ELEMENT) {
      EXPECT_EQ(outcome.FailedStep, tarnik::bsReadIds) << "row " << i;  // GetElement delivered null
      EXPECT_EQ(count, -1) << "row " << i << ": the count is set only when every step worked";
    } else {
      EXPECT_EQ(outcome.FailedStep, tarnik::bsNone) << "row " << i;
      EXPECT_EQ(count, c.count < 0 ? 0 : c.count) << "row " << i;
    }
    ExpectAllReleased("row " + std::to_string(i));
  }
}

TEST_F(BootStore, TimeoutFormsAndTheFallback) {
  struct Case {
    const char* what;
    VARIANT value;
    int32_t expected;
  };
  auto i4 = [](LONG n) { VARIANT v; VariantInit(&v); v.vt = VT_I4; v.lVal = n; return v; };
  auto i8 = [](LONGLONG n) { VARIANT v; VariantInit(&v); v.vt = VT_I8; v.llVal = n; return v; };
  auto ui8 = [](ULONGLONG n) { VARIANT v; VariantInit(&v); v.vt = VT_UI8; v.ullVal = n; return v; };
  auto text = [](const wchar_t* t) { VARIANT v; VariantInit(&v); v.vt = VT_BSTR; v.bstrVal = SysAllocString(t); return v; };
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  std::vector<Case> cases = {
      {"I4 0", i4(0), 0},       {"I4 6", i4(6), 6},        {"I4 45", i4(45), 45},
      {"text 45", text(L"45"), 45},  {"text 0", text(L"0"), 0}, {"text abc", text(L"abc"), 30},
      {"I8 45", i8(45), 45},    {"UI8 6", ui8(6), 6},     {"I8 2^32", i8(INT64_C(4294967296)), 30},
      {"I8 below the range", i8(INT64_C(-2147483649)), 30}, {"text 2^40", text(L"1099511627776"), 30},
      {"null", null, 30},
  };
  for (Case& c : cases) {
    fake_.SetTimeout(c.value);
    EXPECT_EQ(opti_->GetBcdTimeout(), c.expected) << c.what;
    EXPECT_EQ(opti_->GetBootTimeout(), c.expected) << c.what << " through the version switch";
    ExpectAllReleased(c.what);
    VariantClear(&c.value);
  }
  fake_.RemoveTimeout();
  EXPECT_EQ(opti_->GetBcdTimeout(), 30) << "no timeout element";
  int32_t seconds = -7;
  EXPECT_EQ(tarnik::ReadBcdTimeout(seconds).FailedStep, tarnik::bsReadInteger);
  EXPECT_EQ(seconds, -7);
  ExpectAllReleased("no timeout element");
}

TEST_F(BootStore, WritesAreClampedAndReadBack) {
  bootIni_.Remove();
  const struct {
    int32_t value, written;
  } cases[] = {{150, 99}, {-5, 0}, {99, 99}, {0, 0}, {100, 99}, {INT_MIN, 0}, {INT_MAX, 99}, {6, 6}};
  for (const auto& c : cases) {
    fake_.Reset();
    opti_->SetBootTimeout(c.value);  // version 6 and later: the store
    EXPECT_EQ(fake_.WriteCount(), 1) << c.value;
    EXPECT_EQ(fake_.LastWritten(), c.written) << c.value;
    const std::vector<std::string> calls = fake_.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "bootmgr.SetIntegerElement flags=1 args=I4:620756996,BYREF|I4:" +
                                std::to_string(c.written) + " result=no");
    EXPECT_EQ(opti_->GetBootTimeout(), c.written) << c.value;
    ExpectAllReleased(std::to_string(c.value));
  }
  EXPECT_FALSE(bootIni_.Exists()) << "version 6 wrote c:\\boot.ini";
}

// Every injected failure: which step each operation names, its fixed answer, and that the
// chain broken there released everything before COM was left.
TEST_F(BootStore, InjectedFailures) {
  for (const boottest::BootFailure& f : boottest::BootFailures()) {
    const std::string row = boottest::Describe(f);
    // What the walks name.
    fake_.Reset();
    fake_.SetTimeoutI4(6);
    fake_.FailAt(f.step, f.mode);
    int64_t count = -1;
    int32_t seconds = -1;
    const TBcdOutcome display = tarnik::ReadBcdDisplayOrderCount(count);
    const TBcdOutcome timeout = tarnik::ReadBcdTimeout(seconds);
    const TBcdOutcome write = tarnik::WriteBcdTimeout(5);
    EXPECT_EQ(display.FailedStep, f.display) << row << ": " << tarnik::BcdStepName(display.FailedStep);
    EXPECT_EQ(timeout.FailedStep, f.timeout) << row << ": " << tarnik::BcdStepName(timeout.FailedStep);
    EXPECT_EQ(write.FailedStep, f.write) << row << ": " << tarnik::BcdStepName(write.FailedStep);
    ExpectAllReleased(row + " (walks)");

    // The fixed answers.
    fake_.Reset();
    fake_.SetTimeoutI4(6);
    fake_.FailAt(f.step, f.mode);
    EXPECT_EQ(opti_->HasMultipleOS(), f.listsTwo) << row;
    EXPECT_EQ(opti_->GetBcdTimeout(), f.timeout == tarnik::bsNone ? 6 : 30) << row;
    opti_->SetBcdTimeout(5);
    EXPECT_EQ(fake_.WriteCount(), f.written ? 1 : 0) << row;
    ExpectAllReleased(row);
  }
}

TEST_F(BootStore, ClassNotRegistered) {
  // The ProgID names a class that nothing registers.
  boottest::ProgIdRedirect nowhere("{5B0C7E2A-3D41-4F6B-9A8E-000000000000}");
  testbed::TarnikDll dll;
  ASSERT_TRUE(dll.module);
  EXPECT_EQ(dll.IsMutliOS(), 0);
  EXPECT_FALSE(opti_->HasMultipleOS());
  EXPECT_EQ(opti_->GetBcdTimeout(), 30);
  opti_->SetBcdTimeout(5);
  int32_t seconds = 0;
  const TBcdOutcome outcome = tarnik::ReadBcdTimeout(seconds);
  EXPECT_EQ(outcome.FailedStep, tarnik::bsCreateLocator);
  EXPECT_EQ(outcome.Code, REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(fake_.Calls().empty());
  EXPECT_EQ(fake_.WriteCount(), 0);
  EXPECT_FALSE(InCom());
}

// A thread already in a single-threaded apartment keeps its initialisation count.
TEST_F(BootStore, ThreadInASingleThreadedApartment) {
  OnThread([&] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_TRUE(opti_->HasMultipleOS());
    EXPECT_EQ(opti_->GetBcdTimeout(), 6);
    opti_->SetBcdTimeout(7);
    EXPECT_EQ(fake_.WriteCount(), 1);
    // Still in the apartment, once: one more join answers S_FALSE, and two leaves end it.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    const HRESULT after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(after, S_OK) << "the operations left an extra initialisation behind";
    if (SUCCEEDED(after)) CoUninitialize();
  });
  EXPECT_EQ(fake_.LiveObjects(), 0);
}

// A thread of the multithreaded apartment: CoInitialize fails there, the chain is still
// made, and the thread is not taken out of its apartment.
TEST_F(BootStore, ThreadInTheMultithreadedApartment) {
  OnThread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_TRUE(opti_->HasMultipleOS());
    EXPECT_EQ(opti_->GetBcdTimeout(), 6);
    opti_->SetBcdTimeout(7);
    EXPECT_EQ(fake_.WriteCount(), 1);
    EXPECT_EQ(fake_.Calls().size(), 3 * kChain.size() + 2 + 2 + 1);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE) << "the thread left the multithreaded apartment";
    CoUninitialize();  // the test's own
    const HRESULT after = CoInitialize(nullptr);
    EXPECT_EQ(after, S_OK);
    if (SUCCEEDED(after)) CoUninitialize();
  });
  EXPECT_EQ(fake_.LiveObjects(), 0);
}

TEST_F(BootStore, ThreadOutsideComIsLeftOutside) {
  OnThread([&] {
    EXPECT_TRUE(opti_->HasMultipleOS());
    EXPECT_FALSE(InCom());
    EXPECT_EQ(fake_.ReleasedOutsideCom(), 0);
  });
  EXPECT_EQ(fake_.LiveObjects(), 0);
}

// Wine's own WMI answers the locator and root\wmi but has no BcdStore class.
class WineOwnWmi : public testing::Test {
 protected:
  void SetUp() override {
    opti_ = std::make_unique<tarnik::TQordexOpti>();
    if (opti_->OSInfo->MajorVersion < 6) GTEST_SKIP() << "no boot store before version 6";
    ASSERT_EQ(boottest::LocatorClsid(), boottest::kOriginalLocatorClsid);
    bootIni_.Remove();
  }
  std::unique_ptr<tarnik::TQordexOpti> opti_;
  testbed::BootIniFile bootIni_;
};

TEST_F(WineOwnWmi, FixedAnswersAndNothingWritten) {
  testbed::TarnikDll dll;
  ASSERT_TRUE(dll.module);
  EXPECT_EQ(dll.IsMutliOS(), 0);
  EXPECT_FALSE(opti_->HasMultipleOS());
  EXPECT_EQ(opti_->GetBcdTimeout(), 30);
  EXPECT_EQ(opti_->GetBootTimeout(), 30);
  opti_->SetBcdTimeout(5);
  opti_->SetBootTimeout(5);
  EXPECT_EQ(opti_->GetBcdTimeout(), 30);
  int32_t seconds = -1;
  const TBcdOutcome outcome = tarnik::ReadBcdTimeout(seconds);
  EXPECT_EQ(outcome.FailedStep, tarnik::bsGetStoreClass) << tarnik::BcdStepName(outcome.FailedStep);
  EXPECT_EQ(outcome.Code, static_cast<HRESULT>(0x80041002));  // not found
  EXPECT_EQ(seconds, -1);
  EXPECT_FALSE(bootIni_.Exists()) << "c:\\boot.ini written on version 6";
  EXPECT_FALSE(InCom());
}

// Before version 6 the multi-OS test asks nothing of COM, even where a provider would answer.
TEST(BootStoreBeforeVersion6, NoComCallAtAll) {
  tarnik::TQordexOpti opti;
  if (opti.OSInfo->MajorVersion >= 6) GTEST_SKIP() << "version 5 only";
  FakeProvider fake;
  ASSERT_TRUE(fake.Loaded());
  testbed::TarnikDll dll;
  ASSERT_TRUE(dll.module);
  EXPECT_FALSE(opti.HasMultipleOS());
  EXPECT_EQ(dll.IsMutliOS(), 0);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_EQ(fake.LiveObjects(), 0);
  EXPECT_FALSE(InCom());
  // The double was there to answer: the walk itself, which makes no version test, reaches it.
  int64_t count = 0;
  EXPECT_EQ(tarnik::ReadBcdDisplayOrderCount(count).FailedStep, tarnik::bsNone);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(fake.Calls().empty());
}

}  // namespace
