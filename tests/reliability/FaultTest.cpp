// Injected faults: the boot store's double failing at each step while several host threads
// call; c:\boot.ini read-only, held open without sharing, or a megabyte of garbage; a key the
// process may not open. Every call returns normally with its fixed answer.
#include <gtest/gtest.h>

#include <aclapi.h>

#include <cstdio>
#include <thread>

#include "FakeProvider.h"
#include "Reliability.h"

namespace {

const char kBootIni[] = "c:\\boot.ini";

TEST(Faults, TheBootStoreFailingAtEachStepUnderLoad) {
  reliability::HostLikeProcess host;
  testbed::TarnikDll dll;
  ASSERT_TRUE(dll.module);
  if (reliability::ThisSystem().major < 6) GTEST_SKIP() << "no boot store before version 6";
  boottest::FakeProvider fake;
  ASSERT_TRUE(fake.Loaded());
  int faults = 0, calls = 0;
  for (int step = fsCreate; step <= fsSetIntegerElement; ++step) {
    for (int mode : {fmNoObject, fmError, fmUnknownName}) {
      fake.Reset();  // two systems listed, a timeout of 30
      fake.FailAt(step, mode);
      // The display order is counted through Ids; a failure before it leaves one system. The
      // class factory has no member names to refuse, and a property put delivers no object.
      const bool noEffect = (step == fsCreate && mode == fmUnknownName) || (step == fsImpersonation && mode == fmNoObject);
      const bool broken = step <= fsOpenObject && !noEffect;
      const bool multi = step > fsIds || noEffect;
      // The check: two systems and a timeout above 5; a failed timeout read gives 30. Where
      // the whole chain works, the threads' own applies and restores move the timeout between
      // 5 and 30, and the check may answer either.
      const bool need = multi;
      const bool needKnown = !noEffect;
      std::atomic<int> wrong{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
          for (int i = 0; i < 5; ++i) {
            if ((dll.IsMutliOS() != 0) != multi) ++wrong;
            if (dll.Need(1, 6) != need && needKnown) ++wrong;
            dll.Apply(1, 6);
            dll.Restore(1, 6);
          }
        });
      }
      for (std::thread& t : threads) t.join();
      calls += 4 * 5 * 4;
      ++faults;
      const std::string row = "step " + std::to_string(step) + " mode " + std::to_string(mode);
      EXPECT_EQ(wrong.load(), 0) << row;
      EXPECT_EQ(fake.LiveObjects(), 0) << row << ": automation objects left alive";
      EXPECT_EQ(fake.ReleasedOutsideCom(), 0) << row;
      // Writes reach the store only when the chain to the boot manager held.
      if (broken) {
        EXPECT_EQ(fake.WriteCount(), 0) << row;
      }
    }
  }
  std::printf("faults: the boot store's double failed at %d step and mode pairs under 4 threads, %d calls, all "
              "answered\n",
              faults, calls);
}

class BootIniFaults : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll_.module);
    if (reliability::ThisSystem().major >= 6) GTEST_SKIP() << "c:\\boot.ini is the boot menu's home before version 6";
  }
  void TearDown() override {
    SetFileAttributesA(kBootIni, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(kBootIni);
  }
  // Restore writes the timeout, the check reads nothing (one system); both return.
  void Calls(const std::string& row) {
    EXPECT_FALSE(dll_.Need(1, 6)) << row;
    dll_.Restore(1, 6);
    dll_.Apply(1, 6);
    EXPECT_FALSE(dll_.IsMutliOS()) << row;
  }
  testbed::TarnikDll dll_;
};

const char kIni[] = "[boot loader]\r\ntimeout=10\r\n[operating systems]\r\nC:\\WINDOWS=\"One\"\r\n";

TEST_F(BootIniFaults, ReadOnlyLockedAndGarbage) {
  reliability::WriteFileBytes(kBootIni, kIni);
  SetFileAttributesA(kBootIni, FILE_ATTRIBUTE_READONLY);
  Calls("read-only");
  // Whether the profile API refuses the write is the platform's outcome: Wine run as root
  // writes a read-only file, and its profile API opens the file past a no-sharing handle.
  const bool readOnlyKept = reliability::ReadFileBytes(kBootIni) == kIni;
  SetFileAttributesA(kBootIni, FILE_ATTRIBUTE_NORMAL);
  reliability::WriteFileBytes(kBootIni, kIni);

  // Held open without sharing, as an editor that locks it would.
  const HANDLE lock = CreateFileA(kBootIni, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Calls("locked");
  CloseHandle(lock);
  const bool lockedKept = reliability::ReadFileBytes(kBootIni) == kIni;

  std::string garbage(1 << 20, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
  reliability::WriteFileBytes(kBootIni, garbage);
  Calls("1 MiB of garbage");
  std::printf("faults: c:\\boot.ini read-only (platform %s the write), locked (platform %s the write) and 1 MiB of "
              "garbage survived\n",
              readOnlyKept ? "refused" : "allowed", lockedKept ? "refused" : "allowed");
}

// A key the process may not open: its DACL grants nothing.
TEST(Faults, AKeyThatDoesNotOpen) {
  testbed::TarnikDll dll;
  ASSERT_TRUE(dll.module);
  const char kPolicies[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  testbed::PutValue(HKEY_CURRENT_USER, kPolicies, "NoLowDiskSpaceChecks", testbed::Value::Dword(1));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kPolicies, 0, WRITE_DAC | READ_CONTROL, &key), ERROR_SUCCESS);
  ACL empty;
  InitializeAcl(&empty, sizeof empty, ACL_REVISION);
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&sd, TRUE, &empty, FALSE);
  const LONG set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd);
  RegCloseKey(key);
  HKEY probe = nullptr;
  const LONG open = RegOpenKeyExA(HKEY_CURRENT_USER, kPolicies, 0, KEY_ALL_ACCESS, &probe);
  if (probe) RegCloseKey(probe);
  bool need = false;
  if (open != ERROR_SUCCESS) {
    need = dll.Need(3, 6);  // unreadable: the default 0, which is not the optimized 1
    dll.Restore(3, 6);      // refused: nothing written
  }
  // Put back a DACL that grants everything, whatever happened.
  SECURITY_DESCRIPTOR grantAll;
  InitializeSecurityDescriptor(&grantAll, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&grantAll, TRUE, nullptr, FALSE);
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kPolicies, 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &grantAll);
    RegCloseKey(key);
  }
  if (open == ERROR_SUCCESS)
    GTEST_SKIP() << "Wine stores the empty DACL (" << set << ") but opens the key for full access regardless: "
                 << "it cannot be made to refuse a key";
  EXPECT_TRUE(need);
  EXPECT_EQ(testbed::GetValue(HKEY_CURRENT_USER, kPolicies, "NoLowDiskSpaceChecks"), testbed::Value::Dword(1));
}

}  // namespace
