#include "WayBackSupport.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Handles.h"
#include "SharedState.h"

namespace wayback {
namespace {

using Spot = testbed::CatalogueSpot;

std::string RootName(HKEY root) { return root == HKEY_LOCAL_MACHINE ? "HKLM" : root == HKEY_CURRENT_USER ? "HKCU" : "HKCR"; }

std::string EntryName(const Spot& s) {
  return RootName(s.root) + "\\" + s.key + (s.name.empty() ? "" : " : " + s.name) +
         (s.view == testbed::kView64 ? " (64)" : s.view == testbed::kView32 ? " (32)" : "");
}

std::vector<Spot> Spots() { return testbed::CatalogueSpots(); }

}  // namespace

std::string CopyTool(const std::string& name, const std::string& binFolder) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + name + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const char* file : {"qordex.exe", "TarnikS1.dll"})
    EXPECT_TRUE(CopyFileA((binFolder + file).c_str(), (folder + file).c_str(), FALSE)) << binFolder << file;
  return folder + "qordex.exe";
}

std::string Bin64Folder() {
  if (!testbed::UnderWow64()) return "";
  const std::string bin64 = testbed::BuildFolder() + "bin64\\";
  return GetFileAttributesA((bin64 + "qordex.exe").c_str()) == INVALID_FILE_ATTRIBUTES ? "" : bin64;
}

std::vector<testbed::RunResult> RunTogether(const std::vector<std::string>& commandLines) {
  std::vector<testbed::Run> runs;
  for (const std::string& line : commandLines) runs.push_back({line});
  return testbed::RunPrograms(runs);
}

Snapshot TakeSnapshot() {
  Snapshot snapshot;
  for (const Spot& s : Spots())
    snapshot[EntryName(s)] = s.name.empty() ? (testbed::KeyExists(s.root, s.key, s.view) ? testbed::Value::Sz("key")
                                                                                          : testbed::Value::Absent())
                                            : testbed::GetValue(s.root, s.key, s.name, s.view);
  return snapshot;
}

std::string Differences(const Snapshot& expected, const Snapshot& actual) {
  std::string text;
  for (const auto& [name, value] : expected) {
    const auto found = actual.find(name);
    const testbed::Value now = found == actual.end() ? testbed::Value::Absent() : found->second;
    if (now != value) text += name + ": " + testbed::Describe(now) + ", expected " + testbed::Describe(value) + "\n";
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  tarnik::UniqueFileHandle f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!f) return bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(f.get(), buffer, sizeof buffer, &n, nullptr) && n) bytes.append(buffer, n);
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  tarnik::UniqueFileHandle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(f) << path;
  DWORD n = 0;
  WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
}

std::string Utf16(const std::string& ascii) {
  std::string s = "\xff\xfe";
  for (char c : ascii) s += c, s += '\0';
  return s;
}

}  // namespace wayback
