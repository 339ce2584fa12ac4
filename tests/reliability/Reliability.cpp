#include "Reliability.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "CatalogueKeys.h"
#include "RegKey.h"

namespace reliability {
namespace {

using testbed::Value;
using namespace testbed::keys;

const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char kHostFolder[] = "C:\\TarnikReliability";
const char kHostProgramFiles[] = "C:\\TarnikReliability\\Program Files";

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(tolower(ch)); });
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// How a root's keys appear in an export of the whole registry.
std::string ExportRootOf(HKEY root) {
  if (root == HKCU) return "[hkey_users\\";
  return "[hkey_local_machine\\";
}

// The value name of a value line ("name"=... or @=...), unescaped, lower case.
std::string ValueNameOf(const std::string& valueLine) {
  if (!valueLine.empty() && valueLine[0] == '@') return "";
  std::string name;
  for (size_t i = 1; i < valueLine.size(); ++i) {
    if (valueLine[i] == '\\' && i + 1 < valueLine.size()) {
      name += valueLine[++i];
    } else if (valueLine[i] == '"') {
      break;
    } else {
      name += valueLine[i];
    }
  }
  return Lower(name);
}

}  // namespace

const char* ExportName(Export e) {
  switch (e) {
    case exNeed: return "QordexNeedOpti";
    case exOpti: return "QordexOpti";
    case exRestore: return "QordexRestore";
    case exMultiOS: return "IsMutliOS";
  }
  return "?";
}

std::string Describe(const Call& c) {
  if (c.what == exMultiOS) return "IsMutliOS()";
  return std::string(ExportName(c.what)) + "(" + std::to_string(c.category) + ", " + std::to_string(c.item) + ")";
}

int Make(const testbed::TarnikDll& dll, const Call& c) {
  switch (c.what) {
    case exNeed: return dll.QordexNeedOpti(c.category, c.item);
    case exOpti: dll.QordexOpti(c.category, c.item); return 0;
    case exRestore: dll.QordexRestore(c.category, c.item); return 0;
    case exMultiOS: return dll.IsMutliOS();
  }
  return 0;
}

std::vector<Touch> TouchesOf(const System& s, int category, int item, bool apply) {
  for (const testbed::ItemModel& c : testbed::CatalogueModel(s)) {
    if (c.category != category || c.item != item) continue;
    if (!c.sets) return {};
    std::vector<Touch> touches;
    for (const Touch& t : c.touches)
      if (apply || t.restored) touches.push_back(t);
    return touches;
  }
  return {};
}

std::vector<Touch> AllTouches(const System& s) {
  std::vector<Touch> all;
  for (const testbed::ItemModel& c : testbed::CatalogueModel(s))
    for (const Touch& t : c.touches) all.push_back(t);
  return all;
}

void Model::Apply(const Call& c) {
  if (c.what != exOpti && c.what != exRestore) return;
  for (const Touch& t : TouchesOf(system_, c.category, c.item, c.what == exOpti))
    expected_[{t.root, t.key, t.name, t.view}] = c.what == exOpti ? t.afterApply : t.afterRestore;
}

RegistryExport ExportRegistry() {
  const std::string file = "C:\\TarnikReliability\\whole.reg";
  CreateDirectoryA(kHostFolder, nullptr);
  DeleteFileA(file.c_str());
  // The system's own editor, of the system's own bitness: it sees both views.
  const testbed::RunResult r = testbed::RunProgram("C:\\windows\\regedit.exe /E " + file);
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  const std::string bytes = testbed::ReadFileBytes(file);
  DeleteFileA(file.c_str());
  // UTF-16LE with a byte-order mark; the keys and names we look for are ASCII.
  std::string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned code = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += code < 0x80 ? static_cast<char>(code) : '?';
  }
  RegistryExport out;
  std::istringstream in(text);
  std::string line, section, pending;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!pending.empty()) {
      const size_t first = line.find_first_not_of(' ');
      line = pending + (first == std::string::npos ? "" : line.substr(first));
      pending.clear();
    }
    // Long binary data goes on over several lines, each ending in a comma and a backslash.
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, ",\\") == 0) {
      pending = line.substr(0, line.size() - 1);
      continue;
    }
    if (line.empty()) continue;
    if (line[0] == '[') {
      section = Lower(line);
      out.lines.insert(section);
    } else if (line[0] == '"' || line[0] == '@') {
      out.lines.insert(section + " " + line);
    }
  }
  return out;
}

std::vector<std::string> Difference(const RegistryExport& before, const RegistryExport& after) {
  std::vector<std::string> diff;
  std::set_symmetric_difference(before.lines.begin(), before.lines.end(), after.lines.begin(), after.lines.end(),
                                std::back_inserter(diff));
  return diff;
}

bool Explained(const std::string& line, const std::vector<Touch>& touches) {
  const size_t close = line.find(']');
  if (close == std::string::npos) return false;
  const std::string key = line.substr(0, close);  // "[hkey_...\path"
  const bool isValue = close + 1 < line.size();
  const std::string name = isValue ? ValueNameOf(line.substr(close + 2)) : "";
  for (const Touch& t : touches) {
    if (key.compare(0, ExportRootOf(t.root).size(), ExportRootOf(t.root)) != 0) continue;
    const std::string path = Lower(t.key);
    if (isValue) {
      if (EndsWith(key, "\\" + path) && name == Lower(t.name)) return true;
      continue;
    }
    // A key a write created: the item's key or a level above it.
    for (size_t at = path.size(); at != std::string::npos && at > 0; at = path.rfind('\\', at - 1)) {
      if (EndsWith(key, "\\" + path.substr(0, at))) return true;
      if (at == 0) break;
    }
  }
  return false;
}

uintptr_t NextHandleValue() {
  tarnik::RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, "Software", KEY_READ) != ERROR_SUCCESS) return 0;
  return reinterpret_cast<uintptr_t>(key.Handle());
}

size_t PagefileUsage() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PagefileUsage;
}

HostLikeProcess::HostLikeProcess()
    : comctl_(LoadLibraryA("comctl32.dll")), programFiles_(HKLM, kCurrentVersion, "ProgramFilesDir") {
  CreateDirectoryA(kHostFolder, nullptr);
  CreateDirectoryA(kHostProgramFiles, nullptr);
  CreateDirectoryA((std::string(kHostProgramFiles) + "\\Windows Media Player").c_str(), nullptr);
  // Found, and then passed over as a directory; reading a file's version data costs a
  // millisecond a file under Wine, and the common controls' version data is read anyway.
  CreateDirectoryA((std::string(kHostProgramFiles) + "\\Windows Media Player\\wmplayer.exe").c_str(), nullptr);
  programFiles_.Put(Value::Sz(kHostProgramFiles));
}

HostLikeProcess::~HostLikeProcess() {
  RemoveDirectoryA((std::string(kHostProgramFiles) + "\\Windows Media Player\\wmplayer.exe").c_str());
  RemoveDirectoryA((std::string(kHostProgramFiles) + "\\Windows Media Player").c_str());
  RemoveDirectoryA(kHostProgramFiles);
}

}  // namespace reliability
