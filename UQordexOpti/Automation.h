// Owners for COM and OLE Automation resources, and the late-bound call helper of the boot store.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../Global/Handles.h"
#include "../Global/TarnikError.h"

namespace tarnik {

// Joins the calling thread to a single-threaded apartment for the guard's lifetime. The thread
// leaves COM again only if this guard's CoInitialize succeeded (S_OK, or S_FALSE when the thread
// was initialised already); a thread of another apartment is left as it was.
class TComInit {
 public:
  TComInit() : result_(CoInitialize(nullptr)) {}
  ~TComInit() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  TComInit(const TComInit&) = delete;
  TComInit& operator=(const TComInit&) = delete;

  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
};

inline void ReleaseDispatch(IDispatch* object) { object->Release(); }

// Owns one reference to an IDispatch.
using UniqueDispatch = UniqueHandle<IDispatch*, &ReleaseDispatch>;

// Owns one BSTR.
using UniqueBstr = UniqueHandle<BSTR, &::SysFreeString>;

// Owns one VARIANT and whatever it holds (object reference, BSTR, SAFEARRAY); cleared with
// VariantClear. Starts empty. Movable, not copyable.
class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&v_); }
  ~UniqueVariant() { reset(); }
  UniqueVariant(UniqueVariant&& other) noexcept : v_(other.release()) {}
  UniqueVariant& operator=(UniqueVariant&& other) noexcept {
    if (this != &other) {
      reset();
      v_ = other.release();
    }
    return *this;
  }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;

  // Takes the object reference into a VT_DISPATCH value.
  static UniqueVariant FromDispatch(UniqueDispatch object);
  // A VT_BSTR value holding a copy of text.
  static UniqueVariant FromText(const wchar_t* text);
  // A VT_I4 value.
  static UniqueVariant FromInt32(int32_t value);
  // A by-reference value (VT_BYREF | vt) pointing at target, which it does not own.
  static UniqueVariant ByRef(VARTYPE vt, void* target);

  const VARIANT& get() const { return v_; }
  VARIANT* addressof() { return &v_; }
  // Address for an out-parameter; clears the current value first.
  VARIANT* put() {
    reset();
    return &v_;
  }
  void reset() {
    VariantClear(&v_);
    VariantInit(&v_);
  }
  VARIANT release() {
    VARIANT out = v_;
    VariantInit(&v_);
    return out;
  }

 private:
  VARIANT v_;
};

// Owns the strings that a failed invocation leaves in its exception record.
class UniqueExcepInfo {
 public:
  UniqueExcepInfo() : info_() {}
  ~UniqueExcepInfo() { reset(); }
  UniqueExcepInfo(const UniqueExcepInfo&) = delete;
  UniqueExcepInfo& operator=(const UniqueExcepInfo&) = delete;

  EXCEPINFO* put() {
    reset();
    return &info_;
  }
  EXCEPINFO& get() { return info_; }
  void reset();

 private:
  EXCEPINFO info_;
};

// The steps of the boot store's automation chain, as a failure names them.
enum TBcdStep : int32_t {
  bsNone = 0,            // nothing failed
  bsCreateLocator,       // the locator class could not be found or created
  bsConnectServer,       // step 1
  bsGetSecurity,         // step 2
  bsSetImpersonation,    // step 3
  bsGetStoreClass,       // step 4
  bsOpenStore,           // step 5
  bsOpenBootManager,     // step 6
  bsGetElement,          // step 7a / 7b
  bsReadIds,             // step 8a, or its value's bounds
  bsReadInteger,         // step 8b
  bsConvertTimeout,      // the timeout's value is no signed 32-bit integer
  bsSetIntegerElement,   // step 7c
  bsInternal,            // any other error (out of memory)
};

// Name of a step, for messages.
const char* BcdStepName(TBcdStep step);

// An automation failure and the step it happened in.
class TAutomationError : public TarnikError {
 public:
  TAutomationError(TBcdStep step, HRESULT code);
  TBcdStep Step;
  HRESULT Code;
};

// Arguments of one late-bound call, in the order the member lists them. Owns the values it
// holds (the BSTRs); a by-reference argument points at a variable it does not own.
class TDispArgs {
 public:
  TDispArgs& Text(const wchar_t* text);       // VT_BSTR by value
  TDispArgs& Int32(int32_t value);            // VT_I4 by value
  TDispArgs& Out(VARIANT* target);            // VT_VARIANT | VT_BYREF
  TDispArgs& Int32Ref(LONG* target);          // VT_I4 | VT_BYREF
  size_t Count() const { return items_.size(); }
  // The arguments last first, as IDispatch::Invoke takes them; shallow copies that the
  // owners here keep alive.
  std::vector<VARIANTARG> Reversed() const;

 private:
  std::vector<UniqueVariant> items_;
};

// The automation object a variable holds: VT_DISPATCH directly, or by reference through
// VT_BYREF | VT_DISPATCH or VT_BYREF | VT_VARIANT. Null when it holds none. Not AddRef'ed.
IDispatch* DispatchIn(const VARIANT& value);

// What a call does with its one argument when it sets a property.
enum TInvokeUse : int32_t { iuCall = 0, iuPropertyPut = 1 };

// Resolves Name on the object that Target holds and invokes it with Flags and Args. Result
// receives the return value when given; null asks for none. A target without an object, a
// name that does not resolve and a failed invocation raise TAutomationError naming Step.
void InvokeMember(const VARIANT& Target, const wchar_t* Name, WORD Flags, const TDispArgs& Args, VARIANT* Result,
                  TBcdStep Step, TInvokeUse Use = iuCall);

// Creates the automation class registered under ProgId (in-process or local server), asking
// for IDispatch. Raises TAutomationError(bsCreateLocator) on failure.
UniqueDispatch CreateAutomationObject(const wchar_t* ProgId);

// Number of entries in an array dimension with these bounds; 0 when Upper is below Lower.
int64_t EntryCountFromBounds(LONG Lower, LONG Upper);

// The value as a signed 32-bit integer: integer types in range, floating values that hold a
// whole number in range, text holding a number (read as TextToIntDef reads it); by-reference
// values are followed. Empty when the value is none of these.
std::optional<int32_t> Int32FromVariant(const VARIANT& Value);

}  // namespace tarnik
