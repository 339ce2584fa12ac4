// The registry primitives. The platform layer (RegKey) answers with Win32 codes; here each
// code becomes the fixed outcome the catalogue compares against.
#include "../Global/RegKey.h"
#include "UQordexOpti.h"

namespace tarnik {

REGSAM TQordexOpti::RegAccessMask(bool Wow64) const {
  return Wow64 && OSInfo && OSInfo->IsWow64 ? kFullAccess64 : kFullAccess;
}

int32_t TQordexOpti::ReadRegInteger(HKEY Root, const std::string& Key, const std::string& Name, int32_t Default,
                                    bool Wow64) {
  RegKey key;
  if (key.Open(Root, Key, RegAccessMask(Wow64)) != ERROR_SUCCESS) return Default;
  DWORD type = REG_NONE, value = 0, size = 0;
  // A failed query covers a missing value and one longer than four bytes.
  if (key.QueryDword(Name, &type, &value, &size) != ERROR_SUCCESS) return Default;
  // A REG_DWORD shorter than four bytes holds no whole number.
  if (type != REG_DWORD || size != sizeof value) return Default;
  return static_cast<int32_t>(value);
}

std::string TQordexOpti::ReadRegString(HKEY Root, const std::string& Key, const std::string& Name,
                                       const std::string& Default, bool Wow64) {
  RegKey key;
  if (key.Open(Root, Key, RegAccessMask(Wow64)) != ERROR_SUCCESS) return Default;
  DWORD type = REG_NONE;
  std::string data;
  // Under an existing key a missing value reads empty, not Default; so does a value
  // that changed between the size query and the read.
  if (key.QueryData(Name, &type, &data) != ERROR_SUCCESS) return "";
  return StringFromRegData(type, std::move(data));
}

void TQordexOpti::WriteRegInteger(HKEY Root, const std::string& Key, const std::string& Name, int32_t Value,
                                  bool Wow64) {
  RegKey key;
  if (key.Create(Root, Key, RegAccessMask(Wow64)) != ERROR_SUCCESS) return;
  DWORD type = REG_NONE, size = 0;
  if (key.QueryInfo(Name, &type, &size) != ERROR_SUCCESS || type != REG_DWORD) key.DeleteValue(Name);
  const DWORD data = static_cast<DWORD>(Value);
  key.SetValue(Name, REG_DWORD, &data, sizeof data);
}

void TQordexOpti::WriteRegString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value,
                                 bool Wow64) {
  RegKey key;
  if (key.Create(Root, Key, RegAccessMask(Wow64)) != ERROR_SUCCESS) return;
  DWORD type = REG_NONE, size = 0;
  if (key.QueryInfo(Name, &type, &size) != ERROR_SUCCESS || !IsStringType(type)) key.DeleteValue(Name);
  // The text's bytes and its terminating NUL.
  key.SetValue(Name, REG_SZ, Value.c_str(), static_cast<DWORD>(Value.size() + 1));
}

void TQordexOpti::DeleteRegValue(HKEY Root, const std::string& Key, const std::string& Name, bool Wow64) {
  RegKey key;
  if (key.Open(Root, Key, RegAccessMask(Wow64)) != ERROR_SUCCESS) return;
  DWORD type = REG_NONE, size = 0;
  if (key.QueryInfo(Name, &type, &size) == ERROR_SUCCESS) key.DeleteValue(Name);
}

}  // namespace tarnik
