#include "StateFolder.h"

#include <windows.h>

#include "Handles.h"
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

std::vector<std::string> RegFiles() {
  std::vector<std::string> files;
  for (const std::string& pattern : {Path() + "*.reg", Path() + "backups\\*.reg"}) {
    WIN32_FIND_DATAA found;
    const tarnik::UniqueFindHandle find(FindFirstFileA(pattern.c_str(), &found));
    if (find)
      do files.push_back(found.cFileName);
      while (FindNextFileA(find.get(), &found));
  }
  return files;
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
