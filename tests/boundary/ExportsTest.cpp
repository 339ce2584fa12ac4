// The DLL as a host drives it: loaded by path, exports found by name and by ordinal,
// called through stdcall pointers, errors arriving as structured exceptions.
#include <gtest/gtest.h>

#include <climits>

#include "SharedState.h"
#include "TestBed.h"

namespace {

using testbed::TarnikDll;
using testbed::Value;

const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

TEST(Exports, ByOrdinalAreTheSameFunctionsAsByName) {
  TarnikDll dll;
  ASSERT_TRUE(dll.module);
  const struct {
    const char* name;
    WORD ordinal;
  } exports[] = {{"IsMutliOS", 1}, {"QordexRestore", 2}, {"QordexOpti", 3}, {"QordexNeedOpti", 4}};
  for (const auto& e : exports) {
    FARPROC byName = GetProcAddress(dll.module, e.name);
    FARPROC byOrdinal = GetProcAddress(dll.module, MAKEINTRESOURCEA(e.ordinal));
    EXPECT_NE(byName, nullptr) << e.name;
    EXPECT_EQ(byName, byOrdinal) << e.name;
  }
  EXPECT_EQ(GetProcAddress(dll.module, MAKEINTRESOURCEA(5)), nullptr);
  EXPECT_EQ(GetProcAddress(dll.module, "IsMultiOS"), nullptr);  // the export is spelled IsMutliOS
}

#if defined(__i386__)
// x86 only: x64 has one calling convention, in which the caller owns the argument space.

// Calls fn with two arguments and answers how many bytes of arguments the callee removed.
int StackBytesRemoved(void* fn, int a, int b) {
  int before = 0, after = 0;
  asm volatile(
      "movl %%esp, %0\n\t"
      "pushl %3\n\t"
      "pushl %2\n\t"
      "call *%4\n\t"
      "movl %%esp, %1\n\t"
      "movl %0, %%esp\n\t"
      : "=&m"(before), "=&m"(after)
      : "r"(b), "r"(a), "r"(fn)
      : "eax", "ecx", "edx", "memory", "cc");
  return 8 - (before - after);
}

int StackBytesRemovedNoArgs(void* fn) {
  int before = 0, after = 0;
  asm volatile(
      "movl %%esp, %0\n\t"
      "call *%2\n\t"
      "movl %%esp, %1\n\t"
      "movl %0, %%esp\n\t"
      : "=&m"(before), "=&m"(after)
      : "r"(fn)
      : "eax", "ecx", "edx", "memory", "cc");
  return before - after;
}

TEST(Exports, UseTheStandardCallingConvention) {
  TarnikDll dll;
  ASSERT_TRUE(dll.module);
  // Category 0 selects nothing, so the calls change nothing.
  EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void*>(dll.QordexNeedOpti), 0, 1), 8);
  EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void*>(dll.QordexOpti), 0, 1), 8);
  EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void*>(dll.QordexRestore), 0, 1), 8);
  EXPECT_EQ(StackBytesRemovedNoArgs(reinterpret_cast<void*>(dll.IsMutliOS)), 0);
}

#endif  // __i386__

TEST(Exports, BooleansAreOneByteZeroOrOne) {
  TarnikDll dll;
  ASSERT_TRUE(dll.module);
  for (int category : {INT_MIN, -1, 0, 5, 100, INT_MAX}) {
    EXPECT_EQ(dll.QordexNeedOpti(category, 1), 0) << category;
    dll.Apply(category, 1);
    dll.Restore(category, 1);
  }
  const unsigned char multi = dll.IsMutliOS();
  EXPECT_TRUE(multi == 0 || multi == 1);
}

// A host process whose unhandled-exception filter prints what left the export.
testbed::RunResult HostCall(const std::string& args) {
  return testbed::RunProgram("\"" + testbed::BinFolder() + "sehhost.exe\" \"" + testbed::BinFolder() +
                             "TarnikS1.dll\" " + args);
}

class ProgramFilesDirOfAnotherType : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(programFiles_.Original().exists);
    programFiles_.Put(Value::Dword(1));
  }
  testbed::SavedValue programFiles_{HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir"};
};

TEST_F(ProgramFilesDirOfAnotherType, EveryExportRaisesTheErrorAndChangesNothing) {
  // A value that an apply of system item 1 and a restore of service item 6 would write.
  const char kDesktop[] = "Control Panel\\Desktop";
  const char kPolicies[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  const Value desktopBefore = testbed::GetValue(HKEY_CURRENT_USER, kDesktop, "WaitToKillAppTimeout");
  const Value policyBefore = testbed::GetValue(HKEY_CURRENT_USER, kPolicies, "NoLowDiskSpaceChecks");

  const char* const calls[] = {"need 1 1", "opti 1 1", "restore 3 6", "multios", "need 0 0"};
  for (const char* call : calls) {
    const testbed::RunResult r = HostCall(call);
    EXPECT_EQ(r.exitCode, 3u) << call << ": " << r.output;
    EXPECT_NE(r.output.find("exception 0xE0545331 flags 1 length 39 message Invalid data type for 'ProgramFilesDir'"),
              std::string::npos)
        << call << ": " << r.output;
  }
  EXPECT_EQ(testbed::GetValue(HKEY_CURRENT_USER, kDesktop, "WaitToKillAppTimeout"), desktopBefore);
  EXPECT_EQ(testbed::GetValue(HKEY_CURRENT_USER, kPolicies, "NoLowDiskSpaceChecks"), policyBefore);
  EXPECT_EQ(testbed::GetValue(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir"), Value::Dword(1));
}

TEST(Exports, ReturnNormallyWithAStringProgramFilesDir) {
  const testbed::RunResult r = HostCall("need 0 0");
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_NE(r.output.find("returned 0"), std::string::npos) << r.output;
}

}  // namespace
