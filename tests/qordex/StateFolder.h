// The prefix's %ProgramData%\TarnikS1 (the tool's machine-wide state) as tests see it.
#pragma once

#include <string>
#include <vector>

namespace statefolder {

// C:\ProgramData\TarnikS1\ of the prefix, with a trailing backslash.
std::string Path();
// Deletes the folder and everything in it; a missing folder is fine.
void Remove();
// The names of the registry files in the folder and in its backups folder (the record, the
// per-run backups, a record moved aside); empty without the folder.
std::vector<std::string> RegFiles();

// Gives a test a prefix without the state folder and gives the prefix back its folder as it
// was (or its absence) when the guard ends, on every way out of the test.
class Guard {
 public:
  Guard();
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

}  // namespace statefolder
