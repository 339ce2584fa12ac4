#include "StoreRules.h"

#include <cstdio>
#include <cwctype>

#include "Text.h"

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

std::string DamagedRecordName(const SYSTEMTIME& when) {
  char name[64];
  std::snprintf(name, sizeof name, "originals.damaged-%04u%02u%02u-%02u%02u%02u.reg", when.wYear, when.wMonth, when.wDay,
                when.wHour, when.wMinute, when.wSecond);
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

bool SplitRunNote(const std::wstring& note, std::wstring* asked, std::wstring* when) {
  // ", YYYY-MM-DD HH:MM:SS:" after what asked; the last such place, as what asked may hold a comma.
  const std::wstring shape = L", 0000-00-00 00:00:00:";
  for (size_t at = note.size() >= shape.size() ? note.size() - shape.size() + 1 : 0; at-- > 0;) {
    bool fits = true;
    for (size_t i = 0; i < shape.size() && fits; ++i)
      fits = shape[i] == L'0' ? iswdigit(note[at + i]) != 0 : note[at + i] == shape[i];
    if (!fits || at == 0) continue;
    *asked = note.substr(0, at);
    *when = note.substr(at + 2, 19);
    return true;
  }
  return false;
}

namespace {

const char kRunMarkHead[] = "qordex: a change began writing here and has not ended";
const struct {
  const char* Name;
  std::wstring RunMark::*Field;
} kRunMarkLines[] = {{"note", &RunMark::Note},
                     {"started", &RunMark::Started},
                     {"backup", &RunMark::Backup},
                     {"source", &RunMark::Source}};

}  // namespace

std::string FormatRunMark(const RunMark& mark) {
  std::string text = std::string(kRunMarkHead) + "\r\n";
  for (const auto& line : kRunMarkLines)
    if (!(mark.*line.Field).empty()) text += std::string(line.Name) + ": " + Utf8(mark.*line.Field) + "\r\n";
  return text;
}

bool ParseRunMark(const std::string& text, RunMark* mark) {
  if (text.rfind(kRunMarkHead, 0) != 0) return false;
  RunMark read;
  size_t at = text.find('\n');
  while (at != std::string::npos && at + 1 < text.size()) {
    const size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const auto& known : kRunMarkLines) {
      const std::string head = std::string(known.Name) + ": ";
      if (line.rfind(head, 0) == 0) read.*known.Field = Wide(line.substr(head.size()));
    }
    at = end;
  }
  *mark = read;
  return true;
}

}  // namespace qordex
