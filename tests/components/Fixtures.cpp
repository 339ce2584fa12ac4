#include "Fixtures.h"

#include <windows.h>

namespace fixtures {

std::string File(const std::string& name) { return testbed::BinFolder() + "fixtures\\fx_" + name + ".exe"; }

void MakeFolders(const std::string& path) {
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryA(path.c_str(), nullptr);
}

void Place(const std::string& name, const std::string& path) {
  MakeFolders(path.substr(0, path.find_last_of('\\')));
  ASSERT_TRUE(CopyFileA(File(name).c_str(), path.c_str(), FALSE))
      << "cannot copy " << File(name) << " to " << path << ": error " << GetLastError();
}

void DeleteTree(const std::string& path) { testbed::DeleteFolderTree(path); }

void ProgramFilesTest::SetUp() {
  for (const testbed::SavedValue& o : overrides_) o.Put(testbed::Value::Sz("native"));
  DeleteTree(kRoot);
}

void ProgramFilesTest::TearDown() {
  DeleteTree(kRoot);
  RemoveDirectoryA("C:\\TarnikFixtures");  // only when no other test's fixtures are left in it
}

void ProgramFilesTest::PointProgramFilesAt(const std::string& folder) {
  programFiles_.Put(testbed::Value::Sz(folder));
}

}  // namespace fixtures
