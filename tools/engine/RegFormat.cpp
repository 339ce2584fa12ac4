#include "RegFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <unordered_map>

namespace qordex {
namespace {

const wchar_t kEndPrefix[] = L"; end of backup: ";

// The end line's count: "1 entry", "2 entries". Files written before the singular was
// used say "1 entries"; they are read as well.
std::wstring EntryCount(int entries) { return std::to_wstring(entries) + (entries == 1 ? L" entry" : L" entries"); }
const wchar_t kBootPrefix[] = L"; boot-menu timeout: ";
// A key that did not exist. The registry editor reads it as a comment, so an import by it never
// deletes a key (nor what others put there since); rollback removes the key if it holds nothing
// but catalogue values.
const wchar_t kAbsentPrefix[] = L"; key absent before: ";

// Narrows text that is all ASCII; false otherwise (no catalogue name has other characters).
bool NarrowAscii(const std::wstring& w, std::string* s) {
  s->clear();
  for (wchar_t c : w) {
    if (c < 0x20 || c > 0x7e) return false;
    s->push_back(static_cast<char>(c));
  }
  return true;
}

std::wstring Hex2(unsigned byte) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  return {kDigits[(byte >> 4) & 15], kDigits[byte & 15]};
}

std::wstring HexNumber(unsigned long n, int width) {
  wchar_t buffer[16];
  std::swprintf(buffer, 16, width ? L"%08lx" : L"%lx", n);
  return buffer;
}

std::wstring EscapeText(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out += L'\\';
    out += c;
  }
  return out;
}

struct Line {
  std::wstring Text;
  int Number;
};

// Lines of the file; the last one is unterminated when the file does not end in a newline.
std::vector<Line> SplitLines(const std::wstring& text, bool* endsWithNewline) {
  std::vector<Line> lines;
  size_t start = 0;
  int number = 1;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) {
      lines.push_back({text.substr(start), number});
      *endsWithNewline = false;
      return lines;
    }
    size_t stop = end;
    if (stop > start && text[stop - 1] == L'\r') --stop;
    lines.push_back({text.substr(start, stop - start), number++});
    start = end + 1;
  }
  *endsWithNewline = true;
  return lines;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// "01,02,ff" (no spaces) into bytes; an empty list is no bytes.
bool ParseHexBytes(const std::wstring& list, std::string* bytes) {
  bytes->clear();
  if (list.empty()) return true;
  size_t i = 0;
  for (;;) {
    if (i + 2 > list.size()) return false;
    const int hi = HexDigit(list[i]), lo = HexDigit(list[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
    if (i == list.size()) return true;
    if (list[i] != L',') return false;
    ++i;
  }
}

// The quoted name at the start of a value line and what follows its closing quote.
bool ParseQuoted(const std::wstring& text, size_t start, std::wstring* value, size_t* next) {
  if (start >= text.size() || text[start] != L'"') return false;
  value->clear();
  for (size_t i = start + 1; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'"') {
      *next = i + 1;
      return true;
    }
    if (c == L'\\') {
      if (++i == text.size()) return false;
      c = text[i];
      if (c != L'\\' && c != L'"') return false;
    }
    *value += c;
  }
  return false;
}

bool ParseData(const std::wstring& data, ValueState* state) {
  *state = ValueState::Absent();
  if (data == L"-") return true;
  std::wstring text;
  size_t next = 0;
  if (!data.empty() && data[0] == L'"') {
    if (!ParseQuoted(data, 0, &text, &next) || next != data.size()) return false;
    *state = {true, REG_SZ, Bytes16(text) + std::string(2, '\0')};
    return true;
  }
  if (data.compare(0, 6, L"dword:") == 0) {
    if (data.size() != 14) return false;
    DWORD value = 0;
    for (size_t i = 6; i < 14; ++i) {
      const int d = HexDigit(data[i]);
      if (d < 0) return false;
      value = value * 16 + static_cast<DWORD>(d);
    }
    *state = ValueState::Dword(value);
    return true;
  }
  DWORD type = REG_BINARY;
  size_t listStart = 0;
  if (data.compare(0, 4, L"hex:") == 0) {
    listStart = 4;
  } else if (data.compare(0, 4, L"hex(") == 0) {
    const size_t close = data.find(L"):", 4);
    if (close == std::wstring::npos || close == 4 || close > 12) return false;
    type = 0;
    for (size_t i = 4; i < close; ++i) {
      const int d = HexDigit(data[i]);
      if (d < 0) return false;
      type = type * 16 + static_cast<DWORD>(d);
    }
    listStart = close + 2;
  } else {
    return false;
  }
  std::string bytes;
  if (!ParseHexBytes(data.substr(listStart), &bytes)) return false;
  *state = {true, type, bytes};
  return true;
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

std::string LineText(int number) { return "line " + std::to_string(number) + ": "; }

// A key or value that an earlier line of the file names already. Windows reads the names
// without regard to case, so "DefaultTTL" and "defaultttl" are one value: which line holds
// the state to put back is not guessed.
bool Twice(std::string* error, int first, int second, const std::string& what, const char* repair) {
  return Fail(error, "lines " + std::to_string(first) + " and " + std::to_string(second) + " both name " + what +
                         " (Windows reads names without regard to case): " + repair);
}
const char kKeepOneValue[] = "keep the line that holds the state to put back and delete the other";
const char kOneSection[] = "put the key's values in one section";
const char kOneAbsence[] = "delete one of the two lines";

// Where each key and value was first named, to refuse a second naming; by PlaceIndexKey.
struct Named {
  Place Where;
  int Line;
};
using NamedIndex = std::unordered_map<std::string, Named>;
// Notes the first naming of a key (name empty) or value; for a later one, the first.
const Named* NameOnce(NamedIndex* named, const Place& where, const std::string& name, int line) {
  const auto placed = named->emplace(PlaceIndexKey(where, name), Named{where, line});
  return placed.second ? nullptr : &placed.first->second;
}

// The index keys of a place and of every key above it in the same root and view: the keys
// that AtOrBelow finds the place at or below.
std::vector<std::string> KeysAtOrAbove(const Place& where) {
  std::vector<std::string> keys;
  for (size_t length = 0; length <= where.Key.size(); ++length)
    if (length == where.Key.size() || where.Key[length] == '\\')
      keys.push_back(PlaceIndexKey({where.Root, where.Key.substr(0, length), where.View64}, ""));
  return keys;
}

}  // namespace

const wchar_t kRegHeader[] = L"Windows Registry Editor Version 5.00";

bool UnderRemovedKey(const Backup& backup, const Place& where) {
  for (const Place& removed : backup.RemovedKeys)
    if (AtOrBelow(where, removed)) return true;
  return false;
}

RemovedKeyIndex::RemovedKeyIndex(const std::vector<Place>& keys) {
  for (const Place& key : keys) Add(key);
}

void RemovedKeyIndex::Add(const Place& key) { keys_.insert(PlaceIndexKey(key, "")); }

bool RemovedKeyIndex::Covers(const Place& where) const {
  if (keys_.empty()) return false;
  for (const std::string& key : KeysAtOrAbove(where))
    if (keys_.count(key)) return true;
  return false;
}

std::wstring FormatValueLine(const std::string& name, const ValueState& state) {
  std::wstring line = L"\"" + EscapeText(WidenAscii(name)) + L"\"=";
  if (!state.Exists) return line + L"-";
  std::wstring text;
  if (PlainText(state, &text)) return line + L"\"" + EscapeText(text) + L"\"";
  if (state.Type == REG_DWORD && state.Data.size() == 4) {
    DWORD value = 0;
    std::memcpy(&value, state.Data.data(), 4);
    return line + L"dword:" + HexNumber(value, 8);
  }
  line += state.Type == REG_BINARY ? std::wstring(L"hex:") : L"hex(" + HexNumber(state.Type, 0) + L"):";
  // The registry editor's wrapping: a continuation once a line has reached 77 columns.
  size_t column = line.size();
  for (size_t i = 0; i < state.Data.size(); ++i) {
    line += Hex2(static_cast<unsigned char>(state.Data[i]));
    if (i + 1 == state.Data.size()) break;
    line += L',';
    column += 3;
    if (column >= 77) {
      line += L"\\\r\n  ";
      column = 2;
    }
  }
  return line;
}

std::string FormatBackup(const Backup& backup, bool twoViews) {
  std::wstring text = std::wstring(kRegHeader) + L"\r\n\r\n";
  int entries = 0;
  for (const std::wstring& note : backup.Notes) text += L"; " + note + L"\r\n";
  if (backup.BootTimeout) {
    text += kBootPrefix + std::to_wstring(*backup.BootTimeout) + L" seconds\r\n";
    ++entries;
  }
  for (const Place& removed : backup.RemovedKeys) {
    text += kAbsentPrefix + WidenAscii(EditorPath(removed, twoViews)) + L"\r\n";
    ++entries;
  }
  if (!backup.Notes.empty() || backup.BootTimeout || !backup.RemovedKeys.empty()) text += L"\r\n";
  // One section per key, in the order the keys first appear. Values below an absent key are
  // written as removals: the registry editor's import deletes them and leaves the key.
  std::vector<std::vector<const BackupValue*>> sections;  // each key's values, in order
  std::unordered_map<std::string, size_t> sectionOf;      // by the key's PlaceIndexKey
  for (const BackupValue& v : backup.Values) {
    const auto placed = sectionOf.emplace(PlaceIndexKey(v.Where, ""), sections.size());
    if (placed.second) sections.emplace_back();
    sections[placed.first->second].push_back(&v);
  }
  const RemovedKeyIndex removed(backup.RemovedKeys);
  for (const std::vector<const BackupValue*>& section : sections) {
    text += L"[" + WidenAscii(EditorPath(section[0]->Where, twoViews)) + L"]\r\n";
    const bool absentKey = removed.Covers(section[0]->Where);  // one place, one answer
    for (const BackupValue* v : section) {
      text += FormatValueLine(v->Name, absentKey ? ValueState::Absent() : v->Prior) + L"\r\n";
      ++entries;
    }
    text += L"\r\n";
  }
  text += kEndPrefix + EntryCount(entries) + L"\r\n";
  return "\xff\xfe" + Bytes16(text);
}

bool ParseBackup(const std::string& bytes, const KeySet& keys, Backup* backup, std::string* error) {
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xff\xfe") != 0)
    return Fail(error, "not a registry-editor file (no UTF-16 byte-order mark)");
  if (bytes.size() % 2) return Fail(error, "truncated (the file ends inside a character)");
  const std::wstring text = Utf16FromBytes(bytes.substr(2));
  bool endsWithNewline = true;
  const std::vector<Line> lines = SplitLines(text, &endsWithNewline);
  if (lines.empty() || lines[0].Text != kRegHeader)
    return Fail(error, "not a registry-editor file (the first line is not \"Windows Registry Editor Version 5.00\")");

  Backup result;
  RemovedKeyIndex removed;  // result.RemovedKeys, indexed
  NamedIndex keysNamed, absentNamed, valuesNamed;
  const Place* section = nullptr;
  Place current;
  int entries = 0;
  bool ended = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::wstring line = lines[i].Text;
    const int number = lines[i].Number;
    if (ended) {
      if (!line.empty()) return Fail(error, LineText(number) + "text after the end line");
      continue;
    }
    if (line.empty()) continue;
    if (line[0] == L';') {
      if (line.compare(0, wcslen(kEndPrefix), kEndPrefix) == 0) {
        const std::wstring count = line.substr(wcslen(kEndPrefix));
        if (count != EntryCount(entries) && count != std::to_wstring(entries) + L" entries")
          return Fail(error, "truncated (the end line does not count the entries read)");
        ended = true;
      } else if (line.compare(0, wcslen(kBootPrefix), kBootPrefix) == 0) {
        std::string rest;
        if (!NarrowAscii(line.substr(wcslen(kBootPrefix)), &rest) || result.BootTimeout)
          return Fail(error, LineText(number) + "unreadable boot-menu timeout");
        std::string why;
        const std::optional<int32_t> seconds = ParseBootSeconds(rest, &why);
        if (!seconds) return Fail(error, LineText(number) + why);
        result.BootTimeout = seconds;
        ++entries;
      } else if (line.compare(0, wcslen(kAbsentPrefix), kAbsentPrefix) == 0) {
        std::string path;
        Place place;
        if (!NarrowAscii(line.substr(wcslen(kAbsentPrefix)), &path) || !PlaceFromEditorPath(path, keys.TwoViews, &place) ||
            !keys.MayRemove(place))
          return Fail(error, LineText(number) + "an absent key outside the catalogue's keys: " + path);
        if (const Named* earlier = NameOnce(&absentNamed, place, "", number))
          return Twice(error, earlier->Line, number, "the absent key " + EditorPath(earlier->Where, keys.TwoViews), kOneAbsence);
        result.RemovedKeys.push_back(place);
        removed.Add(place);
        ++entries;
      } else {
        result.Notes.push_back(line.substr(line.size() > 1 && line[1] == L' ' ? 2 : 1));
      }
      continue;
    }
    if (line[0] == L'[') {
      if (line.back() != L']') return Fail(error, LineText(number) + "unreadable key line");
      const bool removal = line.size() > 2 && line[1] == L'-';
      std::string path;
      if (!NarrowAscii(line.substr(removal ? 2 : 1, line.size() - (removal ? 3 : 2)), &path))
        return Fail(error, LineText(number) + "a key outside the catalogue's keys");
      Place place;
      if (!PlaceFromEditorPath(path, keys.TwoViews, &place))
        return Fail(error, LineText(number) + "a key outside the catalogue's keys: " + path);
      if (removal) {
        if (!keys.MayRemove(place)) return Fail(error, LineText(number) + "a key outside the catalogue's keys: " + path);
        if (const Named* earlier = NameOnce(&absentNamed, place, "", number))
          return Twice(error, earlier->Line, number, "the absent key " + EditorPath(earlier->Where, keys.TwoViews), kOneAbsence);
        result.RemovedKeys.push_back(place);
        removed.Add(place);
        ++entries;
        section = nullptr;
        continue;
      }
      const KeySet::Key* key = keys.Find(place);
      if (!key) return Fail(error, LineText(number) + "a key outside the catalogue's keys: " + path);
      // The catalogue's spelling of the key; a user's key keeps the user it lies in.
      std::string user;
      Place currentUser;
      current = SplitUserPlace(place, &user, &currentUser) ? InUserHive(user, key->Where) : key->Where;
      // A key's values are all in its one section, as the tool writes it.
      if (const Named* earlier = NameOnce(&keysNamed, current, "", number))
        return Twice(error, earlier->Line, number, "the key " + EditorPath(current, keys.TwoViews), kOneSection);
      section = &current;
      continue;
    }
    if (line[0] == L'"') {
      std::wstring name;
      size_t next = 0;
      if (!ParseQuoted(line, 0, &name, &next) || next >= line.size() || line[next] != L'=')
        return Fail(error, LineText(number) + "unreadable value line");
      if (!section) return Fail(error, LineText(number) + "a value outside any key");
      std::wstring data = line.substr(next + 1);
      // Hex data continues on the next line after a trailing backslash.
      while (!data.empty() && data.back() == L'\\') {
        data.pop_back();
        if (++i >= lines.size() || (i + 1 == lines.size() && !endsWithNewline))
          return Fail(error, "truncated (a value's data is cut off)");
        const std::wstring& more = lines[i].Text;
        size_t skip = 0;
        while (skip < more.size() && more[skip] == L' ') ++skip;
        data += more.substr(skip);
      }
      std::string narrowName;
      const char* catalogueName = NarrowAscii(name, &narrowName) ? keys.NameAt(*section, narrowName) : nullptr;
      if (!catalogueName)
        return Fail(error, LineText(number) + "a value outside the catalogue's values: " + EditorPath(*section, keys.TwoViews) +
                               "\\" + narrowName);
      ValueState state;
      if (!ParseData(data, &state)) return Fail(error, LineText(number) + "unreadable value data");
      if (const Named* earlier = NameOnce(&valuesNamed, *section, catalogueName, number))
        return Twice(error, earlier->Line, number,
                     "the value " + EditorPath(*section, keys.TwoViews) + "\\" + catalogueName, kKeepOneValue);
      if (state.Exists && removed.Covers(*section))
        return Fail(error, LineText(number) + "a value with data below a key the file lists as absent");
      result.Values.push_back({*section, catalogueName, state});
      ++entries;
      continue;
    }
    return Fail(error, LineText(number) + "unreadable line");
  }
  if (!ended) return Fail(error, "truncated (the end line is missing)");
  for (const BackupValue& v : result.Values)
    if (v.Prior.Exists && removed.Covers(v.Where))
      return Fail(error, "a value with data below a key the file lists as absent: " + EditorPath(v.Where, keys.TwoViews) +
                             "\\" + v.Name);
  *backup = result;
  return true;
}

std::optional<int32_t> ParseBootSeconds(const std::string& text, std::string* why) {
  const std::string suffix = " seconds";
  std::string number = text;
  if (number.size() > suffix.size() && number.compare(number.size() - suffix.size(), suffix.size(), suffix) == 0)
    number.resize(number.size() - suffix.size());
  else
    number.clear();
  const size_t sign = !number.empty() && number[0] == '-' ? 1 : 0;
  // Up to 18 digits fit a long long, so a number out of range is told, never wrapped.
  bool valid = sign < number.size() && number.size() - sign <= 18;
  long long value = 0;
  for (size_t i = sign; valid && i < number.size(); ++i) {
    valid = number[i] >= '0' && number[i] <= '9';
    if (valid) value = value * 10 + (number[i] - '0');
  }
  if (!valid) {
    *why = "unreadable boot-menu timeout";
    return std::nullopt;
  }
  if (sign) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) {
    *why = "boot-menu timeout " + number + " is not a signed 32-bit number";
    return std::nullopt;
  }
  if (value < -1) {
    *why = "boot-menu timeout " + number + " is negative (of the negative numbers only -1 is a timeout)";
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

void MergeOriginals(Backup* record, const Backup& run) {
  // The record as it stands, indexed: its values by place and name, and, for a run that found
  // keys absent, every key at or above one of its values (once a place is there, so are the
  // keys above it).
  RemovedKeyIndex recordRemoved(record->RemovedKeys);
  std::unordered_set<std::string> recordValues, recordKeys;
  for (const BackupValue& r : record->Values) {
    recordValues.insert(PlaceIndexKey(r.Where, r.Name));
    if (!run.RemovedKeys.empty() && !recordKeys.count(PlaceIndexKey(r.Where, "")))
      for (std::string& key : KeysAtOrAbove(r.Where)) recordKeys.insert(std::move(key));
  }
  auto recorded = [&](const BackupValue& v) {
    return recordRemoved.Covers(v.Where) || recordValues.count(PlaceIndexKey(v.Where, v.Name)) > 0;
  };
  std::vector<BackupValue> fresh;
  for (const BackupValue& v : run.Values)
    if (!recorded(v)) fresh.push_back(v);
  // For a run that found keys absent: its values below each key at or above one of them.
  std::unordered_map<std::string, std::vector<const BackupValue*>> runBelow;
  if (!run.RemovedKeys.empty())
    for (const BackupValue& v : run.Values)
      for (const std::string& key : KeysAtOrAbove(v.Where)) runBelow[key].push_back(&v);
  for (const Place& removed : run.RemovedKeys) {
    const std::string key = PlaceIndexKey(removed, "");
    bool allFresh = !recordKeys.count(key);
    const auto below = runBelow.find(key);
    if (below != runBelow.end())
      for (const BackupValue* v : below->second)
        if (recorded(*v)) allFresh = false;
    // Where the record already holds a state below the key, the key's absence is no longer
    // the original; its fresh values are kept one by one, as absent.
    if (allFresh) {
      record->RemovedKeys.push_back(removed);
      recordRemoved.Add(removed);
    }
  }
  const RemovedKeyIndex runRemoved(run.RemovedKeys);
  for (BackupValue& v : fresh) {
    if (!recordRemoved.Covers(v.Where) && runRemoved.Covers(v.Where)) v.Prior = ValueState::Absent();
    record->Values.push_back(v);
  }
  if (!record->BootTimeout) record->BootTimeout = run.BootTimeout;
}

}  // namespace qordex
