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

std::string BuildOfFile(const std::string& path) {
  tarnik::UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
  IMAGE_DOS_HEADER dos = {};
  IMAGE_FILE_HEADER header = {};
  DWORD signature = 0, n = 0;
  if (!file || !ReadFile(file.get(), &dos, sizeof dos, &n, nullptr) || n != sizeof dos || dos.e_magic != IMAGE_DOS_SIGNATURE ||
      SetFilePointer(file.get(), dos.e_lfanew, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(file.get(), &signature, sizeof signature, &n, nullptr) || signature != IMAGE_NT_SIGNATURE ||
      !ReadFile(file.get(), &header, sizeof header, &n, nullptr) || n != sizeof header)
    return "";
  if (header.Machine == IMAGE_FILE_MACHINE_I386) return "x86";
  if (header.Machine == IMAGE_FILE_MACHINE_AMD64) return "x64";
  return Format("machine 0x%04X", header.Machine);
}

bool CheckLibrary(const std::string& path, const std::string& version, std::string* error) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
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
  const std::string build = BuildOfFile(path), own = sizeof(void*) == 8 ? "x64" : "x86";
  if (build != own) {
    *error = Utf8FromAnsi(path) + " is " + (build.empty() ? "not a program library" : "the " + build + " build") +
             ", this qordex is the " + own + " build: use the TarnikS1.dll that came with it";
    return false;
  }
  return true;
}

bool Library::Load(const std::string& path, const std::string& version, std::string* error) {
  if (!CheckLibrary(path, version, error)) return false;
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

void ReportLibraryErrors(int exitCode, LibraryErrorReport report) {
  gExitCode = exitCode;
  gReport = report ? report : PrintToStderr;
  SetUnhandledExceptionFilter(ReportLibraryError);
}

}  // namespace qordex
