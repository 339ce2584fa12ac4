// Test-side helpers. Registry states are prepared and checked with the Win32 API here,
// never through the library's own primitives.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Handles.h"
#include "TarnikS1.h"

namespace testbed {

// The exit code of a test program none of whose tests could run (each reported its reason
// through GTEST_SKIP); CTest counts it as skipped.
constexpr int kSkippedExitCode = 77;

// Registry views as tests name them.
constexpr REGSAM kOwnView = 0;
constexpr REGSAM kView64 = KEY_WOW64_64KEY;
constexpr REGSAM kView32 = KEY_WOW64_32KEY;

// True when this process is a 32-bit process on 64-bit Windows (the 64-bit prefix).
bool UnderWow64();

// One registry value as a test sees it.
struct Value {
  bool exists = false;
  DWORD type = REG_NONE;
  std::string data;  // raw bytes

  static Value Absent() { return {}; }
  static Value Sz(const std::string& text) { return {true, REG_SZ, text + std::string(1, '\0')}; }
  static Value Dword(DWORD v) { return {true, REG_DWORD, std::string(reinterpret_cast<const char*>(&v), 4)}; }
  static Value Raw(DWORD type, const std::string& bytes) { return {true, type, bytes}; }
  bool operator==(const Value& o) const { return exists == o.exists && (!exists || (type == o.type && data == o.data)); }
  bool operator!=(const Value& o) const { return !(*this == o); }
};
std::string Describe(const Value& v);
void PrintTo(const Value& v, std::ostream* os);

Value GetValue(HKEY root, const std::string& key, const std::string& name, REGSAM view = kOwnView);
// Sets (or, for an absent Value, deletes) a value, creating the key.
void PutValue(HKEY root, const std::string& key, const std::string& name, const Value& value, REGSAM view = kOwnView);
bool KeyExists(HKEY root, const std::string& key, REGSAM view = kOwnView);
// Deletes a key and everything below it; a missing key is fine.
void DeleteKeyTree(HKEY root, const std::string& key, REGSAM view = kOwnView);
// Deletes a folder and everything in it, read-only files too; a missing folder is fine.
void DeleteFolderTree(const std::string& path);

// The built DLL, loaded the way a host loads it.
class TarnikDll {
 public:
  TarnikDll();  // loads %TARNIK_BIN%\TarnikS1.dll
  TarnikDll(const TarnikDll&) = delete;
  TarnikDll& operator=(const TarnikDll&) = delete;

  HMODULE module = nullptr;  // null when the DLL did not load
  PFN_IsMutliOS IsMutliOS = nullptr;
  PFN_QordexRestore QordexRestore = nullptr;
  PFN_QordexOpti QordexOpti = nullptr;
  PFN_QordexNeedOpti QordexNeedOpti = nullptr;

  bool Need(int category, int item) const { return QordexNeedOpti(category, item) != 0; }
  void Apply(int category, int item) const { QordexOpti(category, item); }
  void Restore(int category, int item) const { QordexRestore(category, item); }

 private:
  tarnik::UniqueModule module_;
};

// Folder of the built DLL and tools, with a trailing backslash: bin\ for an x86 test
// program, bin64\ for an x64 one.
std::string BinFolder();
// The x86 build tree, with a trailing backslash; its bin\ and bin64\ hold both builds.
std::string BuildFolder();

// Starts a program with inherited handles, as CreateProcess does; the command line is UTF-8
// (it reaches the program as UTF-16, whatever the ANSI code page). Wine now and then loses
// a new process before any of its code runs (its loader dies during start-up) and answers
// ERROR_INTERNAL_ERROR; nothing has happened then, so the start is tried again, a few times,
// each retry noted on the test's error stream with what the lost start printed. Before a
// retry, discard removes that output from the child's standard handles (by default, output
// files given as standard handles are emptied). False with GetLastError as the last try left it.
bool StartProcess(const std::string& commandLine, STARTUPINFOA* startup, PROCESS_INFORMATION* process,
                  const std::function<std::string()>& discard = {});

// The SID of the user this test runs as ("S-1-5-21-..."); empty when the token cannot tell.
std::string OwnSid();

// What a started program's standard output or error stream is.
enum class Stream {
  Captured,    // a file the test reads when the program has ended
  Together,    // (error stream only) the same file as the output, in the order written
  BrokenPipe,  // a pipe whose reading end is closed: every write fails
  FullDisk,    // Z:\dev\full, the Unix side's full device: every write fails, the disk is full
  None,        // no handle at all
};

// One program to run: its command line (UTF-8) and where its two streams go.
struct Run {
  std::string commandLine;
  Stream out = Stream::Captured;
  Stream err = Stream::Together;
};

// A program run to its end: its exit code and what it printed (output: the output stream, with
// the error stream where that went together with it; error: the error stream captured apart).
struct RunResult {
  DWORD exitCode = 0;
  std::string output;
  std::string error;
};
// Runs one program, its output and error streams together.
RunResult RunProgram(const std::string& commandLine);
RunResult RunProgram(const Run& run);
// Starts every program before it waits for any, so that they run at the same moment; their
// results, in order.
std::vector<RunResult> RunPrograms(const std::vector<Run>& runs);

}  // namespace testbed

namespace testbed {
// The Windows version this program was started as, from its name (NAME_VERSION.exe):
// "xp", "7", ... or "default".
std::string RunningAs();
}  // namespace testbed
