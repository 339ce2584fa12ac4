// The boot-configuration provider's test double. One IDispatch class serves every object of
// the chain (locator, services, security, store class, store, boot manager, elements); each
// object's kind decides which named members it has. State is global to the module and set by
// the tests through the C exports.
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "BcdFake.h"

namespace {

// Must stay equal to BCDFAKE_CLSID_TEXT: the tests register the text form, and DllGetClassObject
// refuses a class that differs from this one.
const CLSID kFakeClsid = {0x5B0C7E2A, 0x3D41, 0x4F6B, {0x9A, 0x8E, 0x2C, 0x71, 0xD4, 0xF0, 0xB9, 0x13}};
const wchar_t kBootManagerId[] = L"{9dea862c-5cdd-4e70-acc1-f32b344d4795}";
constexpr LONG kDisplayOrderType = 0x24000001;
constexpr LONG kTimeoutType = 0x25000004;
constexpr HRESULT kWbemNotFound = static_cast<HRESULT>(0x80041002);
constexpr HRESULT kWbemFailed = static_cast<HRESULT>(0x80041001);

// These counters are atomic and live outside State because objects are created and released
// without g_lock held.
std::atomic<int> g_live{0};
std::atomic<int> g_releasedOutsideCom{0};

// What the tests set and what the double has recorded, guarded by g_lock. displayCount holds
// either a count of entries or one of the negative forms from the header. The defaults appear
// again in BcdFakeReset, so change both together.
struct State {
  int displayCount = 2;
  int displayLower = 0;
  bool hasTimeout = true;
  VARIANT timeout{};
  int failStep = fsNone;
  int failMode = fmNoObject;
  std::vector<std::string> calls;
  int writes = 0;
  int lastWritten = 0;
};

// Not recursive: FailsHere and Record take it themselves, so neither may be called while it is
// held.
std::mutex g_lock;
// The state is allocated once and never deleted, so it stays valid for calls that arrive during
// process shutdown. Callers must hold g_lock while they use the reference.
State& TheState() {
  static State* state = [] {
    State* s = new State;
    VariantInit(&s->timeout);
    s->timeout.vt = VT_I4;
    s->timeout.lVal = 30;
    return s;
  }();
  return *state;
}

// Step and mode must both match. With fsGet and fmError set, for example, the name "Get" still
// resolves and only its Invoke fails.
bool FailsHere(int step, int mode) {
  std::lock_guard<std::mutex> hold(g_lock);
  return TheState().failStep == step && TheState().failMode == mode;
}

void Record(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  TheState().calls.push_back(line);
}

std::string Narrow(const wchar_t* text, UINT length) {
  std::string s;
  // Works by length, one output character for each UTF-16 unit, with '?' for anything outside
  // ASCII, so the record stays plain text.
  for (UINT i = 0; i < length; ++i) s.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
  return s;
}

const char* VtName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I4: return "I4";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "DISPATCH";
    default: return nullptr;
  }
}

// Describe calls this before the member runs, so a by-reference VARIANT shows the type the caller
// passed in, not what the method later puts there.
std::string Render(const VARIANT& v) {
  char text[64];
  switch (v.vt) {
    case VT_BSTR: return "BSTR:\"" + (v.bstrVal ? Narrow(v.bstrVal, SysStringLen(v.bstrVal)) : std::string()) + "\"";
    case VT_I4: std::snprintf(text, sizeof text, "I4:%ld", static_cast<long>(v.lVal)); return text;
    case VT_BYREF | VT_I4:
      std::snprintf(text, sizeof text, "BYREF|I4:%ld", v.plVal ? static_cast<long>(*v.plVal) : 0L);
      return text;
    case VT_BYREF | VT_VARIANT: {
      // The lower-case "null" marks a missing pointer, while "NULL" is a VARIANT of type VT_NULL.
      // Since the missing pointer always gets a name, the hex branch below can read through
      // pvarVal.
      const char* name = v.pvarVal ? VtName(v.pvarVal->vt) : "null";
      if (name) return std::string("BYREF|VARIANT:") + name;
      std::snprintf(text, sizeof text, "BYREF|VARIANT:0x%04X", v.pvarVal->vt);
      return text;
    }
    default: std::snprintf(text, sizeof text, "VT:0x%04X", v.vt); return text;
  }
}

enum Kind { kLocator, kServices, kSecurity, kStoreClass, kStore, kBootMgr, kListElement, kIntElement };
const char* KindName(Kind k) {
  // Indexed by Kind, so the order must follow the enum. Both element kinds share one name, which
  // makes the record read "element.Ids" and "element.Integer".
  static const char* const names[] = {"locator", "services", "security", "storeclass",
                                      "store",   "bootmgr",  "element",  "element"};
  return names[k];
}

// Ties a member's name to the id that GetIDsOfNames hands out and Invoke switches on, and to the
// step at which a failure can be injected.
struct Member {
  Kind kind;
  const wchar_t* name;
  DISPID id;
  int step;
};
// The ids are repeated as case labels in FakeObject::Invoke, so a new row needs a case there.
// Lookup also compares the kind: id 9 sent to the store is not found, although a list element has
// it.
const Member kMembers[] = {
    {kLocator, L"ConnectServer", 1, fsConnectServer},     {kServices, L"Security_", 2, fsSecurity},
    {kServices, L"Get", 3, fsGet},                        {kSecurity, L"ImpersonationLevel", 4, fsImpersonation},
    {kStoreClass, L"OpenStore", 5, fsOpenStore},          {kStore, L"OpenObject", 6, fsOpenObject},
    {kBootMgr, L"GetElement", 7, fsGetElement},           {kBootMgr, L"SetIntegerElement", 8, fsSetIntegerElement},
    {kListElement, L"Ids", 9, fsIds},                     {kIntElement, L"Integer", 10, fsInteger},
};

const Member* FindMember(Kind kind, DISPID id) {
  for (const Member& m : kMembers)
    if (m.kind == kind && m.id == id) return &m;
  return nullptr;
}

// Builds one line of the call record. Opening the store with an empty file name gives:
// storeclass.OpenStore flags=1 args=BSTR:"",BYREF|VARIANT:EMPTY result=yes. A property put also
// lists its named argument, as in "named=-3" for DISPID_PROPERTYPUT.
std::string Describe(Kind kind, const Member& m, WORD flags, const DISPPARAMS* params, bool wantsResult) {
  std::string line = std::string(KindName(kind)) + "." + Narrow(m.name, static_cast<UINT>(wcslen(m.name)));
  char text[32];
  std::snprintf(text, sizeof text, " flags=%u args=", flags);
  line += text;
  const UINT count = params ? params->cArgs : 0;
  for (UINT i = 0; i < count; ++i) {
    if (i) line += ",";
    line += Render(params->rgvarg[count - 1 - i]);  // back into the member's own order
  }
  if (params && params->cNamedArgs) {
    line += " named=";
    for (UINT i = 0; i < params->cNamedArgs; ++i) {
      if (i) line += ",";
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(params->rgdispidNamedArgs[i]));
      line += text;
    }
  }
  line += wantsResult ? " result=yes" : " result=no";
  return line;
}

class FakeObject : public IDispatch {
 public:
  // A new object starts with one reference, which belongs to whoever created it: PutObject passes
  // it on to a VARIANT, and CreateInstance drops it after its query.
  explicit FakeObject(Kind kind) : kind_(kind) { ++g_live; }
  virtual ~FakeObject() { --g_live; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be gone by the time it is returned.
    const ULONG left = --refs_;
    if (left == 0) {
      APTTYPE type;
      APTTYPEQUALIFIER qualifier;
      // CoGetApartmentType fails on a thread that is not in COM. Only the final release is
      // checked, so an earlier one made outside COM goes uncounted.
      if (FAILED(CoGetApartmentType(&type, &qualifier))) ++g_releasedOutsideCom;
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Resolves one name at a time, ignoring case as Automation names do, and only among the members
  // of this object's kind. Successful lookups leave no trace in the call record; refused ones are
  // recorded.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count != 1) return E_INVALIDARG;
    for (const Member& m : kMembers) {
      if (m.kind == kind_ && _wcsicmp(m.name, names[0]) == 0) {
        // Leaving the loop lands in the same path as a name that does not exist, so an injected
        // refusal is recorded and answered just like a real one.
        if (FailsHere(m.step, fmUnknownName)) break;
        ids[0] = m.id;
        return S_OK;
      }
    }
    Record(std::string(KindName(kind_)) + "." + Narrow(names[0], static_cast<UINT>(wcslen(names[0]))) +
           " unresolved");
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, UINT* argError) override;

 private:
  Kind kind_;
  std::atomic<ULONG> refs_{1};
};

// With an EXCEPINFO the provider's code travels in scode and the call answers DISP_E_EXCEPTION;
// without one the code itself is the answer. The two strings belong to the caller, who must free
// them.
HRESULT Raise(EXCEPINFO* excep, HRESULT code, const wchar_t* text) {
  if (!excep) return code;
  *excep = EXCEPINFO();
  excep->bstrSource = SysAllocString(L"bcdfake");
  excep->bstrDescription = SysAllocString(text);
  excep->scode = code;
  return DISP_E_EXCEPTION;
}

void PutObject(VARIANT* target, Kind kind) {
  // Releases whatever the target held, so the target must be an initialized VARIANT. The new
  // object's first reference then passes to it, which is why there is no AddRef.
  VariantClear(target);
  target->vt = VT_DISPATCH;
  target->pdispVal = new FakeObject(kind);
}

void PutBool(VARIANT* result, bool value) {
  // A caller that ignores the return value passes no result; the answer is then dropped.
  if (!result) return;
  VariantClear(result);
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The argument at position index in the member's own order, or null.
VARIANT* Arg(DISPPARAMS* params, UINT index) {
  if (!params || index >= params->cArgs) return nullptr;
  // Automation passes arguments last to first: with two arguments, index 0 reads rgvarg[1] and
  // index 1 reads rgvarg[0].
  return &params->rgvarg[params->cArgs - 1 - index];
}

// An out-parameter must be a reference to a VARIANT that the method fills.
VARIANT* OutArg(DISPPARAMS* params, UINT index) {
  VARIANT* a = Arg(params, index);
  return a && a->vt == (VT_BYREF | VT_VARIANT) && a->pvarVal ? a->pvarVal : nullptr;
}

// Converts a copy, so the caller's argument keeps its type and any value Automation can turn into
// text is accepted. A null BSTR counts as empty text. False means a missing or unconvertible
// argument, which Invoke answers as a type mismatch.
bool TextArg(DISPPARAMS* params, UINT index, std::wstring* out) {
  VARIANT* a = Arg(params, index);
  if (!a) return false;
  VARIANT copy;
  VariantInit(&copy);
  if (FAILED(VariantChangeType(&copy, a, 0, VT_BSTR))) return false;
  out->assign(copy.bstrVal ? copy.bstrVal : L"", copy.bstrVal ? SysStringLen(copy.bstrVal) : 0);
  VariantClear(&copy);
  return true;
}

// Like TextArg, but the converted copy is a plain VT_I4 that owns nothing, so it needs no
// clearing.
bool IntArg(DISPPARAMS* params, UINT index, LONG* out) {
  VARIANT* a = Arg(params, index);
  if (!a) return false;
  VARIANT copy;
  VariantInit(&copy);
  if (FAILED(VariantChangeType(&copy, a, 0, VT_I4))) return false;
  *out = copy.lVal;
  return true;
}

// Builds the array that Ids delivers. A count of 2 with lower bound 1 fills indexes 1 and 2 with
// {00001000-0000-4000-8000-000000000000} and {00001001-0000-4000-8000-000000000001}. A count of 0
// gives a valid array without elements.
SAFEARRAY* DisplayOrderArray(int count, int lower) {
  SAFEARRAYBOUND bound;
  bound.cElements = static_cast<ULONG>(count);
  bound.lLbound = lower;
  SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 1, &bound);
  if (!array) return nullptr;
  for (int i = 0; i < count; ++i) {
    wchar_t id[64];
    std::swprintf(id, 64, L"{%08x-0000-4000-8000-00000000%04x}", 0x1000 + i, i);
    LONG index = lower + i;
    BSTR text = SysAllocString(id);
    SafeArrayPutElement(array, &index, text);
    // SafeArrayPutElement stores its own copy of the string, so this one has to be freed here.
    SysFreeString(text);
  }
  return array;
}

// Finds the member, records the call, applies an injected failure and then runs the member's case.
// Recording comes first so that failed calls show up too; an id this kind does not have is refused
// unrecorded. fmUnknownName plays no part here, so a caller that already holds an id still gets
// through.
HRESULT STDMETHODCALLTYPE FakeObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                             VARIANT* result, EXCEPINFO* excep, UINT* argError) {
  (void)argError;
  const Member* member = FindMember(kind_, id);
  if (!member) return DISP_E_MEMBERNOTFOUND;
  Record(Describe(kind_, *member, flags, params, result != nullptr));

  // Only noted here: each case applies it after checking flags and arguments, so a malformed call
  // is still refused as malformed.
  const bool noObject = FailsHere(member->step, fmNoObject);
  if (FailsHere(member->step, fmError)) return Raise(excep, kWbemFailed, L"injected failure");

  // Tested as bits because a caller may combine the method and property-get flags in one call.
  const bool isMethod = (flags & DISPATCH_METHOD) != 0;
  const bool isGet = (flags & DISPATCH_PROPERTYGET) != 0;
  switch (member->id) {
    case 1: {  // ConnectServer(server, namespace, ...)
      if (!isMethod) return DISP_E_MEMBERNOTFOUND;
      std::wstring server, ns;
      // Both arguments must be present and convertible to text. The server's value is not looked
      // at, and further arguments are accepted unread.
      if (!TextArg(params, 0, &server) || !TextArg(params, 1, &ns)) return DISP_E_TYPEMISMATCH;
      if (_wcsicmp(ns.c_str(), L"root\\wmi") != 0) return Raise(excep, static_cast<HRESULT>(0x8004100E), ns.c_str());
      // Without a result there is nowhere to put an object, so none is created and the live count
      // stays as it was.
      if (!result) return S_OK;
      VariantClear(result);
      if (!noObject) PutObject(result, kServices);
      return S_OK;
    }
    case 2:  // Security_
      if (!isGet) return DISP_E_MEMBERNOTFOUND;
      if (!result) return S_OK;
      VariantClear(result);
      if (!noObject) PutObject(result, kSecurity);
      return S_OK;
    case 4: {  // ImpersonationLevel (put)
      if (!(flags & DISPATCH_PROPERTYPUT)) return DISP_E_MEMBERNOTFOUND;
      // Automation passes the new value of a property as an argument named DISPID_PROPERTYPUT; a
      // put without that name is malformed.
      if (!params || params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTFOUND;
      LONG level = 0;
      // The level only has to convert to an integer and is not stored. Tests see what was sent in
      // the call record.
      if (!IntArg(params, 0, &level)) return DISP_E_TYPEMISMATCH;
      return S_OK;
    }
    case 3: {  // Get(path)
      if (!isMethod) return DISP_E_MEMBERNOTFOUND;
      std::wstring path;
      if (!TextArg(params, 0, &path)) return DISP_E_TYPEMISMATCH;
      // Compared exactly, unlike the namespace in ConnectServer, so "bcdstore" is not found.
      if (path != L"BcdStore") return Raise(excep, kWbemNotFound, path.c_str());
      if (!result) return S_OK;
      VariantClear(result);
      if (!noObject) PutObject(result, kStoreClass);
      return S_OK;
    }
    case 5: {  // OpenStore(file, out store)
      if (!isMethod) return DISP_E_MEMBERNOTFOUND;
      std::wstring file;
      VARIANT* out = OutArg(params, 1);
      if (!TextArg(params, 0, &file) || !out) return DISP_E_TYPEMISMATCH;
      // Only an empty file name opens the store. Any other answers false with S_OK and leaves the
      // out-parameter untouched, so callers have to look at the result and not just the HRESULT.
      const bool ok = !noObject && file.empty();
      if (ok) PutObject(out, kStore);
      PutBool(result, ok);
      return S_OK;
    }
    case 6: {  // OpenObject(id, out object)
      if (!isMethod) return DISP_E_MEMBERNOTFOUND;
      std::wstring objectId;
      VARIANT* out = OutArg(params, 1);
      if (!TextArg(params, 0, &objectId) || !out) return DISP_E_TYPEMISMATCH;
      const bool ok = !noObject && _wcsicmp(objectId.c_str(), kBootManagerId) == 0;
      if (ok) PutObject(out, kBootMgr);
      PutBool(result, ok);
      return S_OK;
    }
    case 7: {  // GetElement(type, out element)
      if (!isMethod) return DISP_E_MEMBERNOTFOUND;
      LONG type = 0;
      VARIANT* out = OutArg(params, 1);
      if (!IntArg(params, 0, &type) || !out) return DISP_E_TYPEMISMATCH;
      bool present = false;
      Kind kind = kListElement;
      {
        std::lock_guard<std::mutex> hold(g_lock);
        // A count of 0 still means the element exists, with an empty list; only BCDFAKE_NO_ELEMENT
        // makes it missing. Types other than these two stay not present.
        if (type == kDisplayOrderType) present = TheState().displayCount != BCDFAKE_NO_ELEMENT;
        if (type == kTimeoutType) present = TheState().hasTimeout, kind = kIntElement;
      }
      // Differs from a missing element below, which overwrites the out-parameter with VT_NULL.
      // Both answer false.
      if (noObject) {
        PutBool(result, false);  // out-parameter left as it came
        return S_OK;
      }
      if (present) {
        PutObject(out, kind);
      } else {
        VariantClear(out);  // a missing element comes back as null
        out->vt = VT_NULL;
      }
      PutBool(result, present);
      return S_OK;
    }
    case 8: {  // SetIntegerElement(type, value)
      if (!isMethod) return DISP_E_MEMBERNOTFOUND;
      LONG type = 0, value = 0;
      if (!IntArg(params, 0, &type) || !IntArg(params, 1, &value)) return DISP_E_TYPEMISMATCH;
      // Only the timeout can be written. Other types are refused with a false result and neither
      // counted nor stored.
      const bool ok = !noObject && type == kTimeoutType;
      if (ok) {
        std::lock_guard<std::mutex> hold(g_lock);
        State& s = TheState();
        // The stored value may be a string or an object set by a test, and it has to be freed
        // before the type is overwritten.
        VariantClear(&s.timeout);
        s.timeout.vt = VT_I4;
        s.timeout.lVal = value;
        // A write brings back a timeout that a test had removed.
        s.hasTimeout = true;
        ++s.writes;
        s.lastWritten = value;
      }
      PutBool(result, ok);
      return S_OK;
    }
    case 9: {  // Ids
      if (!isGet) return DISP_E_MEMBERNOTFOUND;
      if (!result) return S_OK;
      VariantClear(result);
      // The cleared result is VT_EMPTY, the empty value that fmNoObject promises for a property.
      if (noObject) return S_OK;
      int count, lower;
      {
        std::lock_guard<std::mutex> hold(g_lock);
        count = TheState().displayCount;
        lower = TheState().displayLower;
      }
      if (count == BCDFAKE_NOT_ARRAY) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(kBootManagerId);
        return S_OK;
      }
      // A negative count can reach this point when the display order is changed after the element
      // was handed out; it becomes an empty array.
      SAFEARRAY* array = DisplayOrderArray(count < 0 ? 0 : count, lower);
      if (!array) return E_OUTOFMEMORY;
      result->vt = VT_ARRAY | VT_BSTR;
      result->parray = array;
      return S_OK;
    }
    case 10: {  // Integer
      // Answers a method call as well as a property get, whereas Ids insists on the get flag.
      if (!isMethod && !isGet) return DISP_E_MEMBERNOTFOUND;
      if (!result) return S_OK;
      VariantClear(result);
      if (noObject) return S_OK;
      std::lock_guard<std::mutex> hold(g_lock);
      // Delivers the value in whatever type the test stored. The lock is held through the copy so
      // that another thread cannot free the value meanwhile. An element fetched before the timeout
      // was removed delivers VT_EMPTY.
      return VariantCopy(result, &TheState().timeout);
    }
  }
  // The cases above cover the ids in kMembers, so only a new row without a case would get here.
  return DISP_E_MEMBERNOTFOUND;
}

class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // One static factory for the module's lifetime, which the tests hold (see DllCanUnloadNow).
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Either mode refuses creation, as there is no half-successful form of it. fmUnknownName has
    // no effect at this step.
    if (FailsHere(fsCreate, fmNoObject) || FailsHere(fsCreate, fmError)) return CLASS_E_CLASSNOTAVAILABLE;
    FakeObject* locator = new FakeObject(kLocator);
    const HRESULT hr = locator->QueryInterface(riid, out);
    // Drops the creator's reference. After a successful query the caller holds the only one left;
    // after a failed query this deletes the object.
    locator->Release();
    return hr;
  }
  // There is no lock count to keep, because DllCanUnloadNow never lets the module go.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, kFakeClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, out);
}

// The tests load this module themselves and hold it while they drive it, so COM never
// unloads it. Answering that it could unload only lets Wine free its record of the server
// when one thread's apartment ends, while another thread is loading the server into its own
// apartment through that record: the process then calls through freed memory.
HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

// Sets the fields one by one, clearing the timeout first: VARIANT has no destructor, so assigning
// a fresh State would leak a stored string or object. g_live is left alone because objects from
// before the reset may still be alive.
void BcdFakeReset() {
  std::lock_guard<std::mutex> hold(g_lock);
  State& s = TheState();
  s.displayCount = 2;
  s.displayLower = 0;
  s.hasTimeout = true;
  VariantClear(&s.timeout);
  s.timeout.vt = VT_I4;
  s.timeout.lVal = 30;
  s.failStep = fsNone;
  s.failMode = fmNoObject;
  s.calls.clear();
  s.writes = 0;
  s.lastWritten = 0;
  g_releasedOutsideCom = 0;
}

// Values are stored unchecked. A negative count that is not one of the named forms, such as -3,
// acts as an existing element with an empty list.
void BcdFakeSetDisplayOrder(int count, int lower) {
  std::lock_guard<std::mutex> hold(g_lock);
  TheState().displayCount = count;
  TheState().displayLower = lower;
}

void BcdFakeSetTimeout(const VARIANT* value) {
  std::lock_guard<std::mutex> hold(g_lock);
  State& s = TheState();
  // Frees the old value and leaves VT_EMPTY, which is what stays stored when value is null.
  VariantClear(&s.timeout);
  s.hasTimeout = value != nullptr;
  if (value) VariantCopy(&s.timeout, const_cast<VARIANT*>(value));
}

// There is one failure slot: a new call replaces the last one, and the failure repeats on each
// matching call until it is replaced or reset. fsNone matches no step and so turns it off.
void BcdFakeFailAt(int step, int mode) {
  std::lock_guard<std::mutex> hold(g_lock);
  TheState().failStep = step;
  TheState().failMode = mode;
}

int BcdFakeCallCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return static_cast<int>(TheState().calls.size());
}

// Answers the number of characters copied, without the terminator, or -1 for a bad index or no
// room. A 20-character line read into 8 bytes yields 7 characters and a NUL, and the answer 7.
int BcdFakeCall(int index, char* buffer, int size) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::vector<std::string>& calls = TheState().calls;
  if (index < 0 || index >= static_cast<int>(calls.size()) || !buffer || size <= 0) return -1;
  const std::string& line = calls[index];
  const int n = static_cast<int>(line.size()) < size - 1 ? static_cast<int>(line.size()) : size - 1;
  line.copy(buffer, n);
  buffer[n] = '\0';
  return n;
}

int BcdFakeLiveObjects() { return g_live; }
int BcdFakeReleasedOutsideCom() { return g_releasedOutsideCom; }

int BcdFakeWriteCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return TheState().writes;
}

// Reads 0 before the first accepted write, so only the write count tells that apart from a written
// 0.
int BcdFakeLastWritten() {
  std::lock_guard<std::mutex> hold(g_lock);
  return TheState().lastWritten;
}

}  // extern "C"
