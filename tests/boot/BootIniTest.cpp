// The boot-menu timeout in c:\boot.ini, below version 6. Each test owns the file: what was
// there is put back at the end.
#include <gtest/gtest.h>

#include "FakeProvider.h"
#include "Handles.h"
#include "SharedState.h"
#include "TestBed.h"
#include "UQordexOpti.h"

namespace {

// Puts small c:\boot.ini texts in place, runs the timeout reads and writes of TQordexOpti on them,
// and compares the answers and the whole text of the file. The fixture makes a fresh object and
// removes the file before each test, so a test starts with no file and writes what it needs.
// WithTimeout sets one line into a two-section text, and the same function builds the text
// expected after a write. A read that finds no usable number is expected to answer 30.
std::string WithTimeout(const std::string& line) {
  return "[boot loader]\r\n" + line + "\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n"
         "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"System A\" /fastdetect\r\n";
}

class BootIni : public testing::Test {
 protected:
  void SetUp() override {
    opti_ = std::make_unique<tarnik::TQordexOpti>();
    // Skipping here returns before Remove and also keeps the test body from running.
    if (opti_->OSInfo->MajorVersion >= 6) GTEST_SKIP() << "c:\\boot.ini is read before version 6 only";
    file_.Remove();
  }
  std::unique_ptr<tarnik::TQordexOpti> opti_;
  testbed::BootIniFile file_;
};

// The value must be a number as a whole: 10s and 3.5 give 30, not 10 or 3, while a leading blank,
// 0x and $ are accepted. 2147483648 is one above the int32_t range, so it gives 30 too.
TEST_F(BootIni, TimeoutTexts) {
  const struct {
    const char* file;  // null: no file
    int32_t expected;
  } cases[] = {
      {"timeout=10", 10},   {"timeout=0", 0},     {"timeout=-1", -1},  {"timeout=0x0A", 10},
      {"timeout=$A", 10},   {"timeout=abc", 30},  {"timeout=", 30},    {"timeout=10s", 30},
      {"timeout=3.5", 30},  {"timeout= 7", 7},    {"timeout=2147483648", 30},
      {"timeouts=10", 30},  // no "timeout" key
      {nullptr, 30},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    file_.Remove();
    if (cases[i].file) file_.Write(WithTimeout(cases[i].file));
    EXPECT_EQ(opti_->GetBootTimeout(), cases[i].expected) << "row " << i << ": " << (cases[i].file ? cases[i].file : "no file");
    EXPECT_EQ(opti_->GetBootIniTimeout(), cases[i].expected) << "row " << i;
  }
  // The null row has to stay last: a row after it would write the file and this check would fail.
  EXPECT_FALSE(file_.Exists()) << "reading a missing file created it";
}

TEST_F(BootIni, NoBootLoaderSection) {
  file_.Write("[operating systems]\r\ntimeout=10\r\n");
  EXPECT_EQ(opti_->GetBootTimeout(), 30);
}

TEST_F(BootIni, WritesAreUnclamped) {
  for (int32_t value : {150, -5, 0, 30}) {
    file_.Write(WithTimeout("timeout=30"));
    opti_->SetBootTimeout(value);
    // The whole text is compared, so a write that lands in another section or adds a second
    // timeout line fails here.
    EXPECT_EQ(file_.Read(), WithTimeout("timeout=" + std::to_string(value))) << value;
    EXPECT_EQ(opti_->GetBootTimeout(), value);
  }
}

TEST_F(BootIni, WriteKeepsTheOtherLinesAndSections) {
  const std::string before =
      "[boot loader]\r\ndefault=multi(0)disk(0)rdisk(0)partition(2)\\WINDOWS\r\ntimeout=30\r\n"
      "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"System A\" /fastdetect\r\n"
      "multi(0)disk(0)rdisk(0)partition(2)\\WINDOWS=\"System B\" /noexecute=optin\r\n"
      "C:\\=\"Earlier system\"\r\n";
  file_.Write(before);
  opti_->SetBootIniTimeout(5);
  std::string expected = before;
  // 10 is the length of "timeout=30"; the new line is one character shorter and everything after
  // it must move up unchanged.
  expected.replace(expected.find("timeout=30"), 10, "timeout=5");
  EXPECT_EQ(file_.Read(), expected);
}

TEST_F(BootIni, MissingFileIsWrittenByTheProfileApi) {
  opti_->SetBootTimeout(7);
  EXPECT_TRUE(file_.Exists());
  EXPECT_EQ(opti_->GetBootTimeout(), 7);
}

TEST_F(BootIni, ReadOnlyFileIsLeftUnchanged) {
  const std::string before = WithTimeout("timeout=10");
  file_.Write(before);
  ASSERT_TRUE(SetFileAttributesA(file_.Path().c_str(), FILE_ATTRIBUTE_READONLY));
  // The read-only attribute only matters if the system enforces it, so the probe asks for write
  // access first and the test goes on when that is refused.
  const tarnik::UniqueFileHandle probe(
      CreateFileA(file_.Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (probe) {
    GTEST_SKIP() << "this platform lets the process write a read-only file (Wine run as root); "
                    "RefusedWriteIsLeftUnchanged covers a refused write";
  }
  opti_->SetBootTimeout(5);
  EXPECT_EQ(file_.Read(), before);
  EXPECT_EQ(GetFileAttributesA(file_.Path().c_str()) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(opti_->GetBootTimeout(), 10);
}

// The file held open by another program without write sharing: the profile API refuses the
// write. The call returns normally, the file is unchanged, and the refused value is not kept
// for the next read either.
TEST_F(BootIni, RefusedWriteIsLeftUnchanged) {
  const std::string before = WithTimeout("timeout=10");
  file_.Write(before);
  tarnik::UniqueFileHandle holder(
      CreateFileA(file_.Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  opti_->SetBootTimeout(5);
  // With the handle closed, a value kept back for a later write would now show up as 5.
  holder.reset();
  EXPECT_EQ(file_.Read(), before);
  EXPECT_EQ(opti_->GetBootTimeout(), 10);
}

// Below version 6 the boot store is not asked, whatever the timeout operations do.
TEST_F(BootIni, StoreIsNotAsked) {
  boottest::FakeProvider fake;
  ASSERT_TRUE(fake.Loaded());
  file_.Write(WithTimeout("timeout=10"));
  EXPECT_EQ(opti_->GetBootTimeout(), 10);
  opti_->SetBootTimeout(150);
  // 150 also tells the two paths apart, since the store's path would have clamped it to 99.
  EXPECT_EQ(opti_->GetBootTimeout(), 150);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_EQ(fake.WriteCount(), 0);
}

}  // namespace
