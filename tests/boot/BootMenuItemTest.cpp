// The system category's boot-menu timeout item and IsMutliOS, through the exports: the
// boot store (the provider's double) from version 6 on, c:\boot.ini before.
#include <gtest/gtest.h>

#include "FakeProvider.h"
#include "SharedState.h"
#include "TestBed.h"

namespace {

using boottest::FakeProvider;

// Drives one item through the DLL's need, apply and restore calls and checks what reached the
// provider's double or c:\boot.ini. The two tests split on the Windows version, so one of them
// skips itself on a given system. From version 6 on the item needs work only when more than one
// system is listed and the timeout is above 5; apply then writes 5.
constexpr int kSystem = 1, kBootMenu = 6;

int Major() {
  OSVERSIONINFOA v = {};
  // The size must be filled in before the call: without it the call fails and the major version
  // stays 0, which reads as before version 6.
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  return static_cast<int>(v.dwMajorVersion);
}

class BootMenuItem : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll.module);
    ASSERT_TRUE(fake.Loaded());
  }
  testbed::TarnikDll dll;
  FakeProvider fake;
};

TEST_F(BootMenuItem, TheStoreDecidesFromVersion6On) {
  if (Major() < 6) GTEST_SKIP() << "the boot store is used from version 6 on";
  testbed::BootIniFile bootIni;
  bootIni.Remove();
  const struct {
    int systems, timeout;
    bool multi, need;
    int written;  // what apply writes; -1: nothing
  } cases[] = {
      {1, 6, false, false, -1}, {1, 45, false, false, -1}, {2, 5, true, false, -1},
      {2, 6, true, true, 5},    {10, 45, true, true, 5},   {0, 45, false, false, -1},
  };
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.systems) + " systems, timeout " + std::to_string(c.timeout);
    // The restore at the end of the row before has written once, so the count has to start again
    // for the check after apply.
    fake.Reset();
    fake.SetDisplayOrder(c.systems);
    fake.SetTimeoutI4(c.timeout);
    EXPECT_EQ(dll.IsMutliOS(), c.multi ? 1 : 0) << where;
    EXPECT_EQ(dll.Need(kSystem, kBootMenu), c.need) << where;
    dll.Apply(kSystem, kBootMenu);
    // Apply is called even where nothing is needed: 2 systems with a timeout of 5 must leave the
    // count at 0.
    EXPECT_EQ(fake.WriteCount(), c.written < 0 ? 0 : 1) << where;
    if (c.written >= 0) {
      EXPECT_EQ(fake.LastWritten(), c.written) << where;
      // The store now holds 5, which is no longer above the limit, so the same two systems need
      // nothing more.
      EXPECT_FALSE(dll.Need(kSystem, kBootMenu)) << where << ": after apply";
    }
    // Restore writes 30, whatever the boot manager lists.
    dll.Restore(kSystem, kBootMenu);
    EXPECT_EQ(fake.LastWritten(), 30) << where;
    EXPECT_EQ(fake.LiveObjects(), 0) << where;
  }
  EXPECT_FALSE(bootIni.Exists()) << "c:\\boot.ini is not for version 6";
}

TEST_F(BootMenuItem, BootIniBeforeVersion6IsTouchedOnlyByRestore) {
  if (Major() >= 6) GTEST_SKIP() << "c:\\boot.ini is used before version 6";
  const char kTwoSystems[] =
      "[boot loader]\r\ntimeout=45\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n"
      "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"System A\"\r\n"
      "multi(0)disk(0)rdisk(0)partition(2)\\WINDOWS=\"System B\"\r\n";
  testbed::BootIniFile file;
  file.Write(kTwoSystems);
  // The double gets values that would call for work from version 6 on, so a wrong turn to the
  // store would show in the answers as well as in the recorded calls.
  fake.SetDisplayOrder(2);
  fake.SetTimeoutI4(45);
  // The multi-OS test answers false before version 6, so the item never needs optimizing.
  EXPECT_EQ(dll.IsMutliOS(), 0);
  EXPECT_FALSE(dll.Need(kSystem, kBootMenu));
  dll.Apply(kSystem, kBootMenu);
  EXPECT_EQ(file.Read(), kTwoSystems) << "apply wrote";
  EXPECT_TRUE(fake.Calls().empty()) << "the boot store was asked";
  dll.Restore(kSystem, kBootMenu);
  const std::string after = file.Read();
  EXPECT_NE(after.find("timeout=30"), std::string::npos) << after;
  EXPECT_EQ(after.find("timeout=45"), std::string::npos) << after;
  EXPECT_NE(after.find("\"System B\""), std::string::npos) << "the other lines are kept: " << after;
  EXPECT_TRUE(fake.Calls().empty());
}

}  // namespace
