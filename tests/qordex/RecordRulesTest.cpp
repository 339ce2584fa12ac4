// The record's and backups' rules that nothing is guessed: a key or value named twice, in any
// case, is refused with both lines; the boot-menu timeout's lowest number.
#include <gtest/gtest.h>

#include "CatalogueView.h"
#include "RegFormat.h"
#include "ValueBytes.h"

namespace {

using namespace qordex;

std::string File(const std::wstring& text) { return "\xff\xfe" + Utf16(text); }

const std::wstring kHead = L"Windows Registry Editor Version 5.00\r\n\r\n";
const std::wstring kTcpipKey = L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters]\r\n";
const std::string kTcpipPath = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

std::wstring End(int entries) { return L"\r\n; end of backup: " + std::to_wstring(entries) + L" entries\r\n"; }

TEST(BackupFile, AKeyOrValueNamedTwiceInAnyCaseIsRefusedWithBothLines) {
  std::wstring repeated;
  for (int i = 0; i < 10000; ++i) repeated += L"\"DefaultTTL\"=dword:00000001\r\n";
  struct Case {
    const char* what;
    std::wstring text;
    std::string named;  // what the refusal names, after "lines A and B both name "
    const char* repair;
  } cases[] = {
      {"a value given absent, then in other case with data",
       kHead + kTcpipKey + L"\"DefaultTTL\"=-\r\n\"defaultttl\"=dword:00000001\r\n" + End(2),
       "lines 4 and 5 both name the value " + kTcpipPath + "\\DefaultTTL", "delete the other"},
      {"one value line twice", kHead + kTcpipKey + L"\"DefaultTTL\"=-\r\n\"DefaultTTL\"=-\r\n" + End(2),
       "lines 4 and 5 both name the value " + kTcpipPath + "\\DefaultTTL", "delete the other"},
      {"10,000 repeats of one value", kHead + kTcpipKey + repeated + End(10000),
       "lines 4 and 5 both name the value " + kTcpipPath + "\\DefaultTTL", "delete the other"},
      {"a key's section twice, in other case",
       kHead + kTcpipKey + L"\"DefaultTTL\"=-\r\n\r\n" +
           L"[hkey_local_machine\\system\\currentcontrolset\\services\\TCPIP\\parameters]\r\n\"EnablePMTUDiscovery\"=-\r\n" +
           End(2),
       "lines 3 and 6 both name the key " + kTcpipPath, "in one section"},
      {"an absent key twice, in other case",
       kHead + L"; key absent before: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg\r\n" +
           L"; key absent before: HKEY_LOCAL_MACHINE\\software\\microsoft\\DFRG\r\n" + End(2),
       "lines 3 and 4 both name the absent key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg", "delete one of the two lines"},
      {"an absent key as a comment and as an earlier removal section",
       kHead + L"; key absent before: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg\r\n\r\n" +
           L"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\dfrg]\r\n" + End(2),
       "lines 3 and 5 both name the absent key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg", "delete one of the two lines"},
  };
  for (const Case& c : cases)
    for (bool wow64 : {false, true}) {
      Backup read;
      std::string error;
      EXPECT_FALSE(ParseBackup(File(c.text), CatalogueKeys(wow64), &read, &error)) << c.what;
      EXPECT_EQ(0u, error.find(c.named)) << c.what << ": " << error;
      EXPECT_NE(std::string::npos, error.find("without regard to case")) << c.what << ": " << error;
      EXPECT_NE(std::string::npos, error.find(c.repair)) << c.what << ": " << error;
    }
}

// One value in both views of a redirected key is two names, both taken.
TEST(BackupFile, OneNameInEachViewIsTaken) {
  Backup read;
  std::string error;
  const std::wstring views = kHead + L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"
                                     L"\"Auto\"=-\r\n\r\n"
                                     L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"
                                     L"\"auto\"=-\r\n" + End(2);
  ASSERT_TRUE(ParseBackup(File(views), CatalogueKeys(true), &read, &error)) << error;
  EXPECT_EQ(2u, read.Values.size());
}

// -1 is the one negative timeout; the first number below it is refused, not only far ones.
TEST(BootMenuTimeout, MinusTwoIsTheFirstNumberRefused) {
  std::string why;
  EXPECT_EQ(std::optional<int32_t>(-1), ParseBootSeconds("-1 seconds", &why)) << why;
  why.clear();
  EXPECT_EQ(std::nullopt, ParseBootSeconds("-2 seconds", &why));
  EXPECT_NE(std::string::npos, why.find("boot-menu timeout -2 is negative")) << why;
}

}  // namespace
