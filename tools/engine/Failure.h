// Why a run stopped before it was done, as the engine hands it to either face.
#pragma once

#include <windows.h>

#include <string>

namespace qordex {

// Why a run stopped before it was done. Message says what and why in one line, without the
// program's name; NothingWritten is true when no setting (registry, boot configuration) was
// changed and no backup or record written (the store's folder and lock may have been made),
// and Text() then says so (followed by the repair or the advice, where there is one).
struct Failure {
  enum Kind {
    Library,      // TarnikS1.dll missing, of another version or build, or its OS record failed
    StoreRefused, // the store folder or a file in it may be written by others (Repair: the fix)
    LockHeld,     // another run holds the store's lock
    NotAdmin,     // a change needs an administrator
    BadInput,     // a backup file that is refused, a --backup target that exists, ...
    System,       // a read or write the system refused (Code: the system's error code)
    PlanChanged,  // the machine no longer holds what the confirmed plan was made from
    GaveUp,       // the wait for another run's lock was given up
  };
  Kind What = System;
  std::string Message;
  DWORD Code = ERROR_SUCCESS;
  bool NothingWritten = true;
  std::string Repair;  // StoreRefused: the command that repairs the folder
  std::string Advice;  // what to do next, as it follows the reason ("; try again when it has ended")

  std::string Text() const;
};

// Sets *failure to a failure of this kind and answers false, for `return Fail(...)`.
bool Fail(Failure* failure, Failure::Kind what, const std::string& message, DWORD code = ERROR_SUCCESS);

}  // namespace qordex
