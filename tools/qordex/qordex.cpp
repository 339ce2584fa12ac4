// qordex: the library's companion tool. It loads TarnikS1.dll from its own folder and
// asks it, item by item, what needs optimizing.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "TarnikS1.h"

namespace {

std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  const size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

int Usage() {
  std::fprintf(stderr, "usage: qordex status\n");
  return 2;
}

int Status() {
  const std::string dll = OwnFolder() + "TarnikS1.dll";
  HMODULE module = LoadLibraryA(dll.c_str());
  if (!module) {
    std::fprintf(stderr, "qordex: cannot load %s (error %lu)\n", dll.c_str(), GetLastError());
    return 1;
  }
  const auto needOpti = reinterpret_cast<PFN_QordexNeedOpti>(reinterpret_cast<void*>(GetProcAddress(module, "QordexNeedOpti")));
  const auto isMultiOS = reinterpret_cast<PFN_IsMutliOS>(reinterpret_cast<void*>(GetProcAddress(module, "IsMutliOS")));
  if (!needOpti || !isMultiOS) {
    std::fprintf(stderr, "qordex: %s lacks the exports QordexNeedOpti and IsMutliOS\n", dll.c_str());
    FreeLibrary(module);
    return 1;
  }
  static const char* const kCategories[] = {"system", "desktop", "service", "network"};
  for (int category = 1; category <= 4; ++category)
    for (int item = 1; item <= 7; ++item)
      std::printf("%d.%d %-8s %s\n", category, item, kCategories[category - 1],
                  needOpti(category, item) ? "needs optimizing" : "-");
  std::printf("multi-OS: %s\n", isMultiOS() ? "yes" : "no");
  FreeLibrary(module);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "status") == 0) return Status();
  return Usage();
}
