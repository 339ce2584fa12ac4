// Injected faults: the boot store's double failing at each step while several host threads
// call; c:\boot.ini read-only, held open without sharing, or a megabyte of garbage; a key the
// process may not open. Every call returns normally with its fixed answer.
#include <gtest/gtest.h>

#include <aclapi.h>

#include <cstdio>
#include <thread>

#include "BootFailures.h"
#include "FakeProvider.h"
#include "RegKey.h"
#include "Reliability.h"

namespace {

// The failure table through the exports, from several host threads at once. After a reset the
// double lists two systems and a timeout of 30.
TEST(Faults, TheBootStoreFailingAtEachStepUnderLoad) {
  reliability::HostLikeProcess host;
  testbed::TarnikDll dll;
  ASSERT_TRUE(dll.module);
  if (reliability::ThisSystem().major < 6) GTEST_SKIP() << "no boot store before version 6";
  boottest::FakeProvider fake;
  ASSERT_TRUE(fake.Loaded());
  int faults = 0, calls = 0;
  for (const boottest::BootFailure& f : boottest::BootFailures()) {
    fake.Reset();
    fake.FailAt(f.step, f.mode);
    // The check: two systems and a timeout above 5, where a failed timeout read gives 30.
    // Where the timeout is read and written, the threads' own applies and restores move it
    // between 5 and 30, and the check may answer either.
    const bool needKnown = !(f.timeout == tarnik::bsNone && f.written);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        // The host threads have no apartment of their own: every walk enters and leaves COM.
        for (int i = 0; i < 5; ++i) {
          if ((dll.IsMutliOS() != 0) != f.listsTwo) ++wrong;
          if (dll.Need(1, 6) != f.listsTwo && needKnown) ++wrong;
          dll.Apply(1, 6);
          dll.Restore(1, 6);
        }
      });
    }
    for (std::thread& t : threads) t.join();
    calls += 4 * 5 * 4;
    ++faults;
    const std::string row = boottest::Describe(f);
    EXPECT_EQ(wrong.load(), 0) << row;
    EXPECT_EQ(fake.LiveObjects(), 0) << row << ": automation objects left alive";
    EXPECT_EQ(fake.ReleasedOutsideCom(), 0) << row;
    // Every restore writes 30; a write reaches the store only where the table says so.
    if (f.written)
      EXPECT_GE(fake.WriteCount(), 20) << row;
    else
      EXPECT_EQ(fake.WriteCount(), 0) << row;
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
  // Restore writes the timeout, the check reads nothing (one system); both return.
  void Calls(const std::string& row) {
    EXPECT_FALSE(dll_.Need(1, 6)) << row;
    dll_.Restore(1, 6);
    dll_.Apply(1, 6);
    EXPECT_FALSE(dll_.IsMutliOS()) << row;
  }
  testbed::TarnikDll dll_;
  testbed::BootIniFile file_;
};

const char kIni[] = "[boot loader]\r\ntimeout=10\r\n[operating systems]\r\nC:\\WINDOWS=\"One\"\r\n";

TEST_F(BootIniFaults, ReadOnlyLockedAndGarbage) {
  file_.Write(kIni);
  SetFileAttributesA(file_.Path().c_str(), FILE_ATTRIBUTE_READONLY);
  Calls("read-only");
  // Whether the profile API refuses the write is the platform's outcome: Wine run as root
  // writes a read-only file, and its profile API opens the file past a no-sharing handle.
  const bool readOnlyKept = file_.Read() == kIni;
  file_.Write(kIni);

  // Held open without sharing, as an editor that locks it would.
  tarnik::UniqueFileHandle lock(
      CreateFileA(file_.Path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  Calls("locked");
  lock.reset();
  const bool lockedKept = file_.Read() == kIni;

  std::string garbage(1 << 20, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
  file_.Write(garbage);
  Calls("1 MiB of garbage");
  std::printf("faults: c:\\boot.ini read-only (platform %s the write), locked (platform %s the write) and 1 MiB of "
              "garbage survived\n",
              readOnlyKept ? "refused" : "allowed", lockedKept ? "refused" : "allowed");
}

// Sets a key's DACL while it lives; puts back one that grants everything.
class KeyDacl {
 public:
  KeyDacl(HKEY root, const char* path, const ACL* dacl) : root_(root), path_(path) { result_ = Set(dacl); }
  ~KeyDacl() { Set(nullptr); }
  KeyDacl(const KeyDacl&) = delete;
  KeyDacl& operator=(const KeyDacl&) = delete;
  LONG Result() const { return result_; }

 private:
  LONG Set(const ACL* dacl) const {
    tarnik::RegKey key;
    if (const LONG r = key.Open(root_, path_, WRITE_DAC); r != ERROR_SUCCESS) return r;
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, const_cast<ACL*>(dacl), FALSE);
    return RegSetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION, &sd);
  }
  HKEY root_;
  const char* path_;
  LONG result_ = ERROR_SUCCESS;
};

// A key the process may not open: its DACL grants nothing.
TEST(Faults, AKeyThatDoesNotOpen) {
  testbed::TarnikDll dll;
  ASSERT_TRUE(dll.module);
  const char kPolicies[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  const testbed::SavedValue value(HKEY_CURRENT_USER, kPolicies, "NoLowDiskSpaceChecks");
  value.Put(testbed::Value::Dword(1));
  bool refused = false, need = false;
  {
    ACL empty;
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    const KeyDacl grantsNothing(HKEY_CURRENT_USER, kPolicies, &empty);
    ASSERT_EQ(grantsNothing.Result(), ERROR_SUCCESS);
    tarnik::RegKey probe;
    refused = probe.Open(HKEY_CURRENT_USER, kPolicies, KEY_ALL_ACCESS) != ERROR_SUCCESS;
    if (refused) {
      need = dll.Need(3, 6);  // unreadable: the default 0, which is not the optimized 1
      dll.Restore(3, 6);      // refused: nothing written
    }
  }
  if (!refused)
    GTEST_SKIP() << "Wine stores the empty DACL but opens the key for full access regardless: "
                 << "it cannot be made to refuse a key";
  EXPECT_TRUE(need);
  EXPECT_EQ(testbed::GetValue(HKEY_CURRENT_USER, kPolicies, "NoLowDiskSpaceChecks"), testbed::Value::Dword(1));
}

}  // namespace
