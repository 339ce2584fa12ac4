// The OS record as built under each Windows version of the test bed.
#include <gtest/gtest.h>

#include <map>

#include "TarnikError.h"
#include "SharedState.h"
#include "TestBed.h"
#include "ZymGetOSInfo.h"

namespace {

using testbed::Value;

struct Expected {
  int major, minor, build;
  const char* osName;
  const char* csd;
  const char* servicePack;
};

// What the test bed's Wine reports for each version setting.
const std::map<std::string, Expected> kByVersion = {
    {"98", {4, 10, 0x08AE, "98", " A ", ""}},  // major 4: no service-pack step
    {"2000", {5, 0, 2195, "2000", "Service Pack 4", "SP4"}},
    {"xp", {5, 1, 2600, "XP", "Service Pack 3", "SP3"}},
    {"2003", {5, 2, 3790, "2003", "Service Pack 2", "SP2"}},
    {"vista", {6, 0, 6002, "Vista", "Service Pack 2", "SP2"}},
    {"2008", {6, 0, 6002, "2008", "Service Pack 2", "SP2"}},
    {"7", {6, 1, 7601, "7", "Service Pack 1", "SP1"}},
    {"2008r2", {6, 1, 7601, "7", "Service Pack 1", "SP1"}},
    {"8", {6, 2, 9200, "", "", ""}},
    {"10", {10, 0, 18362, "Invalidated", "", ""}},
    {"default", {6, 1, 7601, "7", "Service Pack 1", "SP1"}},
    // XP as an x64 program sees it: the 64-bit XP shares 5.2 with Server 2003.
    {"xp64", {5, 2, 3790, "2003", "Service Pack 2", "SP2"}},
};

TEST(OSRecord, HoldsWhatThisWindowsReports) {
  std::string version = testbed::RunningAs();
  if (sizeof(void*) == 8 && version == "xp") version = "xp64";
  ASSERT_TRUE(kByVersion.count(version)) << version;
  const Expected& e = kByVersion.at(version);
  tarnik::TZymOSInfo info;
  EXPECT_EQ(info.MajorVersion, e.major);
  EXPECT_EQ(info.MinorVersion, e.minor);
  EXPECT_EQ(info.BuildNumber, e.build);
  EXPECT_EQ(info.OSName, e.osName);
  EXPECT_EQ(info.CSDVersion, e.csd);
  EXPECT_EQ(info.ServicePack, e.servicePack);
  EXPECT_EQ(info.IsWow64, testbed::UnderWow64());
  if (info.MajorVersion != 5) {
    EXPECT_EQ(info.ProductType, 0);
  }
  EXPECT_EQ(info.ProgramFilesDir, testbed::UnderWow64() ? "C:\\Program Files (x86)" : "C:\\Program Files");
}

const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

class ProgramFilesDirStates : public testing::Test {
 protected:
  testbed::SavedValue programFiles_{HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir"};
};

TEST_F(ProgramFilesDirStates, ReadAsAStringOrRaiseForAnotherType) {
  const struct {
    const char* what;
    Value stored;
    const char* dir;  // nullptr: the construction raises
  } cases[] = {
      {"missing", Value::Absent(), ""},
      {"string", Value::Sz("D:\\Apps"), "D:\\Apps"},
      {"expandable, not expanded", Value::Raw(REG_EXPAND_SZ, std::string("%X%\\Apps\0", 9)), "%X%\\Apps"},
      {"string without its NUL", Value::Raw(REG_SZ, "D:\\A"), "D:\\A"},
      {"zero-length string", Value::Raw(REG_SZ, ""), ""},
      {"zero-length binary", Value::Raw(REG_BINARY, ""), ""},
      {"dword", Value::Dword(1), nullptr},
      {"multi-string", Value::Raw(REG_MULTI_SZ, std::string("a\0\0", 3)), nullptr},
  };
  for (const auto& c : cases) {
    programFiles_.Put(c.stored);
    if (c.dir) {
      tarnik::TZymOSInfo info;
      EXPECT_EQ(info.ProgramFilesDir, c.dir) << c.what;
    } else {
      try {
        tarnik::TZymOSInfo info;
        ADD_FAILURE() << c.what << ": no error";
      } catch (const tarnik::TarnikError& error) {
        EXPECT_STREQ(error.what(), "Invalid data type for 'ProgramFilesDir'") << c.what;
      }
    }
  }
  const std::string long_dir(32768, 'p');
  programFiles_.Put(Value::Sz(long_dir));
  tarnik::TZymOSInfo info;
  EXPECT_EQ(info.ProgramFilesDir, long_dir);
}

}  // namespace
