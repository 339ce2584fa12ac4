#include "BootStore.h"

#include <exception>

#include "UQordexOpti.h"

namespace tarnik {

namespace {

const wchar_t kLocatorProgId[] = L"WbemScripting.SWbemLocator";
const wchar_t kServer[] = L".";
const wchar_t kNamespace[] = L"root\\wmi";
constexpr int32_t kImpersonate = 3;
const wchar_t kStoreClass[] = L"BcdStore";
const wchar_t kSystemStore[] = L"";
const wchar_t kBootManagerId[] = L"{9dea862c-5cdd-4e70-acc1-f32b344d4795}";
constexpr int32_t kDisplayOrder = 0x24000001;  // BcdBootMgrObjectList_DisplayOrder
constexpr int32_t kTimeout = 0x25000004;       // BcdBootMgrInteger_Timeout
constexpr WORD kMethodOrGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// The objects of one walk, each owned by its variable. Declared in the order they are
// obtained, so that they are released last first.
struct TBootManagerChain {
  UniqueVariant Locator;
  UniqueVariant Services;
  UniqueVariant Security;
  UniqueVariant StoreClass;
  UniqueVariant Store;
  UniqueVariant BootManager;
  UniqueVariant Element;
  UniqueVariant Value;

  // Steps 1 to 6: from the locator to the boot manager object.
  void Open() {
    Locator = UniqueVariant::FromDispatch(CreateAutomationObject(kLocatorProgId));
    InvokeMember(Locator.get(), L"ConnectServer", DISPATCH_METHOD, TDispArgs().Text(kServer).Text(kNamespace),
                 Services.put(), bsConnectServer);
    InvokeMember(Services.get(), L"Security_", DISPATCH_PROPERTYGET, TDispArgs(), Security.put(), bsGetSecurity);
    // Impersonation must be set before the connection is used for anything else.
    InvokeMember(Security.get(), L"ImpersonationLevel", DISPATCH_PROPERTYPUT, TDispArgs().Int32(kImpersonate),
                 nullptr, bsSetImpersonation, iuPropertyPut);
    InvokeMember(Services.get(), L"Get", DISPATCH_METHOD, TDispArgs().Text(kStoreClass), StoreClass.put(),
                 bsGetStoreClass);
    // OpenStore, OpenObject and GetElement answer a Boolean that is not asked for: whether
    // they worked shows in whether their out-parameter holds an object for the next step.
    InvokeMember(StoreClass.get(), L"OpenStore", DISPATCH_METHOD, TDispArgs().Text(kSystemStore).Out(Store.put()),
                 nullptr, bsOpenStore);
    InvokeMember(Store.get(), L"OpenObject", DISPATCH_METHOD,
                 TDispArgs().Text(kBootManagerId).Out(BootManager.put()), nullptr, bsOpenBootManager);
  }

  // Step 7a or 7b.
  void GetElement(int32_t type) {
    InvokeMember(BootManager.get(), L"GetElement", DISPATCH_METHOD, TDispArgs().Int32(type).Out(Element.put()),
                 nullptr, bsGetElement);
  }
};

// Runs one walk under its own COM initialisation. The chain lives inside the protected
// region, so every object is released before the guard leaves COM.
template <typename Walk>
TBcdOutcome WithChain(Walk walk) {
  const TComInit com;  // the chain is attempted whatever CoInitialize answered
  TBcdOutcome outcome;
  try {
    TBootManagerChain chain;
    walk(chain);
  } catch (const TAutomationError& e) {
    outcome.FailedStep = e.Step;
    outcome.Code = e.Code;
  } catch (const std::bad_alloc&) {
    outcome.FailedStep = bsInternal;
    outcome.Code = E_OUTOFMEMORY;
  } catch (...) {
    outcome.FailedStep = bsInternal;
    outcome.Code = E_FAIL;
  }
  return outcome;
}

}  // namespace

int32_t ClampBcdTimeout(int32_t Value) { return Value > 99 ? 99 : Value < 0 ? 0 : Value; }

TBcdOutcome ReadBcdDisplayOrderCount(int64_t& Count) {
  return WithChain([&](TBootManagerChain& chain) {
    chain.Open();
    chain.GetElement(kDisplayOrder);
    InvokeMember(chain.Element.get(), L"Ids", DISPATCH_PROPERTYGET, TDispArgs(), chain.Value.put(), bsReadIds);
    const VARIANT* value = &chain.Value.get();
    if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
    int64_t count = 0;
    if (value->vt & VT_ARRAY) {
      SAFEARRAY* array = (value->vt & VT_BYREF) ? (value->pparray ? *value->pparray : nullptr) : value->parray;
      if (!array) throw TAutomationError(bsReadIds, E_POINTER);
      LONG lower = 0, upper = 0;
      HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
      if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
      if (FAILED(hr)) throw TAutomationError(bsReadIds, hr);
      count = EntryCountFromBounds(lower, upper);
    }
    Count = count;
  });
}

TBcdOutcome ReadBcdTimeout(int32_t& Seconds) {
  return WithChain([&](TBootManagerChain& chain) {
    chain.Open();
    chain.GetElement(kTimeout);
    InvokeMember(chain.Element.get(), L"Integer", kMethodOrGet, TDispArgs(), chain.Value.put(), bsReadInteger);
    const std::optional<int32_t> seconds = Int32FromVariant(chain.Value.get());
    if (!seconds) throw TAutomationError(bsConvertTimeout, DISP_E_TYPEMISMATCH);
    Seconds = *seconds;
  });
}

TBcdOutcome WriteBcdTimeout(int32_t Seconds) {
  return WithChain([&](TBootManagerChain& chain) {
    chain.Open();
    LONG value = Seconds;
    InvokeMember(chain.BootManager.get(), L"SetIntegerElement", DISPATCH_METHOD,
                 TDispArgs().Int32(kTimeout).Int32Ref(&value), nullptr, bsSetIntegerElement);
  });
}

bool TQordexOpti::HasMultipleOS() {
  int64_t count = 0;
  if (OSInfo->MajorVersion < 6) return false;  // no boot store before version 6; COM is not touched
  ReadBcdDisplayOrderCount(count);
  return count > 1;
}

int32_t TQordexOpti::GetBcdTimeout() {
  int32_t seconds = kBootTimeoutFallback;
  ReadBcdTimeout(seconds);
  return seconds;
}

void TQordexOpti::SetBcdTimeout(int32_t Value) {
  const int32_t clamped = ClampBcdTimeout(Value);  // before COM is touched
  WriteBcdTimeout(clamped);
}

}  // namespace tarnik
