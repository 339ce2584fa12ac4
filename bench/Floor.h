// The floor: the platform calls that one exported call makes, made inline without the
// library. It answers like the library so that the short-cuts of the checks (a second read
// only when the first matched) make the same calls; its answers are not what is measured.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace bench {

enum Export { exNeed, exOpti, exRestore, exMultiOS };

// One registry value a check reads, in the view it reads it.
struct PeerRead {
  HKEY root;
  std::string key, name;
  bool view64;
};

class Floor {
 public:
  // The facts the catalogue's OS conditions depend on, gathered once for the tables below
  // (the floor's calls themselves gather them again on every call, as the library does).
  Floor();

  // The platform calls of one exported call; the answer of a check (false for the others).
  bool Call(Export what, int category, int item);

  // Every value the checks of the listed items read, one entry per value and view: what a
  // script would ask of `reg query`.
  std::vector<PeerRead> CheckedValues() const;

 private:
  int major_ = 0;
  std::string osName_;
  bool wow64_ = false;
};

}  // namespace bench
