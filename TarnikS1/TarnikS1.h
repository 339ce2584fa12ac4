/* TarnikS1.dll as a host sees it: the four exports and the error they may raise. A host binds
   the exports either statically (the prototypes below, linked with the import library
   TarnikS1.lib or libTarnikS1.dll.a) or at run time (GetProcAddress and the PFN_ types). */
#ifndef TARNIKS1_H
#define TARNIKS1_H

#include <windows.h>

/* Structured exception raised by an export when the call cannot be carried out (the OS
   record could not be built). ExceptionInformation[0] holds the address of the message, a
   NUL-terminated ANSI text; ExceptionInformation[1] its length in bytes. The text lives in
   the library's per-thread buffer until the next failing call on the same thread. The
   exception is non-continuable. */
#define TARNIK_ERROR_CODE 0xE0545331u

/* Category codes. */
#define TARNIK_SYSTEM 1
#define TARNIK_DESKTOP 2
#define TARNIK_SERVICE 3
#define TARNIK_NETWORK 4

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char(WINAPI* PFN_IsMutliOS)(void);                             /* ordinal 1 */
typedef void(WINAPI* PFN_QordexRestore)(int Category, int Item);                /* ordinal 2 */
typedef void(WINAPI* PFN_QordexOpti)(int Category, int Item);                   /* ordinal 3 */
typedef unsigned char(WINAPI* PFN_QordexNeedOpti)(int Category, int Item);      /* ordinal 4 */

/* The exports themselves, for a host linked with an import library. */
unsigned char WINAPI IsMutliOS(void);
void WINAPI QordexRestore(int Category, int Item);
void WINAPI QordexOpti(int Category, int Item);
unsigned char WINAPI QordexNeedOpti(int Category, int Item);

#ifdef __cplusplus
}
#endif

#endif
