#include "StoreRules.h"

#include <cstdio>

#include "Text.h"

namespace qordex {

const char kAdministratorsSid[] = "S-1-5-32-544";
const char kSystemSid[] = "S-1-5-18";
const char kPartialSuffix[] = ".partial";

namespace {

// Deny entries take rights away; every other kind of entry in a DACL grants them.
bool Grants(BYTE type) {
  return type != ACCESS_DENIED_ACE_TYPE && type != ACCESS_DENIED_OBJECT_ACE_TYPE &&
         type != ACCESS_DENIED_CALLBACK_ACE_TYPE && type != ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

}  // namespace

std::string AccessProblem(const SecurityFacts& facts, const std::string& runningAdministrator) {
  auto Trusted = [&](const std::string& sid) {
    return sid == kAdministratorsSid || sid == kSystemSid || (!runningAdministrator.empty() && sid == runningAdministrator);
  };
  if (!Trusted(facts.Owner))
    return "it is owned by " + (facts.Owner.empty() ? std::string("no one") : facts.Owner) +
           ", not by Administrators or SYSTEM";
  if (!facts.HasDacl) return "it has no access list, which lets everyone write it";
  for (const AceFacts& ace : facts.Aces)
    if (Grants(ace.Type) && (ace.Mask & kWriteRights) && !Trusted(ace.Sid))
      return "it grants write access to " + ace.Sid + ", not only to Administrators and SYSTEM";
  return "";
}

std::string PerRunName(const SYSTEMTIME& when, int number) {
  char name[64];
  std::snprintf(name, sizeof name, "qordex-%04u%02u%02u-%02u%02u%02u-%03d.reg", when.wYear, when.wMonth, when.wDay,
                when.wHour, when.wMinute, when.wSecond, number);
  return name;
}

std::string BackupTargetProblem(StoreEntry entry, const std::string& file) {
  switch (entry) {
    case StoreEntry::Record: return "is the record of originals";
    case StoreEntry::Folder: return "is the tool's state folder";
    case StoreEntry::BackupsFolder: return "is the state folder's folder of per-run backups";
    case StoreEntry::Lock: return "is the state folder's lock, which every run takes";
    case StoreEntry::None: break;
  }
  // Windows drops trailing dots and spaces from a name; a trailing backslash names the same entry.
  std::string name = file;
  while (!name.empty() && (name.back() == '.' || name.back() == ' ' || name.back() == '\\' || name.back() == '/'))
    name.pop_back();
  const std::string suffix = kPartialSuffix;
  if (name.size() < suffix.size()) return "";
  if (!SameText(name.substr(name.size() - suffix.size()), suffix)) return "";
  return "ends in " + suffix + ", the name of the tool's unfinished writes, which its next run deletes from the state folder";
}

}  // namespace qordex
