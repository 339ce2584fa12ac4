#include "StateFolder.h"

#include <windows.h>

#include "TestBed.h"

namespace statefolder {
namespace {

std::string Saved() {
  std::string path = Path();
  path.pop_back();
  return path + ".saved-by-test";
}

}  // namespace

std::string Path() {
  char path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("ProgramData", path, MAX_PATH);
  return (n > 0 && n < MAX_PATH ? std::string(path, n) : std::string("C:\\ProgramData")) + "\\TarnikS1\\";
}

void Remove() {
  std::string folder = Path();
  folder.pop_back();
  testbed::DeleteFolderTree(folder);
}

Guard::Guard() {
  std::string folder = Path();
  folder.pop_back();
  // A copy saved by a test that did not end keeps priority over what that test left.
  if (GetFileAttributesA(Saved().c_str()) == INVALID_FILE_ATTRIBUTES) MoveFileA(folder.c_str(), Saved().c_str());
  Remove();
}

Guard::~Guard() {
  Remove();
  std::string folder = Path();
  folder.pop_back();
  MoveFileA(Saved().c_str(), folder.c_str());
}

}  // namespace statefolder
