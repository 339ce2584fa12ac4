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

// What a face does with an error that left an export, before the program ends: text is
// "TarnikS1.dll reported an error: MESSAGE" or "stopped by exception 0x...".
using LibraryErrorReport = void (*)(const std::string& text);
// Makes an error that leaves an export (a structured exception carrying its message) on any
// thread end the program with the exit status given, instead of a crash, after report (by
// default: "qordex: TEXT" on stderr) has told it.
void ReportLibraryErrors(int exitCode, LibraryErrorReport report = nullptr);
// For a handler of an error that ends the process: returns on the first thread that calls it;
// any later thread waits here until the first has ended the process. Checks run on several
// threads at once, and each can meet the library's error: it is told once, and the process
// ends once.
void WaitUnlessFirstToEnd();

}  // namespace qordex
