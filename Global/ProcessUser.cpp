#include "ProcessUser.h"

#include <sddl.h>

#include "Handles.h"

namespace tarnik {

std::vector<BYTE> ProcessUser() {
  UniqueKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD needed = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
  if (!needed) return {};
  // TOKEN_USER holds a pointer into the same buffer: the buffer is aligned for it.
  std::vector<void*> buffer(needed / sizeof(void*) + 1);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), needed, &needed)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) return {};
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

std::string ProcessUserSid() {
  std::vector<BYTE> sid = ProcessUser();
  return sid.empty() ? std::string() : SidText(sid.data());
}

std::string SidText(PSID sid) {
  UniqueLocal<char*> text;
  if (!sid || !ConvertSidToStringSidA(sid, text.put())) return "";
  return text.get();
}

}  // namespace tarnik
