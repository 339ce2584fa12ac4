// Thin owner of one registry key handle. It reports the Win32 code of every call; the
// library's primitives above it map those codes to the outcomes the catalogue relies on.
// The library reads and writes through the ANSI forms; the tools use the wide forms, which
// hand a value's data back byte for byte. A registry view (KEY_WOW64_32KEY, KEY_WOW64_64KEY)
// is part of the access mask given to Open and Create, and the view argument of DeleteSubKey.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace tarnik {

// True for the two string types, REG_SZ and REG_EXPAND_SZ.
inline bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// The string a value's data reads as: string types up to their first NUL (all of the data
// when there is none), any other type as its raw bytes.
std::string StringFromRegData(DWORD type, std::string data);

class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Opens Path under Root without creating it. On failure this key is unchanged.
  LONG Open(HKEY root, const std::string& path, REGSAM access);
  // Opens Path under Root, creating every missing level. On failure this key is unchanged.
  LONG Create(HKEY root, const std::string& path, REGSAM access);
  // The same with a UTF-16 path. Open's options REG_OPTION_OPEN_LINK opens a registry link as
  // itself instead of the key it points at; Create's options are RegCreateKeyEx's (a volatile
  // key, a link).
  LONG Open(HKEY root, const std::wstring& path, REGSAM access, DWORD options = 0);
  LONG Create(HKEY root, const std::wstring& path, REGSAM access, DWORD options = REG_OPTION_NON_VOLATILE);
  void Close();
  HKEY Handle() const { return key_; }

  // Type and size of a value, without its data.
  LONG QueryInfo(const std::string& name, DWORD* type, DWORD* size) const;
  // The whole data of a value; never reads past what the registry returned. A value
  // that grew between the size query and the read fails with ERROR_MORE_DATA.
  LONG QueryData(const std::string& name, DWORD* type, std::string* data) const;
  LONG QueryData(const std::wstring& name, DWORD* type, std::string* data) const;
  // A four-byte read: fails for a value longer than four bytes.
  LONG QueryDword(const std::string& name, DWORD* type, DWORD* value, DWORD* size) const;

  LONG SetValue(const std::string& name, DWORD type, const void* data, DWORD size) const;
  LONG SetValue(const std::wstring& name, DWORD type, const void* data, DWORD size) const;
  LONG DeleteValue(const std::string& name) const;
  LONG DeleteValue(const std::wstring& name) const;

  // The names of the key's subkeys, any length, in the registry's order; the names read
  // before a failure when enumeration fails.
  std::vector<std::wstring> SubKeyNames() const;
  // The number of the key's values.
  LONG ValueCount(DWORD* count) const;
  // True when the key, opened as itself, is a registry link: it holds its target in the
  // value "SymbolicLinkValue" of type REG_LINK.
  bool IsLink() const;

 private:
  // Replaces the handle with made when result is success; leaves it as it was otherwise.
  LONG Take(LONG result, HKEY made);

  HKEY key_ = nullptr;
};

// Deletes parent's subkey Path, which must have no subkeys of its own, in the view (0 on a
// system with one view).
LONG DeleteSubKey(HKEY parent, const std::wstring& path, REGSAM view);

// The whole data of a value through query(type, buffer, size), which asks RegQueryValueEx
// for one value: its size first, then its bytes; never reads past what the registry returned.
// Data is untouched on failure, and a value that grew in between fails with ERROR_MORE_DATA.
template <typename Query>
LONG QueryWhole(Query query, DWORD* type, std::string* data) {
  DWORD size = 0;
  LONG result = query(type, nullptr, &size);
  if (result != ERROR_SUCCESS) return result;
  std::string buffer(size, '\0');
  if (size > 0) {
    result = query(type, reinterpret_cast<BYTE*>(&buffer[0]), &size);
    if (result != ERROR_SUCCESS) return result;
    buffer.resize(size);  // the value may have shrunk in between
  }
  *data = std::move(buffer);
  return ERROR_SUCCESS;
}

// True when the code says the key or value does not exist, as opposed to a refusal.
inline bool IsNotFound(LONG code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

}  // namespace tarnik
