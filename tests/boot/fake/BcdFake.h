/* The boot-configuration provider's test double: an in-process COM server whose locator
   stands in for the WMI scripting locator. Tests load the same DLL by path and drive its
   state through these plain C exports; COM then loads the same module. */
#ifndef BCDFAKE_H
#define BCDFAKE_H

#include <windows.h>
#include <oleauto.h>

/* The double's own class. */
#define BCDFAKE_CLSID_TEXT "{5B0C7E2A-3D41-4F6B-9A8E-2C71D4F0B913}"

/* Where a failure is injected. */
enum BcdFakeStep {
  fsNone = 0,
  fsCreate,            /* the class factory refuses to make the locator */
  fsConnectServer,     /* locator.ConnectServer */
  fsSecurity,          /* services.Security_ */
  fsImpersonation,     /* security.ImpersonationLevel */
  fsGet,               /* services.Get */
  fsOpenStore,         /* storeclass.OpenStore */
  fsOpenObject,        /* store.OpenObject */
  fsGetElement,        /* bootmgr.GetElement */
  fsIds,               /* element.Ids */
  fsInteger,           /* element.Integer */
  fsSetIntegerElement  /* bootmgr.SetIntegerElement */
};

/* How the step fails. */
enum BcdFakeMode {
  fmNoObject = 0,  /* the call succeeds but delivers nothing: a method answers false and leaves its
                      out-parameter empty, a property answers an empty value; SetIntegerElement
                      answers false and keeps the stored value (the provider refuses the write) */
  fmError,         /* Invoke answers DISP_E_EXCEPTION with a provider error in the record */
  fmUnknownName    /* GetIDsOfNames does not know the member */
};

/* Display-order forms besides a count of entries (0 or more). */
#define BCDFAKE_NO_ELEMENT (-1) /* the boot manager has no display-order element */
#define BCDFAKE_NOT_ARRAY (-2)  /* Ids answers a string, not an array */

#ifdef __cplusplus
extern "C" {
#endif

/* Back to the default store: a display order of 2 entries (lower bound 0), a timeout of 30
   as VT_I4, no failure, an empty call record, no writes. Live-object counts are kept. */
typedef void (*PFN_BcdFakeReset)(void);
/* Display order of count entries (or one of the forms above) whose array starts at lower. */
typedef void (*PFN_BcdFakeSetDisplayOrder)(int count, int lower);
/* The timeout element's value as Integer delivers it (copied); null removes the element. */
typedef void (*PFN_BcdFakeSetTimeout)(const VARIANT* value);
typedef void (*PFN_BcdFakeFailAt)(int step, int mode);
/* Invocations so far; each one as a line of text:
     kind.Member flags=F args=ARG,ARG[ named=ID] result=yes|no
   with arguments in the member's order (BSTR:"text", I4:n, BYREF|I4:n, BYREF|VARIANT:EMPTY,
   VT:0xNNNN for others). A name GetIDsOfNames refused appears as "kind.Member unresolved". */
typedef int (*PFN_BcdFakeCallCount)(void);
typedef int (*PFN_BcdFakeCall)(int index, char* buffer, int size);
/* Objects of the double alive now (the class factory not included). */
typedef int (*PFN_BcdFakeLiveObjects)(void);
/* Objects freed while their thread was not in COM (released after CoUninitialize). */
typedef int (*PFN_BcdFakeReleasedOutsideCom)(void);
/* Accepted writes of the timeout and the last value written. */
typedef int (*PFN_BcdFakeWriteCount)(void);
typedef int (*PFN_BcdFakeLastWritten)(void);

#ifdef __cplusplus
}
#endif

#endif
