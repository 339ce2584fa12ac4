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

namespace {
// Read by Wine at every module lookup; the key itself must exist when the process starts.
constexpr char kOverridesKey[] = "Software\\Wine\\DllOverrides";
const char* const kWinePrograms[3] = {"iexplore.exe", "wmplayer.exe", "comctl32"};
}  // namespace

void ProgramFilesTest::SetUp() {
  savedProgramFiles_ = testbed::GetValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, kProgramFilesDir);
  for (int i = 0; i < 3; ++i) {
    savedOverrides_[i] = testbed::GetValue(HKEY_CURRENT_USER, kOverridesKey, kWinePrograms[i]);
    testbed::PutValue(HKEY_CURRENT_USER, kOverridesKey, kWinePrograms[i], testbed::Value::Sz("native"));
  }
  DeleteTree(kRoot);
}

void ProgramFilesTest::TearDown() {
  testbed::PutValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, kProgramFilesDir, savedProgramFiles_);
  for (int i = 0; i < 3; ++i)
    testbed::PutValue(HKEY_CURRENT_USER, kOverridesKey, kWinePrograms[i], savedOverrides_[i]);
  DeleteTree(kRoot);
  RemoveDirectoryA("C:\\TarnikFixtures");  // only when no other test's fixtures are left in it
}

void ProgramFilesTest::PointProgramFilesAt(const std::string& folder) {
  testbed::PutValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, kProgramFilesDir, testbed::Value::Sz(folder));
}

}  // namespace fixtures
