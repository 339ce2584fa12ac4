#include "HiveNames.h"

#include <algorithm>

#include "Text.h"

namespace qordex {

const char kDefaultProfileKey[] = "TarnikS1.DefaultProfile";

std::string MountKeyOf(const std::string& user) {
  return SameText(user, kDefaultProfileKey) ? std::string(kDefaultProfileKey) : "TarnikS1." + user;
}

bool IsToolMount(const std::string& key) { return key.size() > 9 && SameText(key.substr(0, 9), "TarnikS1."); }

bool IsServiceAccount(const std::string& sid) {
  return SameText(sid, "S-1-5-18") || SameText(sid, "S-1-5-19") || SameText(sid, "S-1-5-20");
}

bool IsAccountSid(const std::string& name) {
  size_t at = 0;
  if (name.rfind("S-1-5-21-", 0) == 0)
    at = 9;
  else if (name.rfind("S-1-12-1-", 0) == 0)
    at = 9;
  else
    return false;
  int parts = 0;
  while (at <= name.size()) {
    const size_t end = std::min(name.find('-', at), name.size());
    if (end == at || end - at > 10) return false;
    unsigned long long value = 0;
    for (size_t i = at; i < end; ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
      value = value * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (value > 0xFFFFFFFFull) return false;
    ++parts;
    at = end + 1;
  }
  return parts >= 4 && parts <= 14;
}

}  // namespace qordex
