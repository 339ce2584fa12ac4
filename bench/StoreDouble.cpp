#include "StoreDouble.h"

#include "RegKey.h"
#include "fake/BcdFake.h"

namespace bench {
namespace {

using tarnik::RegKey;

// COM finds the in-process servers of a 32-bit process, and its ProgIDs, in the 32-bit view.
constexpr REGSAM kView32 = KEY_WOW64_32KEY;
const char kLocatorClsidKey[] = "WbemScripting.SWbemLocator\\CLSID";
const char kSystemLocator[] = "{76A64158-CB41-11D1-8B02-00600806D9B6}";
const char kClassKey[] = "CLSID\\" BCDFAKE_CLSID_TEXT;
const char kServerKey[] = "CLSID\\" BCDFAKE_CLSID_TEXT "\\InprocServer32";

bool PutText(const char* path, const char* name, const std::string& text) {
  RegKey key;
  return key.Create(HKEY_CLASSES_ROOT, path, KEY_SET_VALUE | kView32) == ERROR_SUCCESS &&
         key.SetValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

std::string LocatorClass() {
  RegKey key;
  DWORD type = 0;
  std::string data;
  if (key.Open(HKEY_CLASSES_ROOT, kLocatorClsidKey, KEY_QUERY_VALUE | kView32) != ERROR_SUCCESS ||
      key.QueryData("", &type, &data) != ERROR_SUCCESS || !tarnik::IsStringType(type))
    return "";
  return data.c_str();
}

}  // namespace

StoreDouble::StoreDouble(const std::string& dll) {
  module_.reset(LoadLibraryA(dll.c_str()));
  if (!module_) return;
  const auto reset =
      reinterpret_cast<PFN_BcdFakeReset>(reinterpret_cast<void*>(GetProcAddress(module_.get(), "BcdFakeReset")));
  if (!reset) return;
  reset();
  savedLocator_ = LocatorClass();
  // A run that broke off may have left the double's class behind: the system's is the one to restore.
  if (savedLocator_.empty() || savedLocator_ == BCDFAKE_CLSID_TEXT) savedLocator_ = kSystemLocator;
  active_ = PutText(kServerKey, "", dll) && PutText(kServerKey, "ThreadingModel", "Both") &&
            PutText(kLocatorClsidKey, "", BCDFAKE_CLSID_TEXT);
}

StoreDouble::~StoreDouble() {
  if (!savedLocator_.empty()) {
    PutText(kLocatorClsidKey, "", savedLocator_);
    RegDeleteKeyExA(HKEY_CLASSES_ROOT, kServerKey, kView32, 0);
    RegDeleteKeyExA(HKEY_CLASSES_ROOT, kClassKey, kView32, 0);
  }
}

}  // namespace bench
