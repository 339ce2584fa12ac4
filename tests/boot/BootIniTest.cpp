// The boot-menu timeout in c:\boot.ini, below version 6. Each test owns the file: what was
// there is kept aside and put back at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FakeProvider.h"
#include "TestBed.h"
#include "UQordexOpti.h"

namespace {

const char kBootIni[] = "c:\\boot.ini";

bool Exists() { return GetFileAttributesA(kBootIni) != INVALID_FILE_ATTRIBUTES; }

std::string ReadFile() {
  std::ifstream in(kBootIni, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& text) {
  SetFileAttributesA(kBootIni, FILE_ATTRIBUTE_NORMAL);
  std::ofstream out(kBootIni, std::ios::binary | std::ios::trunc);
  out << text;
}

void RemoveFile() {
  SetFileAttributesA(kBootIni, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(kBootIni);
}

std::string WithTimeout(const std::string& line) {
  return "[boot loader]\r\n" + line + "\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n"
         "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"System A\" /fastdetect\r\n";
}

class BootIni : public testing::Test {
 protected:
  void SetUp() override {
    opti_ = std::make_unique<tarnik::TQordexOpti>();
    if (opti_->OSInfo->MajorVersion >= 6) GTEST_SKIP() << "c:\\boot.ini is read before version 6 only";
    had_ = Exists();
    if (had_) {
      saved_ = ReadFile();
      savedAttributes_ = GetFileAttributesA(kBootIni);
    }
    RemoveFile();
  }
  void TearDown() override {
    if (!opti_ || opti_->OSInfo->MajorVersion >= 6) return;
    RemoveFile();
    if (had_) {
      WriteFile(saved_);
      SetFileAttributesA(kBootIni, savedAttributes_);
    }
  }
  std::unique_ptr<tarnik::TQordexOpti> opti_;
  bool had_ = false;
  std::string saved_;
  DWORD savedAttributes_ = 0;
};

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
    RemoveFile();
    if (cases[i].file) WriteFile(WithTimeout(cases[i].file));
    EXPECT_EQ(opti_->GetBootTimeout(), cases[i].expected) << "row " << i << ": " << (cases[i].file ? cases[i].file : "no file");
    EXPECT_EQ(opti_->GetBootIniTimeout(), cases[i].expected) << "row " << i;
  }
  EXPECT_FALSE(Exists()) << "reading a missing file created it";
}

TEST_F(BootIni, NoBootLoaderSection) {
  WriteFile("[operating systems]\r\ntimeout=10\r\n");
  EXPECT_EQ(opti_->GetBootTimeout(), 30);
}

TEST_F(BootIni, WritesAreUnclamped) {
  for (int32_t value : {150, -5, 0, 30}) {
    WriteFile(WithTimeout("timeout=30"));
    opti_->SetBootTimeout(value);
    EXPECT_EQ(ReadFile(), WithTimeout("timeout=" + std::to_string(value))) << value;
    EXPECT_EQ(opti_->GetBootTimeout(), value);
  }
}

TEST_F(BootIni, WriteKeepsTheOtherLinesAndSections) {
  const std::string before =
      "[boot loader]\r\ndefault=multi(0)disk(0)rdisk(0)partition(2)\\WINDOWS\r\ntimeout=30\r\n"
      "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"System A\" /fastdetect\r\n"
      "multi(0)disk(0)rdisk(0)partition(2)\\WINDOWS=\"System B\" /noexecute=optin\r\n"
      "C:\\=\"Earlier system\"\r\n";
  WriteFile(before);
  opti_->SetBootIniTimeout(5);
  std::string expected = before;
  expected.replace(expected.find("timeout=30"), 10, "timeout=5");
  EXPECT_EQ(ReadFile(), expected);
}

TEST_F(BootIni, MissingFileIsWrittenByTheProfileApi) {
  opti_->SetBootTimeout(7);
  EXPECT_TRUE(Exists());
  EXPECT_EQ(opti_->GetBootTimeout(), 7);
}

TEST_F(BootIni, ReadOnlyFileIsLeftUnchanged) {
  const std::string before = WithTimeout("timeout=10");
  WriteFile(before);
  ASSERT_TRUE(SetFileAttributesA(kBootIni, FILE_ATTRIBUTE_READONLY));
  HANDLE probe = CreateFileA(kBootIni, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "this platform lets the process write a read-only file (Wine run as root); "
                    "RefusedWriteIsLeftUnchanged covers a refused write";
  }
  opti_->SetBootTimeout(5);
  EXPECT_EQ(ReadFile(), before);
  EXPECT_EQ(GetFileAttributesA(kBootIni) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(opti_->GetBootTimeout(), 10);
}

// The file held open by another program without write sharing: the profile API refuses the
// write. The call returns normally, the file is unchanged, and the refused value is not kept
// for the next read either.
TEST_F(BootIni, RefusedWriteIsLeftUnchanged) {
  const std::string before = WithTimeout("timeout=10");
  WriteFile(before);
  HANDLE holder = CreateFileA(kBootIni, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  opti_->SetBootTimeout(5);
  CloseHandle(holder);
  EXPECT_EQ(ReadFile(), before);
  EXPECT_EQ(opti_->GetBootTimeout(), 10);
}

// Below version 6 the boot store is not asked, whatever the timeout operations do.
TEST_F(BootIni, StoreIsNotAsked) {
  boottest::FakeProvider fake;
  ASSERT_TRUE(fake.Loaded());
  WriteFile(WithTimeout("timeout=10"));
  EXPECT_EQ(opti_->GetBootTimeout(), 10);
  opti_->SetBootTimeout(150);
  EXPECT_EQ(opti_->GetBootTimeout(), 150);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_EQ(fake.WriteCount(), 0);
}

}  // namespace
