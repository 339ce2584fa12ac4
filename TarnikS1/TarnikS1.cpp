// The library's boundary: each export builds one optimizer, makes one call on it and frees
// it. No C++ exception leaves an export; an error that must reach the host leaves as a
// structured exception carrying its message.
#include "TarnikS1.h"

#include <cstring>
#include <exception>

#include "../UQordexOpti/UQordexOpti.h"

namespace {

// Per-thread home of the last error's text, so that its address stays valid while the
// host handles the exception.
thread_local char g_errorText[512];

[[noreturn]] void RaiseTarnikError() {
  const ULONG_PTR arguments[2] = {reinterpret_cast<ULONG_PTR>(g_errorText), strlen(g_errorText)};
  RaiseException(TARNIK_ERROR_CODE, EXCEPTION_NONCONTINUABLE, 2, arguments);
  // A non-continuable exception does not come back here.
  TerminateProcess(GetCurrentProcess(), TARNIK_ERROR_CODE);
  for (;;) {
  }
}

void KeepErrorText(const char* text) {
  strncpy(g_errorText, text, sizeof g_errorText - 1);
  g_errorText[sizeof g_errorText - 1] = '\0';
}

// Runs one call on a fresh optimizer. The object is freed before an error is raised.
template <typename Result, typename Call>
Result WithOptimizer(Call call) {
  try {
    tarnik::TQordexOpti opti;
    return call(opti);
  } catch (const std::exception& e) {
    KeepErrorText(e.what());
  } catch (...) {
    KeepErrorText("Unknown error");
  }
  RaiseTarnikError();
}

}  // namespace

extern "C" {

unsigned char WINAPI IsMutliOS() {
  return WithOptimizer<unsigned char>([](tarnik::TQordexOpti& opti) { return opti.HasMultipleOS() ? 1 : 0; });
}

void WINAPI QordexRestore(int Category, int Item) {
  WithOptimizer<void>([&](tarnik::TQordexOpti& opti) { opti.Restore(Category, Item); });
}

void WINAPI QordexOpti(int Category, int Item) {
  WithOptimizer<void>([&](tarnik::TQordexOpti& opti) { opti.Optimize(Category, Item); });
}

unsigned char WINAPI QordexNeedOpti(int Category, int Item) {
  return WithOptimizer<unsigned char>(
      [&](tarnik::TQordexOpti& opti) { return opti.NeedOptimize(Category, Item) ? 1 : 0; });
}

}  // extern "C"
