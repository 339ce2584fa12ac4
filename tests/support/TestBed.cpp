#include "TestBed.h"

#include "SharedState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "Handles.h"
#include "ProcessUser.h"
#include "RegKey.h"
#include "RuntimeLookup.h"

namespace testbed {

bool UnderWow64() {
  BOOL wow = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

std::string Describe(const Value& v) {
  if (!v.exists) return "absent";
  char head[32];
  std::snprintf(head, sizeof head, "type %lu, %u bytes:", v.type, static_cast<unsigned>(v.data.size()));
  std::string s = head;
  for (size_t i = 0; i < v.data.size() && i < 48; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, " %02X", static_cast<unsigned char>(v.data[i]));
    s += b;
  }
  if (v.data.size() > 48) s += " ...";
  return s;
}

void PrintTo(const Value& v, std::ostream* os) { *os << Describe(v); }

Value GetValue(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
  tarnik::RegKey h;
  if (h.Open(root, key, KEY_QUERY_VALUE | view) != ERROR_SUCCESS) return {};
  Value v;
  if (h.QueryData(name, &v.type, &v.data) != ERROR_SUCCESS) return {};
  v.exists = true;
  return v;
}

void PutValue(HKEY root, const std::string& key, const std::string& name, const Value& value, REGSAM view) {
  tarnik::RegKey h;
  if (!value.exists) {
    if (h.Open(root, key, KEY_SET_VALUE | view) == ERROR_SUCCESS) h.DeleteValue(name);
    return;
  }
  LONG r = h.Create(root, key, KEY_SET_VALUE | view);
  if (r != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot create " << key << ": " << r;
    return;
  }
  r = h.SetValue(name, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
  if (r != ERROR_SUCCESS) ADD_FAILURE() << "cannot set " << key << "\\" << name << ": " << r;
}

bool KeyExists(HKEY root, const std::string& key, REGSAM view) {
  tarnik::RegKey h;
  return h.Open(root, key, KEY_READ | view) == ERROR_SUCCESS;
}

namespace {

std::wstring Widen(const std::string& utf8) {
  std::wstring text(utf8.size(), L'\0');
  text.resize(static_cast<size_t>(
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], static_cast<int>(text.size()))));
  return text;
}

void DeleteTreeBelow(HKEY parent, const std::wstring& key, REGSAM view) {
  {
    tarnik::RegKey h;
    if (h.Open(parent, key, KEY_READ | KEY_WRITE | view) != ERROR_SUCCESS) return;
    for (const std::wstring& child : h.SubKeyNames()) DeleteTreeBelow(h.Handle(), child, view);
  }
  tarnik::DeleteSubKey(parent, key, view);
}

std::string Env(const char* name) {
  char buffer[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

template <typename F>
F Proc(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void DeleteKeyTree(HKEY root, const std::string& key, REGSAM view) { DeleteTreeBelow(root, Widen(key), view); }

void DeleteFolderTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  const tarnik::UniqueFindHandle search(FindFirstFileA((path + "\\*").c_str(), &found));
  if (search) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        DeleteFolderTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(search.get(), &found));
  }
  RemoveDirectoryA(path.c_str());
}

std::string BinFolder() {
  std::string bin = Env("TARNIK_BIN");
  if (!bin.empty() && bin.back() != '\\') bin += '\\';
  return bin;
}

std::string BuildFolder() {
  std::string build = Env("TARNIK_BUILD");
  if (!build.empty() && build.back() != '\\') build += '\\';
  return build;
}

TarnikDll::TarnikDll() {
  const std::string path = BinFolder() + "TarnikS1.dll";
  module_.reset(LoadLibraryA(path.c_str()));
  module = module_.get();
  if (!module) {
    ADD_FAILURE() << "cannot load " << path << ": error " << GetLastError();
    return;
  }
  IsMutliOS = Proc<PFN_IsMutliOS>(module, "IsMutliOS");
  QordexRestore = Proc<PFN_QordexRestore>(module, "QordexRestore");
  QordexOpti = Proc<PFN_QordexOpti>(module, "QordexOpti");
  QordexNeedOpti = Proc<PFN_QordexNeedOpti>(module, "QordexNeedOpti");
  if (!IsMutliOS || !QordexRestore || !QordexOpti || !QordexNeedOpti) ADD_FAILURE() << "an export is missing";
}

namespace {

// Empties the output files among the standard handles; says how much they held.
std::string EmptyOutputFiles(const STARTUPINFOA& startup) {
  std::string held;
  const HANDLE files[] = {startup.hStdOutput, startup.hStdError != startup.hStdOutput ? startup.hStdError : nullptr};
  for (HANDLE h : files) {
    if (!h || GetFileType(h) != FILE_TYPE_DISK) continue;
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0) held += std::to_string(size.QuadPart) + " bytes, dropped ";
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
  }
  return held;
}

}  // namespace

bool StartProcess(const std::string& commandLine, STARTUPINFOA* startup, PROCESS_INFORMATION* process,
                  const std::function<std::string()>& discard) {
  STARTUPINFOW wide = {};
  wide.cb = sizeof wide;
  wide.dwFlags = startup->dwFlags;
  wide.wShowWindow = startup->wShowWindow;
  wide.hStdInput = startup->hStdInput;
  wide.hStdOutput = startup->hStdOutput;
  wide.hStdError = startup->hStdError;
  constexpr int kTries = 5;
  for (int attempt = 1;; ++attempt) {
    std::wstring line = Widen(commandLine);  // CreateProcessW may write into the command line
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &wide, process)) return true;
    const DWORD code = GetLastError();
    if (code != ERROR_INTERNAL_ERROR || attempt == kTries) {
      SetLastError(code);
      return false;
    }
    const std::string lost = discard ? discard() : EmptyOutputFiles(*startup);
    std::fprintf(stderr, "note: the platform lost %s while starting it (error %lu)%s%s; starting it again\n",
                 commandLine.c_str(), code, lost.empty() ? "" : ", it printed: ", lost.c_str());
    Sleep(100 * attempt);
  }
}

std::string OwnSid() { return tarnik::ProcessUserSid(); }

namespace {

// The handle a started program gets for one stream, and the file the test reads it from.
struct StreamEnd {
  tarnik::UniqueKernelHandle handle;
  std::string file;  // Captured: read when the program has ended, then deleted
};

StreamEnd OpenStream(Stream what, const std::string& file) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  StreamEnd end;
  switch (what) {
    case Stream::Captured:
      end.file = file;
      end.handle.reset(CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                                   CREATE_ALWAYS, 0, nullptr));
      if (end.handle.get() == INVALID_HANDLE_VALUE) end.handle.release();
      if (!end.handle) ADD_FAILURE() << "cannot create " << file << ": error " << GetLastError();
      break;
    case Stream::BrokenPipe: {
      tarnik::UniqueKernelHandle readEnd;
      if (!CreatePipe(readEnd.put(), end.handle.put(), &inherit, 0)) ADD_FAILURE() << "CreatePipe failed";
      break;  // the reading end closes here
    }
    case Stream::FullDisk:
      end.handle.reset(CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr));
      if (end.handle.get() == INVALID_HANDLE_VALUE) end.handle.release();
      if (!end.handle) ADD_FAILURE() << "cannot open Z:\\dev\\full: error " << GetLastError();
      break;
    case Stream::Together:
    case Stream::None: break;
  }
  return end;
}

std::string TakeFile(const std::string& file) {
  if (file.empty()) return "";
  const std::string bytes = ReadFileBytes(file);
  DeleteFileA(file.c_str());
  return bytes;
}

}  // namespace

RunResult RunProgram(const std::string& commandLine) { return RunProgram(Run{commandLine}); }

RunResult RunProgram(const Run& run) { return RunPrograms({run}).at(0); }

std::vector<RunResult> RunPrograms(const std::vector<Run>& runs) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  static int counter = 0;
  struct Started {
    StreamEnd out, err;
    tarnik::UniqueKernelHandle process;
  };
  std::vector<Started> started(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string base = std::string(temp) + "testbed-run-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++counter);
    Started& s = started[i];
    s.out = OpenStream(runs[i].out, base + "-out.txt");
    if (runs[i].err != Stream::Together) s.err = OpenStream(runs[i].err, base + "-err.txt");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = s.out.handle.get();
    si.hStdError = runs[i].err == Stream::Together ? s.out.handle.get() : s.err.handle.get();
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    if (!StartProcess(runs[i].commandLine, &si, &pi)) {
      ADD_FAILURE() << "cannot start " << runs[i].commandLine << ": error " << GetLastError();
      continue;
    }
    s.process.reset(pi.hProcess);
    tarnik::UniqueKernelHandle thread(pi.hThread);  // not needed: closed at once
    // The child holds its own copies now.
    s.out.handle.reset();
    s.err.handle.reset();
  }
  std::vector<RunResult> results(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    Started& s = started[i];
    if (s.process) {
      WaitForSingleObject(s.process.get(), INFINITE);
      GetExitCodeProcess(s.process.get(), &results[i].exitCode);
    }
    s.out.handle.reset();
    s.err.handle.reset();
    results[i].output = TakeFile(s.out.file);
    results[i].error = TakeFile(s.err.file);
  }
  return results;
}

}  // namespace testbed

namespace {

// A structured exception that no one handles, on any thread, ends the program as failed.
// Left to Wine, a crash on a thread other than the main one ends the process with status 0,
// which would count a test program that died half-way as passed.
constexpr UINT kCrashedExitCode = 3;

// Appends " module+offset" of a code address to the crash report, without touching the
// heap, which a crash may have left damaged.
void AppendWhere(char* text, size_t size, const void* address) {
  HMODULE module = nullptr;
  char path[MAX_PATH] = "?";
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<const char*>(address), &module))
    GetModuleFileNameA(module, path, sizeof path);
  const char* name = std::strrchr(path, '\\') ? std::strrchr(path, '\\') + 1 : path;
  const size_t used = std::strlen(text);
  std::snprintf(text + used, size - used, " %s+0x%lx", name,
                static_cast<unsigned long>(static_cast<const char*>(address) - reinterpret_cast<const char*>(module)));
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  static char text[4096];
  std::snprintf(text, sizeof text, "\ncrashed: exception 0x%08lX on thread %lu at", r->ExceptionCode,
                GetCurrentThreadId());
  AppendWhere(text, sizeof text, r->ExceptionAddress);
  // The exception is dispatched on the faulting thread's stack: the frames below this
  // filter's own are the ones that led to the fault.
  void* frames[32];
  const USHORT n = CaptureStackBackTrace(0, 32, frames, nullptr);
  std::strncat(text, "\nstack:", sizeof text - std::strlen(text) - 1);
  for (USHORT i = 0; i < n; ++i) AppendWhere(text, sizeof text, frames[i]);
  std::strncat(text, "\n", sizeof text - std::strlen(text) - 1);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), kCrashedExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Tests run only inside the test bed: under Wine, in a prefix that the test run created
// and marked. Anywhere else (a real Windows registry, a user's own prefix) they refuse.
int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(ReportCrash);
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const bool underWine = ntdll && GetProcAddress(ntdll, "wine_get_version");
  const bool marked = GetFileAttributesA("C:\\TarnikTestBed.marker") != INVALID_FILE_ATTRIBUTES;
  if (!underWine || !marked) {
    std::fprintf(stderr, "refusing to run: this is not a TarnikS1 test-bed prefix (%s)\n",
                 underWine ? "no test-bed marker on C:" : "not under Wine");
    return 2;
  }
  testing::InitGoogleTest(&argc, argv);
  // What a program that died before its guards ran left changed is put back first.
  testbed::UndoLeftovers();
  const int failed = RUN_ALL_TESTS();
  // An entry none of whose tests could run is reported as skipped, not as passed.
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (failed == 0 && run.successful_test_count() == 0) {
    std::fprintf(stderr, "skipped: none of the %d tests could run here\n", run.test_to_run_count());
    return testbed::kSkippedExitCode;
  }
  return failed;
}

namespace testbed {
std::string RunningAs() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, n);
  name = name.substr(name.find_last_of("\\/") + 1);
  if (name.size() > 4) name.resize(name.size() - 4);  // ".exe"
  const size_t us = name.find_last_of('_');
  if (us == std::string::npos || name.find("versions-") != std::string::npos) return "default";
  std::string folder(path, n);
  if (folder.find("\\versions-") == std::string::npos && folder.find("/versions-") == std::string::npos)
    return "default";
  return name.substr(us + 1);
}
}  // namespace testbed
