// TarnikS1.dll, loaded from the tool's own folder; every check, apply and restore goes
// through its four exports. The tool takes only the library it was built with: the two
// version resources must name one version.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"
#include "TarnikS1.h"

namespace qordex {

// The folder this program lies in, with a trailing backslash.
std::string OwnFolder();
// The file version of this program's own version resource ("1.0.0.0"), or empty.
std::string OwnVersion();
// The library's path beside this program.
std::string LibraryPath();

class Library {
 public:
  // Loads the library when its version resource names version; false with a one-line reason
  // that names the file and the system's message, both versions, or the missing exports.
  bool Load(const std::string& path, const std::string& version, std::string* error);

  PFN_IsMutliOS IsMutliOS = nullptr;
  PFN_QordexRestore QordexRestore = nullptr;
  PFN_QordexOpti QordexOpti = nullptr;
  PFN_QordexNeedOpti QordexNeedOpti = nullptr;

 private:
  tarnik::UniqueModule module_;
};

// Makes an error that leaves an export (a structured exception carrying its message) end
// the program with that message and the exit status given, instead of a crash.
void ReportLibraryErrors(int exitCode);

}  // namespace qordex
