// Fixture files with version resources of their own, and the folders the probes read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SharedState.h"
#include "TestBed.h"

namespace fixtures {

// Where the record reads the Program Files directory from (the process's own view).
constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kProgramFilesDir[] = "ProgramFilesDir";
constexpr char kOverridesKey[] = "Software\\Wine\\DllOverrides";

// The folder under the test prefix's C:\ that the fixture layouts go into.
constexpr char kRoot[] = "C:\\TarnikFixtures\\components";

// The built fixture of that name ("translations", "blanks", ...) in the build tree.
std::string File(const std::string& name);

// Copies a fixture to path, making the folders above it.
void Place(const std::string& name, const std::string& path);
// Makes a folder and every folder above it.
void MakeFolders(const std::string& path);
// Deletes a folder and everything in it; a missing folder is fine.
void DeleteTree(const std::string& path);

// Points ProgramFilesDir wherever a test says and puts the original value back
// afterwards, also when the test fails; removes the fixture folder. Wine has modules of
// its own named iexplore.exe, wmplayer.exe and comctl32.dll and reads their versions in
// place of any file of that name, unless told to prefer the file: the fixture does so
// for its length.
class ProgramFilesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void PointProgramFilesAt(const std::string& folder);

  testbed::SavedValue programFiles_{HKEY_LOCAL_MACHINE, kCurrentVersionKey, kProgramFilesDir};
  // Read by Wine at every module lookup; the key itself must exist when the process starts.
  testbed::SavedValue overrides_[3] = {{HKEY_CURRENT_USER, kOverridesKey, "iexplore.exe"},
                                       {HKEY_CURRENT_USER, kOverridesKey, "wmplayer.exe"},
                                       {HKEY_CURRENT_USER, kOverridesKey, "comctl32"}};
};

}  // namespace fixtures
