// What the way-back tests share: the tool copied into a folder of its own (either build), runs
// started together, and the catalogue's registry state in every view, saved and given back.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "SharedState.h"
#include "StateFolder.h"
#include "TestBed.h"

namespace wayback {

// The tool of one build (bin\ or, from the x86 tree, bin64\) with its DLL, copied into
// %TEMP%\NAME\ so that it loads that build's DLL and nothing else; the exe's path.
std::string CopyTool(const std::string& name, const std::string& binFolder);
// The x64 build's folder, or empty when this test cannot run it (no 64-bit Windows).
std::string Bin64Folder();

// Runs the command lines at the same moment (testbed::RunPrograms, output and error together);
// their exit codes and output, in order.
std::vector<testbed::RunResult> RunTogether(const std::vector<std::string>& commandLines);

// Every value the catalogue names, in both views under WOW64, with whether each key (and
// its ancestors from the third level on) exists: entry name -> state.
using Snapshot = std::map<std::string, testbed::Value>;
Snapshot TakeSnapshot();
// The entries that differ, one per line; empty when the snapshots are equal.
std::string Differences(const Snapshot& expected, const Snapshot& actual);
// The catalogue's registry state and the state folder given back on every way out of a test,
// journalled, so that a program that dies mid-test has them put back by the next one.
class SharedStateGuard {
 public:
  SharedStateGuard() = default;
  SharedStateGuard(const SharedStateGuard&) = delete;
  SharedStateGuard& operator=(const SharedStateGuard&) = delete;

 private:
  statefolder::Guard folder_;
  testbed::SavedCatalogue catalogue_;
};

// The lines of a program's output.
std::vector<std::string> Lines(const std::string& text);
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
// A UTF-16 registry-editor file of ASCII text.
std::string Utf16(const std::string& ascii);

}  // namespace wayback
