#include "Library.h"

#include <cstdio>

#include "FileVersion.h"
#include "Text.h"

namespace qordex {
namespace {

int gExitCode = 1;
LibraryErrorReport gReport = nullptr;

void PrintToStderr(const std::string& text) { std::fprintf(stderr, "qordex: %s\n", text.c_str()); }

LONG WINAPI ReportLibraryError(EXCEPTION_POINTERS* info) {
  WaitUnlessFirstToEnd();
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  std::string text;
  if (record->ExceptionCode == TARNIK_ERROR_CODE && record->NumberParameters >= 2)
    text = "TarnikS1.dll reported an error: " +
           std::string(reinterpret_cast<const char*>(record->ExceptionInformation[0]),
                       static_cast<size_t>(record->ExceptionInformation[1]));
  else
    text = Format("stopped by exception 0x%08lX", record->ExceptionCode);
  std::fflush(stdout);
  gReport(text);
  std::fflush(stdout);
  std::fflush(stderr);
  ExitProcess(static_cast<UINT>(gExitCode));
}

template <typename F>
F Export(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  const size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string OwnVersion() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return tarnik::GetFixedFileVersion(std::string(path, n));
}

std::string LibraryPath() { return OwnFolder() + "TarnikS1.dll"; }

bool Library::Load(const std::string& path, const std::string& version, std::string* error) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();  // before any other call can change it
    *error = "cannot load " + Utf8FromAnsi(path) + ": " + SystemMessage(code, Utf8FromAnsi(path));
    return false;
  }
  const std::string found = tarnik::GetFixedFileVersion(path);
  if (found != version) {
    *error = Utf8FromAnsi(path) + " is " + (found.empty() ? "without a version resource" : "version " + found) +
             ", this qordex is version " + (version.empty() ? "(none)" : version) +
             ": use the TarnikS1.dll that came with it";
    return false;
  }
  // No error box for a missing or broken file: the reason is printed instead.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  module_.reset(LoadLibraryA(path.c_str()));
  const DWORD code = GetLastError();
  SetErrorMode(previous);
  if (!module_) {
    *error = "cannot load " + Utf8FromAnsi(path) + ": " + SystemMessage(code, Utf8FromAnsi(path));
    return false;
  }
  IsMutliOS = Export<PFN_IsMutliOS>(module_.get(), "IsMutliOS");
  QordexRestore = Export<PFN_QordexRestore>(module_.get(), "QordexRestore");
  QordexOpti = Export<PFN_QordexOpti>(module_.get(), "QordexOpti");
  QordexNeedOpti = Export<PFN_QordexNeedOpti>(module_.get(), "QordexNeedOpti");
  std::string missing;
  if (!IsMutliOS) missing += " IsMutliOS";
  if (!QordexRestore) missing += " QordexRestore";
  if (!QordexOpti) missing += " QordexOpti";
  if (!QordexNeedOpti) missing += " QordexNeedOpti";
  if (!missing.empty()) {
    *error = Utf8FromAnsi(path) + " lacks the export" + (missing.find(' ', 1) != std::string::npos ? "s" : "") + missing;
    module_.reset();
    return false;
  }
  return true;
}

void WaitUnlessFirstToEnd() {
  static LONG ending = 0;
  if (InterlockedExchange(&ending, 1) == 0) return;
  for (;;) Sleep(INFINITE);
}

void ReportLibraryErrors(int exitCode, LibraryErrorReport report) {
  gExitCode = exitCode;
  gReport = report ? report : PrintToStderr;
  SetUnhandledExceptionFilter(ReportLibraryError);
}

}  // namespace qordex
