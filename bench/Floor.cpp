/*
 * Repeats with direct platform calls the work behind one exported call, so that the benchmark has
 * a baseline to divide by. Floor::Call gathers the machine's facts anew, then takes one of three
 * paths: the multi-OS test, the boot-menu item, or a table item whose registry values are
 * compared, applied or restored. The facts pass by const reference through the helpers, and Call
 * keeps nothing for the next call. Many results are dropped on purpose, because only the cost of
 * getting them matters. The facts stored by the constructor serve CheckedValues, which lists the
 * reads for the `reg query` comparison.
 */
#include "Floor.h"

#include <oleauto.h>

#include <cstdlib>
#include <cstring>

#include "FloorTable.h"
#include "RegKey.h"
#include "RuntimeLookup.h"

namespace bench {
namespace {

using tarnik::RegKey;

// ---- the per-call rebuild: memory probe and OS record ----------------------------------

struct OSFacts {
  // Stays 0 when GetVersionExA fails; Rebuild then names the system "Invalidated" and the boot
  // code takes its branch for versions below 6.
  int major = 0;
  int minor = 0;
  std::string osName;
  // Access adds KEY_WOW64_64KEY only when this is true, so elsewhere a request for the 64-bit view
  // opens the process's own view.
  bool wow64 = false;
  std::string programFiles;
  unsigned long long totalPhys = 0;
};

// A value's data in the form the library's string read gives it: two queries, size first.
bool ReadData(const RegKey& key, const char* name, DWORD* type, std::string* data) {
  if (key.QueryData(name, type, data) != ERROR_SUCCESS) return false;
  // Cuts the text at its first NUL, so that a stored terminator does not count: the bytes '2',
  // '0', NUL become "20". With the NUL kept, the comparison in Differs would find a difference in
  // equal texts.
  if (*type == REG_SZ || *type == REG_EXPAND_SZ) data->resize(strnlen(data->c_str(), data->size()));
  return true;
}

// Gives 0 when the function cannot be found, which PageLockLimit turns into its smallest limit.
unsigned long long MemoryProbe() {
  MEMORYSTATUSEX status = {};
  if (const tarnik::LoadedFunction<BOOL(WINAPI*)(LPMEMORYSTATUSEX)> f{"kernel32.dll", "GlobalMemoryStatusEx"}) {
    // The structure's size must be set before the call, or GlobalMemoryStatusEx fails.
    status.dwLength = sizeof status;
    f.get()(&status);
  }
  return status.ullTotalPhys;
}

std::string FileVersionString(const std::string& file);

// The returned text is only a sign that the fixed block was found. Rebuild drops what
// FileVersionString returns, so the calls count and not the version.
std::string FixedVersion(const std::string& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<char> buffer(size);
  if (!GetFileVersionInfoA(file.c_str(), 0, size, buffer.data())) return "";
  void* block = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(buffer.data(), "\\", &block, &length) || length < sizeof(VS_FIXEDFILEINFO)) return "";
  return "x";
}

// Asks for the version text under the file's first translation, then falls back to the fixed
// block. For a missing file the size query gives 0, and FixedVersion asks for the size once more.
std::string FileVersionString(const std::string& file) {
  std::string result;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  if (size != 0) {
    std::vector<char> buffer(size);
    if (GetFileVersionInfoA(file.c_str(), 0, size, buffer.data())) {
      void* found = nullptr;
      UINT length = 0;
      std::string path = "FileVersion";
      // Four bytes hold one pair of WORDs, language and code page. The pair 0x0409, 0x04B0 gives
      // "\StringFileInfo\040904B0\FileVersion", 36 characters, which fits the table of 64.
      if (VerQueryValueA(buffer.data(), "\\VarFileInfo\\Translation", &found, &length) && found && length >= 4) {
        const WORD* t = static_cast<const WORD*>(found);
        char table[64];
        wsprintfA(table, "\\StringFileInfo\\%04X%04X\\FileVersion", t[0], t[1]);
        path = table;
      }
      if (VerQueryValueA(buffer.data(), path.c_str(), &found, &length) && found)
        result.assign(static_cast<const char*>(found), strnlen(static_cast<const char*>(found), length));
    }
  }
  if (result.empty()) result = FixedVersion(file);
  return result;
}

// A directory of that name counts as absent. The search handle is closed before the attributes are
// looked at, so neither answer leaks it.
bool FileExists(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE h = FindFirstFileA(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Runs in each Floor::Call, so its cost is part of every measured floor call. The program folder
// must be read before the version queries, whose paths are built from it.
OSFacts Rebuild() {
  OSFacts os;
  os.totalPhys = MemoryProbe();
  RegKey key;
  // Full access is asked for although the value is only read; where the process lacks that right
  // the open fails and programFiles stays empty.
  if (key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", KEY_ALL_ACCESS) == ERROR_SUCCESS) {
    DWORD type = 0;
    ReadData(key, "ProgramFilesDir", &type, &os.programFiles);
  }
  OSVERSIONINFOA v = {};
  v.dwOSVersionInfoSize = sizeof v;
  if (GetVersionExA(&v)) {
    os.major = static_cast<int>(v.dwMajorVersion);
    os.minor = static_cast<int>(v.dwMinorVersion);
  }
  const int major = os.major, minor = os.minor;
  // Holds receives this name along with the major version, so the spelling matters. Version 6.1
  // gives "7", 6.2 gives an empty name, and 10.0 gives "Invalidated".
  os.osName = major == 5   ? (minor == 0 ? "2000" : minor == 1 ? "XP" : minor == 2 ? "2003" : "")
              : major == 6 ? (minor == 0 ? "Vista" : minor == 1 ? "7" : "")
              : major == 4 ? (minor == 10 ? "98" : minor == 90 ? "Me" : "")
                           : "Invalidated";
  OSVERSIONINFOEXA ex = {};
  ex.dwOSVersionInfoSize = sizeof ex;
  // The size set above tells GetVersionExA that the longer structure is meant. The metrics'
  // answers are dropped; only the calls are wanted.
  if (major == 5 && GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) {
    for (int metric : {SM_TABLETPC, SM_MEDIACENTER, SM_STARTER, SM_SERVERR2}) GetSystemMetrics(metric);
  }
  if (major > 5 && GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)) && ex.dwMajorVersion >= 6) {
    // Only version 6.0 is renamed for a server: a 6.1 server keeps the name "7".
    if (os.osName == "Vista" && ex.wProductType != VER_NT_WORKSTATION) os.osName = "2008";
    using Fn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    if (const tarnik::LoadedFunction<Fn> f{"Kernel32.dll", "GetProductInfo"}) {
      DWORD code = 0;
      f.get()(ex.dwMajorVersion, ex.dwMinorVersion, ex.wServicePackMajor, ex.wServicePackMinor, &code);
    }
  }
  FileVersionString("ComCtl32.dll");
  FileVersionString(os.programFiles + "\\Internet Explorer\\IExplore.exe");
  FileVersionString(os.programFiles + "\\Outlook Express\\msimn.exe");
  // The second player is looked for only when the first is missing, so the number of file calls
  // depends on what is installed.
  if (FileExists(os.programFiles + "\\Windows Media Player\\wmplayer.exe"))
    FileVersionString(os.programFiles + "\\Windows Media Player\\wmplayer.exe");
  else if (FileExists(os.programFiles + "\\Windows Media Player\\Mplayer2.exe"))
    FileVersionString(os.programFiles + "\\Windows Media Player\\Mplayer2.exe");
  RegKey directX;
  if (directX.Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", KEY_ALL_ACCESS) == ERROR_SUCCESS) {
    DWORD type = 0;
    std::string version;
    ReadData(directX, "Version", &type, &version);
  }
  // Without the function wow64 stays false, and no key is opened with the 64-bit flag.
  if (auto f = tarnik::MappedFunction<BOOL(WINAPI*)(HANDLE, PBOOL)>("kernel32", "IsWow64Process")) {
    BOOL flag = FALSE;
    f(GetCurrentProcess(), &flag);
    os.wow64 = flag != FALSE;
  }
  return os;
}

// ---- the registry work of one item --------------------------------------------------------

REGSAM Access(bool view64, const OSFacts& os) { return KEY_ALL_ACCESS | (view64 && os.wow64 ? KEY_WOW64_64KEY : 0); }

// Any failure gives def: a key that does not open, a missing value, another type or a size other
// than 4.
int ReadInteger(HKEY root, const char* key, const char* name, int def, bool view64, const OSFacts& os) {
  RegKey h;
  if (h.Open(root, key, Access(view64, os)) != ERROR_SUCCESS) return def;
  DWORD type = 0, data = 0, size = 0;
  const LONG r = h.QueryDword(name, &type, &data, &size);
  return r == ERROR_SUCCESS && type == REG_DWORD && size == 4 ? static_cast<int>(data) : def;
}

std::string ReadString(HKEY root, const char* key, const char* name, const char* def, bool view64,
                       const OSFacts& os) {
  RegKey h;
  if (h.Open(root, key, Access(view64, os)) != ERROR_SUCCESS) return def;
  DWORD type = 0;
  std::string data;
  // Unlike ReadInteger, this gives def only when the key cannot be opened. A value missing from an
  // open key reads as empty text, which TextNumber takes as 0.
  if (!ReadData(h, name, &type, &data)) data.clear();
  return data;
}

// The create and the type query before a write, as the library makes them: a value of
// another type is deleted first.
bool OpenForWrite(RegKey* h, HKEY root, const char* key, const char* name, bool (*keeps)(DWORD), bool view64,
                  const OSFacts& os) {
  if (h->Create(root, key, Access(view64, os)) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  // A missing value also takes the delete path, because its type query fails; the delete's result
  // is ignored. The query comes first in the condition so that keeps never judges a type that was
  // not read.
  if (h->QueryInfo(name, &type, &size) != ERROR_SUCCESS || !keeps(type)) h->DeleteValue(name);
  return true;
}

void WriteInteger(HKEY root, const char* key, const char* name, int value, bool view64, const OSFacts& os) {
  RegKey h;
  if (!OpenForWrite(&h, root, key, name, [](DWORD t) { return t == REG_DWORD; }, view64, os)) return;
  const DWORD data = static_cast<DWORD>(value);
  h.SetValue(name, REG_DWORD, &data, sizeof data);
}

void WriteString(HKEY root, const char* key, const char* name, const char* value, bool view64, const OSFacts& os) {
  RegKey h;
  if (!OpenForWrite(&h, root, key, name, tarnik::IsStringType, view64, os)) return;
  // The length includes the terminating NUL: "20" is written as 3 bytes.
  h.SetValue(name, REG_SZ, value, static_cast<DWORD>(strlen(value) + 1));
}

// Opens the key and never creates it, so deleting from an absent key leaves it absent.
void DeleteValue(HKEY root, const char* key, const char* name, bool view64, const OSFacts& os) {
  RegKey h;
  if (h.Open(root, key, Access(view64, os)) != ERROR_SUCCESS) return;
  DWORD type = 0, size = 0;
  if (h.QueryInfo(name, &type, &size) == ERROR_SUCCESS) h.DeleteValue(name);
}

// Rounds to the nearest megabyte by adding half of one before the shift. 67,800,000 bytes are
// 64.66 MB, which becomes 65 and so gives 0x400000; cut down to 64 it would give 0x200000.
int PageLockLimit(const OSFacts& os) {
  const unsigned long long mb = (os.totalPhys + (1u << 19)) >> 20;
  return mb <= 64 ? 0x200000 : mb <= 96 ? 0x400000 : mb <= 128 ? 0x800000 : mb <= 192 ? 0x1000000
       : mb <= 256 ? 0x2000000 : mb <= 1000 ? 0x4000000 : 0x8000000;
}

// The whole text must be a decimal number, otherwise the result is 0: "20" gives 20, while "20ms"
// and empty text give 0. For a kNumeric value, such texts therefore equal "0".
int TextNumber(const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  return end && *end == '\0' && !text.empty() ? static_cast<int>(n) : 0;
}

// True when the value read is not what apply would write. kExact compares the characters, so "020"
// differs from "20"; kNumeric finds them equal. For kDword the marker kPageLockLimit stands for
// the limit computed from this machine's memory.
bool Differs(const Item& item, const Val& v, bool view64, const OSFacts& os, int pageLock) {
  switch (v.kind) {
    case kExact: return ReadString(item.root, item.key, v.name, v.defText, view64, os) != v.applyText;
    case kNumeric:
      return TextNumber(ReadString(item.root, item.key, v.name, v.defText, view64, os)) != TextNumber(v.applyText);
    case kDword:
      return ReadInteger(item.root, item.key, v.name, v.defNumber, view64, os) !=
             (v.applyNumber == kPageLockLimit ? pageLock : v.applyNumber);
  }
  return false;
}

// Stops at the first difference, so a fully applied item costs the most reads. Holds is asked
// before Differs, which keeps values meant for other systems out of the registry work.
bool NeedValues(const Item& item, bool view64, const OSFacts& os, int pageLock) {
  for (const Val& v : item.values)
    if (v.checked && Holds(v.when, os.major, os.osName) && Differs(item, v, view64, os, pageLock)) return true;
  return false;
}

// Values that are not marked checked are written too; that flag matters only to the checks. The
// page-lock marker is replaced for apply and restore alike.
void SetValues(const Item& item, bool optimize, bool view64, const OSFacts& os, int pageLock) {
  for (const Val& v : item.values) {
    if (!Holds(v.when, os.major, os.osName)) continue;
    const Op op = optimize ? v.apply : v.restore;
    const char* text = optimize ? v.applyText : v.restoreText;
    int number = optimize ? v.applyNumber : v.restoreNumber;
    if (number == kPageLockLimit) number = pageLock;
    switch (op) {
      case oKeep: break;
      case oDelete: DeleteValue(item.root, item.key, v.name, view64, os); break;
      case oText: WriteString(item.root, item.key, v.name, text, view64, os); break;
      case oNumber: WriteInteger(item.root, item.key, v.name, number, view64, os); break;
    }
  }
}

// ---- the boot store walk, late-bound, as the library makes it ------------------------------

struct Var {
  // The destructor releases whatever a call returned into v. A copy of a Var would release the
  // same object or text twice, so pass the address of v instead.
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  // The pointer is borrowed and valid only while the Var lives. Anything but an IDispatch gives
  // null, which makes the next Invoke return false and ends the walk.
  IDispatch* Object() const {
    if (v.vt == VT_DISPATCH) return v.pdispVal;
    return nullptr;
  }
};

// Invokes Name on object with args in the member's own order; false on any failure.
bool Invoke(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
            bool put = false) {
  if (!object) return false;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
  // IDispatch takes its arguments last first, so {id, ref} is sent as {ref, id}. These are shallow
  // copies: Invoke frees none of them, and their owner remains the caller.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params = {};
  params.cArgs = static_cast<UINT>(reversed.size());
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  // A property put must name its value with DISPID_PROPERTYPUT.
  if (put) {
    params.cNamedArgs = 1;
    params.rgdispidNamedArgs = &putId;
  }
  EXCEPINFO excep = {};
  UINT argError = 0;
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep, &argError);
  // The caller owns the texts of a raised exception. SysFreeString accepts null, so this also runs
  // after a success.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return SUCCEEDED(hr);
}

// Borrows the text: BootWalk allocates it and frees it after the last call.
VARIANT Bstr(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}
VARIANT I4(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}
// Makes an out-parameter: the called method writes into target, which must outlive the call.
VARIANT Ref(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

// What one walk read: the display order's entry count, or the menu timeout.
struct WalkResult {
  bool ok = false;
  long long count = 0;
  LONG timeout = 0;
};

// The entry count of the display order's Ids, read as the library reads it.
bool CountIds(const VARIANT& ids, long long* count) {
  // Follows one reference to another VARIANT. A value that is no array counts as 0 entries and is
  // still a success, while unreadable bounds are a failure. Bounds 0 and 1 give 2 entries; an
  // upper bound below the lower gives 0.
  const VARIANT* value = &ids;
  if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
  *count = 0;
  if (!(value->vt & VT_ARRAY)) return true;
  SAFEARRAY* array = (value->vt & VT_BYREF) ? (value->pparray ? *value->pparray : nullptr) : value->parray;
  LONG lower = 0, upper = 0;
  if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
    return false;
  *count = upper < lower ? 0 : static_cast<long long>(upper) - lower + 1;
  return true;
}

// step: 0 count the display order, 1 read the timeout, 2 write it.
WalkResult BootWalk(int step, LONG value) {
  WalkResult walk;
  const HRESULT init = CoInitialize(nullptr);
  {
    // These live in an inner block so that their objects are released before CoUninitialize runs.
    Var locator, services, security, storeClass, store, bootMgr, element, result;
    CLSID clsid;
    IDispatch* created = nullptr;
    BSTR dot = SysAllocString(L"."), ns = SysAllocString(L"root\\wmi"), cls = SysAllocString(L"BcdStore"),
         empty = SysAllocString(L""), id = SysAllocString(L"{9dea862c-5cdd-4e70-acc1-f32b344d4795}");
    if (SUCCEEDED(CLSIDFromProgID(L"WbemScripting.SWbemLocator", &clsid)) &&
        SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&created))) &&
        created) {
      // Hands the reference from CoCreateInstance to locator, whose destructor releases it.
      locator.v.vt = VT_DISPATCH;
      locator.v.pdispVal = created;
      // Each call works on the object an earlier one returned, so the order is fixed and the first
      // failure skips the rest. What OpenStore and OpenObject themselves return is not asked for;
      // if they leave no object behind, the next Invoke fails on null.
      bool ok = Invoke(locator.Object(), L"ConnectServer", DISPATCH_METHOD, {Bstr(dot), Bstr(ns)}, &services.v) &&
                Invoke(services.Object(), L"Security_", DISPATCH_PROPERTYGET, {}, &security.v) &&
                Invoke(security.Object(), L"ImpersonationLevel", DISPATCH_PROPERTYPUT, {I4(3)}, nullptr, true) &&
                Invoke(services.Object(), L"Get", DISPATCH_METHOD, {Bstr(cls)}, &storeClass.v) &&
                Invoke(storeClass.Object(), L"OpenStore", DISPATCH_METHOD, {Bstr(empty), Ref(&store.v)}, nullptr) &&
                Invoke(store.Object(), L"OpenObject", DISPATCH_METHOD, {Bstr(id), Ref(&bootMgr.v)}, nullptr);
      if (ok && step == 0 &&
          Invoke(bootMgr.Object(), L"GetElement", DISPATCH_METHOD, {I4(0x24000001), Ref(&element.v)}, nullptr) &&
          Invoke(element.Object(), L"Ids", DISPATCH_PROPERTYGET, {}, &result.v))
        walk.ok = CountIds(result.v, &walk.count);
      if (ok && step == 1 &&
          Invoke(bootMgr.Object(), L"GetElement", DISPATCH_METHOD, {I4(0x25000004), Ref(&element.v)}, nullptr) &&
          Invoke(element.Object(), L"Integer", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &result.v) &&
          result.v.vt == VT_I4) {
        walk.ok = true;
        walk.timeout = result.v.lVal;
      }
      if (ok && step == 2) {
        // Points at the value parameter and owns nothing, so it needs no clearing.
        VARIANT ref;
        VariantInit(&ref);
        ref.vt = VT_BYREF | VT_I4;
        ref.plVal = &value;
        walk.ok = Invoke(bootMgr.Object(), L"SetIntegerElement", DISPATCH_METHOD, {I4(0x25000004), ref}, nullptr);
      }
    }
    // All five texts were allocated before the first step that can fail, so they are freed here
    // however far the walk came.
    for (BSTR b : {dot, ns, cls, empty, id}) SysFreeString(b);
  }
  // Only a successful CoInitialize may be paired with this. S_FALSE, for a thread already
  // initialised, counts as success too.
  if (SUCCEEDED(init)) CoUninitialize();
  return walk;
}

// The timeout in c:\boot.ini: read (30 when it cannot say) or written.
int BootIni(bool write, int value) {
  int seconds = 30;
  if (write) {
    char text[16];
    wsprintfA(text, "%d", value);
    WritePrivateProfileStringA("boot loader", "timeout", text, "c:\\boot.ini");
  } else {
    char text[2048];
    const DWORD n = GetPrivateProfileStringA("boot loader", "timeout", "", text, sizeof text, "c:\\boot.ini");
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    if (n > 0 && end && *end == '\0') seconds = static_cast<int>(read);
  }
  // With the first three arguments null, the call flushes Windows' cached copy of the file.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, "c:\\boot.ini");
  return seconds;
}

// Whatever the store answers, the floor walks as far as the library does: under Wine's WMI
// the walk breaks off at the store class; with the double or a real store it reaches Ids.
bool MultiOS(const OSFacts& os) {
  if (os.major < 6) return false;
  const WalkResult walk = BootWalk(0, 0);
  // A failed walk answers like a single system.
  return walk.ok && walk.count > 1;
}

int BootTimeout(const OSFacts& os) {
  if (os.major < 6) return BootIni(false, 0);
  const WalkResult walk = BootWalk(1, 0);
  return walk.ok ? walk.timeout : 30;
}

void SetBootTimeout(const OSFacts& os, int seconds) {
  if (os.major < 6)
    BootIni(true, seconds);
  else
    BootWalk(2, seconds);
}

// The boot-menu item: the check reads the timeout only where two or more systems are
// listed, and apply writes only where the check would answer true.
bool BootMenuItem(Export what, const OSFacts& os) {
  // Restore writes 30 without asking how many systems are listed.
  if (what == exRestore) {
    SetBootTimeout(os, 30);
    return false;
  }
  // The timeout is read only after the first walk finds two systems. With two systems and 30
  // seconds the check is true; apply writes 5, and since 5 is not above 5 the next check is false.
  const bool need = MultiOS(os) && BootTimeout(os) > 5;
  if (what == exOpti && need) SetBootTimeout(os, 5);
  return what == exNeed && need;
}

}  // namespace

Floor::Floor() {
  const OSFacts os = Rebuild();
  major_ = os.major;
  osName_ = os.osName;
  wow64_ = os.wow64;
}

bool Floor::Call(Export what, int category, int item) {
  const OSFacts os = Rebuild();
  const int pageLock = PageLockLimit(os);
  if (what == exMultiOS) return MultiOS(os);
  if (category == kBootMenuCategory && item == kBootMenuItem) return BootMenuItem(what, os);
  // StatusPass asks for items 1 to 7 of each category whatever the table holds; a pair without an
  // entry costs the rebuild alone.
  const Item* def = Find(category, item);
  if (!def) return false;
  if (what == exNeed) {
    if (!Holds(def->checkWhen, os.major, os.osName)) return false;
    switch (def->checkView) {
      case vOwn: return NeedValues(*def, false, os, pageLock);
      case v64: return NeedValues(*def, true, os, pageLock);
      // The second view is read only when the first shows no difference. Outside WOW64 both passes
      // open the same view.
      case vOwnThen64: return NeedValues(*def, false, os, pageLock) || NeedValues(*def, true, os, pageLock);
    }
    return false;
  }
  if (!Holds(def->setWhen, os.major, os.osName)) return false;
  SetValues(*def, what == exOpti, def->setView == v64, os, pageLock);
  // Unlike the check, the second write is skipped outside WOW64, where it would only repeat the
  // first.
  if (def->setView == vOwnThen64 && os.wow64) SetValues(*def, what == exOpti, true, os, pageLock);
  return false;
}

std::vector<PeerRead> Floor::CheckedValues() const {
  std::vector<PeerRead> reads;
  for (const Item& item : Items()) {
    if (!Holds(item.checkWhen, major_, osName_)) continue;
    for (const Val& v : item.values) {
      if (!v.checked || !Holds(v.when, major_, osName_)) continue;
      // A vOwnThen64 value gives two reads under WOW64 and one elsewhere; vOwn and v64 give one
      // each. The list does not stop at a difference as NeedValues does.
      if (item.checkView != v64) reads.push_back({item.root, item.key, v.name, false});
      if (item.checkView != vOwn && (item.checkView == v64 || wow64_)) reads.push_back({item.root, item.key, v.name, true});
    }
  }
  return reads;
}

}  // namespace bench
