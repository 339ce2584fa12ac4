// A minimal host: loads the DLL, calls one export and reports how the call ended. An error
// that leaves the export arrives here as a structured exception, seen by the
// unhandled-exception filter, which prints the code and the message it carries.
//   sehhost DLL need|opti|restore CATEGORY ITEM
//   sehhost DLL multios
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TarnikS1.h"

static LONG WINAPI Report(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  std::printf("exception 0x%08lX", r->ExceptionCode);
  if (r->ExceptionCode == TARNIK_ERROR_CODE && r->NumberParameters >= 2) {
    const char* text = reinterpret_cast<const char*>(r->ExceptionInformation[0]);
    std::printf(" flags %lu length %lu message %.*s", r->ExceptionFlags,
                static_cast<unsigned long>(r->ExceptionInformation[1]), static_cast<int>(r->ExceptionInformation[1]),
                text);
  }
  std::printf("\n");
  std::fflush(stdout);
  ExitProcess(3);
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  SetUnhandledExceptionFilter(Report);
  HMODULE dll = LoadLibraryA(argv[1]);
  if (!dll) {
    std::printf("cannot load %s\n", argv[1]);
    return 4;
  }
  const char* what = argv[2];
  const int category = argc > 3 ? std::atoi(argv[3]) : 0;
  const int item = argc > 4 ? std::atoi(argv[4]) : 0;
  auto proc = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(dll, name)); };
  if (!std::strcmp(what, "need"))
    std::printf("returned %d\n", reinterpret_cast<PFN_QordexNeedOpti>(proc("QordexNeedOpti"))(category, item));
  else if (!std::strcmp(what, "opti"))
    reinterpret_cast<PFN_QordexOpti>(proc("QordexOpti"))(category, item), std::printf("returned\n");
  else if (!std::strcmp(what, "restore"))
    reinterpret_cast<PFN_QordexRestore>(proc("QordexRestore"))(category, item), std::printf("returned\n");
  else if (!std::strcmp(what, "multios"))
    std::printf("returned %d\n", reinterpret_cast<PFN_IsMutliOS>(proc("IsMutliOS"))());
  else
    return 2;
  return 0;
}
