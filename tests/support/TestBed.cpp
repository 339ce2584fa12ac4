#include "TestBed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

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
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &h) != ERROR_SUCCESS) return {};
  Value v;
  DWORD size = 0;
  if (RegQueryValueExA(h, name.c_str(), nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
    v.data.resize(size);
    if (RegQueryValueExA(h, name.c_str(), nullptr, &v.type, reinterpret_cast<BYTE*>(&v.data[0]), &size) ==
        ERROR_SUCCESS) {
      v.exists = true;
      v.data.resize(size);
    }
  }
  RegCloseKey(h);
  return v;
}

void PutValue(HKEY root, const std::string& key, const std::string& name, const Value& value, REGSAM view) {
  HKEY h = nullptr;
  if (!value.exists) {
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE | view, &h) == ERROR_SUCCESS) {
      RegDeleteValueA(h, name.c_str());
      RegCloseKey(h);
    }
    return;
  }
  LONG r = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &h, nullptr);
  if (r != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot create " << key << ": " << r;
    return;
  }
  r = RegSetValueExA(h, name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                     static_cast<DWORD>(value.data.size()));
  if (r != ERROR_SUCCESS) ADD_FAILURE() << "cannot set " << key << "\\" << name << ": " << r;
  RegCloseKey(h);
}

bool KeyExists(HKEY root, const std::string& key, REGSAM view) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

namespace {

void DeleteTreeBelow(HKEY parent, const std::string& key, REGSAM view) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(parent, key.c_str(), 0, KEY_READ | KEY_WRITE | view, &h) != ERROR_SUCCESS) return;
  for (;;) {
    char child[256];
    DWORD len = sizeof child;
    if (RegEnumKeyExA(h, 0, child, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    DeleteTreeBelow(h, child, view);
  }
  RegCloseKey(h);
  using RegDeleteKeyExAFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
  static const auto deleteKeyEx = reinterpret_cast<RegDeleteKeyExAFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")));
  if (deleteKeyEx)
    deleteKeyEx(parent, key.c_str(), view, 0);
  else
    RegDeleteKeyA(parent, key.c_str());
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

void DeleteKeyTree(HKEY root, const std::string& key, REGSAM view) { DeleteTreeBelow(root, key, view); }

void DeleteFolderTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        DeleteFolderTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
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
  module = LoadLibraryA(path.c_str());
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

TarnikDll::~TarnikDll() {
  if (module) FreeLibrary(module);
}

RunResult RunProgram(const std::string& commandLine) {
  RunResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe failed";
    return result;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start " << commandLine << ": error " << GetLastError();
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return result;
  }
  CloseHandle(writeEnd);
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) result.output.append(buffer, n);
  CloseHandle(readEnd);
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &result.exitCode);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return result;
}

}  // namespace testbed

// Tests run only inside the test bed: under Wine, in a prefix that the test run created
// and marked. Anywhere else (a real Windows registry, a user's own prefix) they refuse.
int main(int argc, char** argv) {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const bool underWine = ntdll && GetProcAddress(ntdll, "wine_get_version");
  const bool marked = GetFileAttributesA("C:\\TarnikTestBed.marker") != INVALID_FILE_ATTRIBUTES;
  if (!underWine || !marked) {
    std::fprintf(stderr, "refusing to run: this is not a TarnikS1 test-bed prefix (%s)\n",
                 underWine ? "no test-bed marker on C:" : "not under Wine");
    return 2;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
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
