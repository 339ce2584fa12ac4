// TarnikS1.dll, loaded from the tool's own folder; every check, apply and restore goes
// through its four exports.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"
#include "TarnikS1.h"

namespace qordex {

// The folder this program lies in, with a trailing backslash.
std::string OwnFolder();

class Library {
 public:
  // Loads the library; false with a one-line reason that names the file or the missing exports.
  bool Load(const std::string& path, std::string* error);

  PFN_IsMutliOS IsMutliOS = nullptr;
  PFN_QordexRestore QordexRestore = nullptr;
  PFN_QordexOpti QordexOpti = nullptr;
  PFN_QordexNeedOpti QordexNeedOpti = nullptr;

 private:
  tarnik::UniqueModule module_;
};

// Makes an error that leaves an export (a structured exception carrying its message) end
// the program with that message and exit status 1, instead of a crash.
void ReportLibraryErrors();

}  // namespace qordex
