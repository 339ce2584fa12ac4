// The state folder's protection under Wine: the access the tool gives the folder it makes,
// read back entry by entry, and a folder or record that others could have written refused
// before use, with nothing written.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <functional>

#include "CatalogueKeys.h"
#include "Handles.h"
#include "ProcessUser.h"
#include "WayBackSupport.h"

namespace {

using testbed::GetValue;
using testbed::PutValue;
using testbed::Value;
using namespace testbed::keys;

struct Entry {
  BYTE type, flags;
  DWORD mask;
  std::string sid;
  bool operator==(const Entry& o) const { return type == o.type && flags == o.flags && mask == o.mask && sid == o.sid; }
};
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{type " << int(e.type) << ", flags 0x" << std::hex << int(e.flags) << ", mask 0x" << e.mask << std::dec << ", "
      << e.sid << "}";
}

using tarnik::SidText;
using LocalSecurity = tarnik::UniqueLocal<PSECURITY_DESCRIPTOR>;

struct Security {
  bool read = false;
  std::string owner;
  bool isProtected = false;
  std::vector<Entry> entries;
};

Security ReadSecurity(const std::string& path) {
  Security s;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  LocalSecurity sd;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, sd.put()) != ERROR_SUCCESS)
    return s;
  s.read = true;
  s.owner = SidText(owner);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd.get(), &control, &revision);
  s.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    s.entries.push_back({ace->Header.AceType, ace->Header.AceFlags, ace->Mask, SidText(&ace->SidStart)});
  }
  return s;
}

DWORD SetSecurity(const std::string& path, const char* sddl, SECURITY_INFORMATION what) {
  LocalSecurity sd;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, sd.put(), nullptr))
    return GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted);
  GetSecurityDescriptorOwner(sd.get(), &owner, &defaulted);
  return SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr);
}


const char kProtected[] = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// True when the file system keeps a DACL as written. Wine without a place to store security
// derives the owner (its one user) and the DACL from the file's Unix mode instead.
bool KeepsDacls(const std::string& scratch) {
  CreateDirectoryA(scratch.c_str(), nullptr);
  SetSecurity(scratch, "D:P(A;OICI;FA;;;BA)", DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION);
  const Security s = ReadSecurity(scratch);
  RemoveDirectoryA(scratch.c_str());
  return s.entries.size() == 1 && s.entries[0].sid == "S-1-5-32-544";
}

class StateFolder : public testing::Test {
 protected:
  void SetUp() override {
    exe_ = wayback::CopyTool("qordex-state-test", testbed::BinFolder());
    folder_ = statefolder::Path();
    folder_.pop_back();
    PutValue(HKCU, kExplorer, "DesktopProcess", Value::Dword(0));
  }
  testbed::RunResult Run(const std::string& args) { return testbed::RunProgram("\"" + exe_ + "\" " + args); }

  // Creates the state folder as the tool does.
  void MakeGoodFolder(const std::string& path) {
    LocalSecurity sd;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(kProtected, SDDL_REVISION_1, sd.put(), nullptr));
    SECURITY_ATTRIBUTES sa = {sizeof sa, sd.get(), FALSE};
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), &sa)) << path;
  }

  wayback::SharedStateGuard shared_;
  std::string exe_, folder_;
};

TEST_F(StateFolder, TheFolderTheToolMakesGrantsWriteToAdministratorsAndSystemOnly) {
  const bool keeps = KeepsDacls(folder_ + ".probe");
  const testbed::RunResult r = Run("apply 2.6");
  ASSERT_EQ(0u, r.exitCode) << r.output;
  const BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  // What the tool writes; where the platform derives the DACL from a Unix mode (Wine here),
  // the mode it made of that: full control for SYSTEM and the prefix's one user (an
  // administrator), nothing for anyone else.
  const std::vector<Entry> expected =
      keeps ? std::vector<Entry>{{0, inherit, FILE_ALL_ACCESS, "S-1-5-32-544"}, {0, inherit, FILE_ALL_ACCESS, "S-1-5-18"}}
            : std::vector<Entry>{{0, inherit, FILE_ALL_ACCESS, "S-1-5-18"}, {0, inherit, FILE_ALL_ACCESS, testbed::OwnSid()}};
  if (!keeps) std::printf("this file system keeps no DACL: Wine reports one made from the Unix mode\n");
  for (const std::string& folder : {folder_, folder_ + "\\backups"}) {
    const Security s = ReadSecurity(folder);
    ASSERT_TRUE(s.read) << folder;
    EXPECT_EQ(expected, s.entries) << folder;
    EXPECT_EQ(keeps ? "S-1-5-32-544" : testbed::OwnSid(), s.owner) << folder;
    if (keeps) {
      EXPECT_TRUE(s.isProtected) << folder;
    }
  }
  // The files in it: nobody but SYSTEM, Administrators and the administrator who ran the tool
  // may write them.
  for (const std::string& file : {folder_ + "\\originals.reg", folder_ + "\\qordex.lock"}) {
    const Security s = ReadSecurity(file);
    ASSERT_TRUE(s.read) << file;
    for (const Entry& e : s.entries)
      if (e.mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER)) {
        EXPECT_TRUE(e.sid == "S-1-5-18" || e.sid == "S-1-5-32-544" || e.sid == testbed::OwnSid()) << file << ": " << e.sid;
      }
  }
}

// A folder, backups folder or record that others may write is refused before anything is
// read from it or written anywhere.
TEST_F(StateFolder, WhatOthersCouldHaveWrittenIsRefusedBeforeUse) {
  const std::string everyone = "D:P(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  struct Case {
    const char* what;
    std::string path;  // the folder or file given Everyone write
    bool folder;
  } cases[] = {
      {"the state folder", folder_, true},
      {"the backups folder", folder_ + "\\backups", true},
      {"the record", folder_ + "\\originals.reg", false},
  };
  for (const Case& c : cases) {
    statefolder::Remove();
    MakeGoodFolder(folder_);
    // A record of its own making: rollback --original would write 7 into DesktopProcess.
    const std::string planted = "Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer]\r\n"
                                "\"DesktopProcess\"=dword:00000007\r\n\r\n; end of backup: 1 entries\r\n";
    wayback::WriteAll(folder_ + "\\originals.reg", wayback::Utf16(planted));
    if (c.folder && c.path != folder_) CreateDirectoryA(c.path.c_str(), nullptr);
    ASSERT_EQ(ERROR_SUCCESS, SetSecurity(c.path, everyone.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION))
        << c.what;
    const Security given = ReadSecurity(c.path);
    bool grants = false;
    for (const Entry& e : given.entries) grants |= e.sid == "S-1-1-0" && (e.mask & FILE_WRITE_DATA);
    ASSERT_TRUE(grants) << c.what << ": the platform does not report Everyone's write";

    for (const char* command : {"apply 2.6", "rollback --original", "restore 2.6"}) {
      const testbed::RunResult r = Run(command);
      EXPECT_EQ(1u, r.exitCode) << c.what << ", " << command << ": " << r.output;
      EXPECT_EQ(1u, wayback::Lines(r.output).size()) << c.what << ", " << command << ": " << r.output;
      EXPECT_NE(std::string::npos, r.output.find("refused " + c.path + (c.folder ? "\\" : "") + ": it grants write access to S-1-1-0"))
          << c.what << ", " << command << ": " << r.output;
      EXPECT_NE(std::string::npos, r.output.find("move \"" + folder_ + "\"")) << r.output;
      EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess")) << c.what << ", " << command;
      EXPECT_EQ(wayback::Utf16(planted), wayback::ReadAll(folder_ + "\\originals.reg")) << c.what;
    }
  }
}

TEST_F(StateFolder, AFolderMadeAsTheToolMakesItIsAccepted) {
  MakeGoodFolder(folder_);
  testbed::RunResult r = Run("apply 2.6");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(Value::Dword(1), GetValue(HKCU, kExplorer, "DesktopProcess"));
  r = Run("rollback --original");
  EXPECT_EQ(0u, r.exitCode) << r.output;
  EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess"));
}

// Wine keeps no owner that a program sets: it reports the prefix's user as the owner of a file
// of the Unix user its server runs as, and Anonymous (S-1-5-7) as the owner of a file of any
// other Unix user. So under Wine a folder handed to another Unix user (nobody, 65534) is owned
// by someone else, as Windows would say it. Wine starts a Unix program as CreateProcess's
// answer to a file that is no Windows program, without a process whose end or exit code can
// be read: the caller waits for the owner to change. Empty when the platform is no Wine.
void FreeWineName(char* name) { HeapFree(GetProcessHeap(), 0, name); }
using WineName = tarnik::UniqueHandle<char*, &FreeWineName>;

std::string UnixPath(const std::string& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName =
      reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return "";
  const std::wstring wide(path.begin(), path.end());
  const WineName name(unixName(wide.c_str()));
  return name ? std::string(name.get()) : std::string();
}

// Runs the system's chown with ARGS (Unix paths) and waits up to 10 s until `done` holds.
bool UnixChown(const std::string& args, const std::function<bool()>& done) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string line = "chown " + args;
  if (!CreateProcessA("Z:\\bin\\chown", &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  const tarnik::UniqueKernelHandle started(process.hProcess), thread(process.hThread);
  for (int i = 0; i < 200 && !done(); ++i) Sleep(50);
  return done();
}

// Gives a folder to another owner for the guard's life: the owner's SID through the platform's
// security where it keeps one (Windows), else the folder's Unix owner (Wine). Gives it back
// to the owner of the folder above it, so that the test bed can remove it.
class ForeignOwner {
 public:
  explicit ForeignOwner(const std::string& folder) : folder_(folder) {
    const char kOther[] = "S-1-5-21-1-2-3-1001";
    SetSecurity(folder_, (std::string("O:") + kOther).c_str(), OWNER_SECURITY_INFORMATION);
    if (ReadSecurity(folder_).owner == kOther) {
      owner_ = kOther;
      return;
    }
    unix_ = UnixPath(folder_);
    if (unix_.empty()) return;
    const std::string own = ReadSecurity(folder_).owner;
    UnixChown("65534 \"" + unix_ + "\"", [&] { return ReadSecurity(folder_).owner != own; });
    owner_ = ReadSecurity(folder_).owner;
    if (owner_ == own) owner_.clear();
  }
  ~ForeignOwner() {
    if (unix_.empty()) return;
    const std::string parent = unix_.substr(0, unix_.find_last_of('/'));
    UnixChown("--reference=\"" + parent + "\" \"" + unix_ + "\"",
              [&] { return ReadSecurity(folder_).owner == testbed::OwnSid(); });
  }
  ForeignOwner(const ForeignOwner&) = delete;
  ForeignOwner& operator=(const ForeignOwner&) = delete;
  // The owner the platform now reports; empty when the folder could not be given away.
  const std::string& Owner() const { return owner_; }

 private:
  std::string folder_, unix_, owner_;
};

TEST_F(StateFolder, AFolderOwnedByAnotherUserIsRefused) {
  MakeGoodFolder(folder_);
  const ForeignOwner other(folder_);
  if (other.Owner().empty())
    GTEST_SKIP() << "the platform cannot give a folder another owner here; the rule is tested with made-up owners";
  ASSERT_NE(testbed::OwnSid(), other.Owner());
  for (const char* command : {"apply 2.6", "rollback --original", "restore 2.6"}) {
    const testbed::RunResult r = Run(command);
    EXPECT_EQ(1u, r.exitCode) << command << ": " << r.output;
    EXPECT_EQ(1u, wayback::Lines(r.output).size()) << command << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find("refused " + folder_ + "\\: it is owned by " + other.Owner()))
        << command << ": " << r.output;
    EXPECT_EQ(Value::Dword(0), GetValue(HKCU, kExplorer, "DesktopProcess")) << command;
  }
}

}  // namespace
