#include "Automation.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "../Global/TextToInt.h"

namespace tarnik {

UniqueVariant UniqueVariant::FromDispatch(UniqueDispatch object) {
  UniqueVariant v;
  v.v_.vt = VT_DISPATCH;
  v.v_.pdispVal = object.release();
  return v;
}

UniqueVariant UniqueVariant::FromText(const wchar_t* text) {
  UniqueBstr bstr(SysAllocString(text));
  if (text && !bstr) throw TarnikError("Out of memory");
  UniqueVariant v;
  v.v_.vt = VT_BSTR;
  v.v_.bstrVal = bstr.release();
  return v;
}

UniqueVariant UniqueVariant::FromInt32(int32_t value) {
  UniqueVariant v;
  v.v_.vt = VT_I4;
  v.v_.lVal = value;
  return v;
}

UniqueVariant UniqueVariant::ByRef(VARTYPE vt, void* target) {
  UniqueVariant v;
  v.v_.vt = static_cast<VARTYPE>(VT_BYREF | vt);
  v.v_.byref = target;
  return v;
}

void UniqueExcepInfo::reset() {
  // A provider may defer filling the record; its strings are freed either way.
  if (info_.bstrSource) SysFreeString(info_.bstrSource);
  if (info_.bstrDescription) SysFreeString(info_.bstrDescription);
  if (info_.bstrHelpFile) SysFreeString(info_.bstrHelpFile);
  info_ = EXCEPINFO();
}

const char* BcdStepName(TBcdStep step) {
  switch (step) {
    case bsNone: return "none";
    case bsCreateLocator: return "CreateLocator";
    case bsConnectServer: return "ConnectServer";
    case bsGetSecurity: return "Security_";
    case bsSetImpersonation: return "ImpersonationLevel";
    case bsGetStoreClass: return "Get";
    case bsOpenStore: return "OpenStore";
    case bsOpenBootManager: return "OpenObject";
    case bsGetElement: return "GetElement";
    case bsReadIds: return "Ids";
    case bsReadInteger: return "Integer";
    case bsConvertTimeout: return "ConvertTimeout";
    case bsSetIntegerElement: return "SetIntegerElement";
    case bsInternal: return "Internal";
  }
  return "unknown";
}

namespace {

std::string StepMessage(TBcdStep step, HRESULT code) {
  char text[96];
  std::snprintf(text, sizeof text, "Boot store step %s failed: 0x%08lX", BcdStepName(step),
                static_cast<unsigned long>(code));
  return text;
}

}  // namespace

TAutomationError::TAutomationError(TBcdStep step, HRESULT code)
    : TarnikError(StepMessage(step, code)), Step(step), Code(code) {}

TDispArgs& TDispArgs::Text(const wchar_t* text) {
  items_.push_back(UniqueVariant::FromText(text));
  return *this;
}

TDispArgs& TDispArgs::Int32(int32_t value) {
  items_.push_back(UniqueVariant::FromInt32(value));
  return *this;
}

TDispArgs& TDispArgs::Out(VARIANT* target) {
  items_.push_back(UniqueVariant::ByRef(VT_VARIANT, target));
  return *this;
}

TDispArgs& TDispArgs::Int32Ref(LONG* target) {
  items_.push_back(UniqueVariant::ByRef(VT_I4, target));
  return *this;
}

std::vector<VARIANTARG> TDispArgs::Reversed() const {
  std::vector<VARIANTARG> out;
  out.reserve(items_.size());
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) out.push_back(it->get());
  return out;
}

IDispatch* DispatchIn(const VARIANT& value) {
  const VARIANT* v = &value;
  // A chain of references is followed only as far as a sane provider nests them.
  for (int depth = 0; depth < 8; ++depth) {
    switch (v->vt) {
      case VT_DISPATCH: return v->pdispVal;
      case VT_BYREF | VT_DISPATCH: return v->ppdispVal ? *v->ppdispVal : nullptr;
      case VT_BYREF | VT_VARIANT:
        if (!v->pvarVal) return nullptr;
        v = v->pvarVal;
        break;
      default: return nullptr;
    }
  }
  return nullptr;
}

void InvokeMember(const VARIANT& Target, const wchar_t* Name, WORD Flags, const TDispArgs& Args, VARIANT* Result,
                  TBcdStep Step, TInvokeUse Use) {
  IDispatch* object = DispatchIn(Target);
  if (!object) throw TAutomationError(Step, DISP_E_MEMBERNOTFOUND);

  LPOLESTR names[1] = {const_cast<LPOLESTR>(Name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) throw TAutomationError(Step, hr);

  std::vector<VARIANTARG> args = Args.Reversed();
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params = {};
  params.cArgs = static_cast<UINT>(args.size());
  params.rgvarg = args.empty() ? nullptr : args.data();
  if (Use == iuPropertyPut) {
    // A property put names its value argument, as IDispatch requires.
    params.cNamedArgs = 1;
    params.rgdispidNamedArgs = &putId;
  }
  UniqueExcepInfo excep;
  UINT argError = 0;
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, Flags, &params, Result, excep.put(), &argError);
  if (FAILED(hr)) {
    // A provider's own error travels in the exception record; it names the failure better.
    if (hr == DISP_E_EXCEPTION) {
      EXCEPINFO& info = excep.get();
      if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
      if (FAILED(info.scode)) hr = info.scode;
    }
    throw TAutomationError(Step, hr);
  }
}

UniqueDispatch CreateAutomationObject(const wchar_t* ProgId) {
  CLSID clsid = {};
  HRESULT hr = CLSIDFromProgID(ProgId, &clsid);
  if (FAILED(hr)) throw TAutomationError(bsCreateLocator, hr);
  UniqueDispatch object;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(object.put()));
  if (FAILED(hr)) throw TAutomationError(bsCreateLocator, hr);
  if (!object) throw TAutomationError(bsCreateLocator, E_POINTER);
  return object;
}

int64_t EntryCountFromBounds(LONG Lower, LONG Upper) {
  return Upper < Lower ? 0 : static_cast<int64_t>(Upper) - static_cast<int64_t>(Lower) + 1;
}

namespace {

std::optional<int32_t> FromInt64(int64_t n) {
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(n);
}

std::optional<int32_t> FromUInt64(uint64_t n) {
  if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return static_cast<int32_t>(n);
}

std::optional<int32_t> FromDouble(double d) {
  // Only whole numbers: a fraction is no count of seconds, as in c:\boot.ini.
  if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
  if (d < -2147483648.0 || d > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(d);
}

std::optional<int32_t> FromText(const wchar_t* text, UINT length) {
  std::string narrow;
  narrow.reserve(length);
  for (UINT i = 0; i < length; ++i) {
    if (text[i] > 0x7F) return std::nullopt;  // no digit or sign outside ASCII
    narrow.push_back(static_cast<char>(text[i]));
  }
  // Two different fallbacks agree only when the text holds a number.
  const int a = TextToIntDef(narrow, 0);
  const int b = TextToIntDef(narrow, 1);
  if (a != b) return std::nullopt;
  return a;
}

}  // namespace

std::optional<int32_t> Int32FromVariant(const VARIANT& Value) {
  const VARIANT* v = &Value;
  for (int depth = 0; depth < 8 && v->vt == (VT_BYREF | VT_VARIANT); ++depth) {
    if (!v->pvarVal) return std::nullopt;
    v = v->pvarVal;
  }
  const bool byRef = (v->vt & VT_BYREF) != 0;
  if (byRef && !v->byref) return std::nullopt;
  switch (v->vt & ~VT_BYREF) {
    case VT_I1: return byRef ? *v->pcVal : v->cVal;
    case VT_UI1: return byRef ? *v->pbVal : v->bVal;
    case VT_I2: return byRef ? *v->piVal : v->iVal;
    case VT_UI2: return byRef ? *v->puiVal : v->uiVal;
    case VT_I4: return static_cast<int32_t>(byRef ? *v->plVal : v->lVal);
    case VT_INT: return static_cast<int32_t>(byRef ? *v->pintVal : v->intVal);
    case VT_UI4: return FromUInt64(byRef ? *v->pulVal : v->ulVal);
    case VT_UINT: return FromUInt64(byRef ? *v->puintVal : v->uintVal);
    case VT_I8: return FromInt64(byRef ? *v->pllVal : v->llVal);
    case VT_UI8: return FromUInt64(byRef ? *v->pullVal : v->ullVal);
    case VT_R4: return FromDouble(byRef ? *v->pfltVal : v->fltVal);
    case VT_R8: return FromDouble(byRef ? *v->pdblVal : v->dblVal);
    case VT_BSTR: {
      const BSTR text = byRef ? *v->pbstrVal : v->bstrVal;
      if (!text) return std::nullopt;  // a null BSTR is the empty text
      return FromText(text, SysStringLen(text));
    }
    default: return std::nullopt;
  }
}

}  // namespace tarnik
