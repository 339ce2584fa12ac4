/* A small C host of TarnikS1.dll, linked with its import library (TarnikS1.lib or
   libTarnikS1.dll.a). It needs no C runtime: it writes through kernel32 alone, so it links
   with mingw as it is and with lld-link /nodefaultlib /entry:HostMain.
     tarnik_host          the check of every item of categories 1 to 4 (items 1 to 7), then
                          the multi-OS answer
     tarnik_host C.I      item I of category C: check, apply, check, restore, check
   An error of the library arrives as a structured exception. A compiler with __try (Visual
   C++, clang for the MSVC target) catches it in __except around the calls; with mingw's gcc,
   which has none, the unhandled-exception filter sees it. Either shows its text and the
   program ends with exit code 3. */
#include <windows.h>

#include "TarnikS1.h"

static void Put(const char* text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)lstrlenA(text), &written, NULL);
}

static void PutNumber(unsigned long value, unsigned base, int width) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value || n < width);
  char text[13];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = 0;
  Put(text);
}

static void PutItem(int category, int item) {
  PutNumber((unsigned long)category, 10, 1);
  Put(".");
  PutNumber((unsigned long)item, 10, 1);
}

/* Shows the library's error (or, for any other exception, its code). */
static void ShowError(const EXCEPTION_RECORD* r) {
  Put("error 0x");
  PutNumber(r->ExceptionCode, 16, 8);
  if (r->ExceptionCode == TARNIK_ERROR_CODE && r->NumberParameters >= 2) {
    Put(": ");
    Put((const char*)r->ExceptionInformation[0]);
  }
  Put("\n");
}

#ifdef _MSC_VER
/* The __except filter: takes the library's error, passes every other exception on. */
static LONG TarnikErrorFilter(const EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != TARNIK_ERROR_CODE) return EXCEPTION_CONTINUE_SEARCH;
  ShowError(info->ExceptionRecord);
  return EXCEPTION_EXECUTE_HANDLER;
}
#else
static LONG WINAPI ShowUnhandled(EXCEPTION_POINTERS* info) {
  ShowError(info->ExceptionRecord);
  ExitProcess(3);
  return EXCEPTION_CONTINUE_SEARCH;
}
#endif

static void Check(int category, int item, const char* prefix) {
  const unsigned char needs = QordexNeedOpti(category, item);
  PutItem(category, item);
  Put(prefix);
  Put(needs ? "needs optimizing\n" : "optimized\n");
}

/* Reads "C.I" from the text; 1 when both numbers are there and nothing follows. */
static int ParseItem(const char* s, int* category, int* item) {
  int* target = category;
  *category = *item = 0;
  int digits = 0;
  for (; *s && *s != ' '; ++s) {
    if (*s == '.' && target == category && digits) {
      target = item, digits = 0;
    } else if (*s >= '0' && *s <= '9' && digits < 9) {
      *target = *target * 10 + (*s - '0'), ++digits;
    } else {
      return 0;
    }
  }
  return target == item && digits;
}

/* The first argument of the command line, or NULL. */
static const char* FirstArgument(void) {
  const char* s = GetCommandLineA();
  if (*s == '"') {
    for (++s; *s && *s != '"'; ++s) {}
    if (*s) ++s;
  } else {
    while (*s && *s != ' ' && *s != '\t') ++s;
  }
  while (*s == ' ' || *s == '\t') ++s;
  return *s ? s : NULL;
}

static UINT Commands(void) {
  const char* arg = FirstArgument();
  if (!arg) {
    for (int category = TARNIK_SYSTEM; category <= TARNIK_NETWORK; ++category)
      for (int item = 1; item <= 7; ++item) Check(category, item, " ");
    Put(IsMutliOS() ? "multi-OS: yes\n" : "multi-OS: no\n");
    return 0;
  }
  int category, item;
  if (!ParseItem(arg, &category, &item)) {
    Put("usage: tarnik_host [CATEGORY.ITEM]\n");
    return 2;
  }
  Check(category, item, " check ");
  QordexOpti(category, item);
  PutItem(category, item), Put(" apply\n");
  Check(category, item, " check ");
  QordexRestore(category, item);
  PutItem(category, item), Put(" restore\n");
  Check(category, item, " check ");
  return 0;
}

static UINT Run(void) {
#ifdef _MSC_VER
  __try {
    return Commands();
  } __except (TarnikErrorFilter(GetExceptionInformation())) {
    return 3;
  }
#else
  SetUnhandledExceptionFilter(ShowUnhandled);
  return Commands();
#endif
}

/* The entry point without a C runtime; with one, main. */
void WINAPI HostMain(void) { ExitProcess(Run()); }

int main(void) { return (int)Run(); }
