#include <gtest/gtest.h>

#include <cstdio>

#include "FileVersion.h"
#include "Fixtures.h"
#include "ZymGetOSInfo.h"

namespace {

using fixtures::kRoot;

constexpr char kIE[] = "\\Internet Explorer\\IExplore.exe";
constexpr char kOE[] = "\\Outlook Express\\msimn.exe";
constexpr char kPlayer[] = "\\Windows Media Player\\wmplayer.exe";
constexpr char kOldPlayer[] = "\\Windows Media Player\\Mplayer2.exe";

// A fixture name, kFolder for a folder in the file's place, or nullptr for nothing there.
constexpr char kFolder[] = "<folder>";

void PlaceEntry(const char* what, const std::string& path) {
  if (!what) return;
  if (what == kFolder)
    fixtures::MakeFolders(path);
  else
    fixtures::Place(what, path);
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

using ProgramFileProbes = fixtures::ProgramFilesTest;

TEST_F(ProgramFileProbes, ReadTheLayoutUnderProgramFilesDir) {
  struct Layout {
    const char* name;
    const char* ie;
    const char* oe;
    const char* player;
    const char* oldPlayer;
    const char* ieVersion;
    const char* oeVersion;
    const char* playerVersion;
  };
  const Layout layouts[] = {
      // Trimmed build note; blanks trim to nothing without the fixed part; with both
      // players present the newer one is read.
      {"notes", "buildnote", "blanks", "translations", "buildnote",
       "6.0.2900.5512 (xpsp.080413-2105)", "", "1.2.3.4"},
      // Fixed-part fallbacks; a folder named wmplayer.exe sends the probe to Mplayer2.exe.
      {"fallbacks", "fixedonly", "noresource", kFolder, "fixedonly", "65535.0.7.65534", "", "65535.0.7.65534"},
      // The newer player is chosen by its presence, even when it has no version.
      {"unversioned player", "notranslation", "translations", "noresource", "buildnote", "3.1.4.1", "1.2.3.4", ""},
      // Only the older player.
      {"old player", nullptr, "buildnote", nullptr, "buildnote", "", "6.0.2900.5512 (xpsp.080413-2105)",
       "6.0.2900.5512 (xpsp.080413-2105)"},
      // A folder in the older player's place too.
      {"folders only", nullptr, nullptr, kFolder, kFolder, "", "", ""},
      {"empty", nullptr, nullptr, nullptr, nullptr, "", "", ""},
  };
  for (size_t i = 0; i < sizeof layouts / sizeof layouts[0]; ++i) {
    const Layout& l = layouts[i];
    const std::string folder = std::string(kRoot) + "\\" + l.name;
    fixtures::MakeFolders(folder);
    PlaceEntry(l.ie, folder + kIE);
    PlaceEntry(l.oe, folder + kOE);
    PlaceEntry(l.player, folder + kPlayer);
    PlaceEntry(l.oldPlayer, folder + kOldPlayer);
    PointProgramFilesAt(folder);

    const tarnik::TZymOSInfo info;
    EXPECT_EQ(info.ProgramFilesDir, folder) << "layout " << l.name;
    EXPECT_EQ(info.IEVersion, l.ieVersion) << "layout " << l.name;
    EXPECT_EQ(info.OEVersion, l.oeVersion) << "layout " << l.name;
    EXPECT_EQ(info.WMPVersion, l.playerVersion) << "layout " << l.name;
  }
}

// An empty Program Files directory leaves the relative paths at the current drive's root.
TEST_F(ProgramFileProbes, EmptyDirectoryReadsFromTheDriveRoot) {
  const std::string root = "C:\\Internet Explorer";  // nothing else in the test prefix has it
  fixtures::DeleteTree(root);
  char savedCurrent[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, savedCurrent), 0u);
  fixtures::MakeFolders(kRoot);
  ASSERT_TRUE(SetCurrentDirectoryA(kRoot));
  fixtures::Place("buildnote", "C:" + std::string(kIE));
  PointProgramFilesAt("");

  const tarnik::TZymOSInfo info;
  SetCurrentDirectoryA(savedCurrent);
  fixtures::DeleteTree(root);
  EXPECT_EQ(info.ProgramFilesDir, "");
  EXPECT_EQ(info.IEVersion, "6.0.2900.5512 (xpsp.080413-2105)");
  EXPECT_EQ(info.OEVersion, "");
  EXPECT_EQ(info.WMPVersion, "");
}

// Blanks are kept for the common controls and trimmed away for the programs, with no
// fallback to the fixed part for either.
TEST_F(ProgramFileProbes, BlankVersionsStayBlankOnlyForTheCommonControls) {
  const std::string folder = std::string(kRoot) + "\\blanks";
  for (const char* path : {kIE, kOE, kPlayer}) fixtures::Place("blanks", folder + path);
  // The common-controls library is found by the loader's search, which looks in the
  // current directory before the system's folders do.
  fixtures::Place("blanks", folder + "\\ComCtl32.dll");
  PointProgramFilesAt(folder);
  char savedCurrent[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, savedCurrent), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));

  const tarnik::TZymOSInfo info;
  SetCurrentDirectoryA(savedCurrent);
  EXPECT_EQ(info.ComCtlVersion, "   ");
  EXPECT_EQ(info.IEVersion, "");
  EXPECT_EQ(info.OEVersion, "");
  EXPECT_EQ(info.WMPVersion, "");
}

// The prefix's own Program Files hold a browser and a media player, and no mail client.
TEST(ComponentRecord, ReadsThePrefixsOwnComponents) {
  const tarnik::TZymOSInfo info;
  ASSERT_FALSE(info.ProgramFilesDir.empty());
  EXPECT_NE(info.IEVersion, "");
  EXPECT_EQ(info.IEVersion, Trim(tarnik::GetVersionInfoString(info.ProgramFilesDir + kIE, "FileVersion")));
  EXPECT_NE(info.WMPVersion, "");
  EXPECT_EQ(info.WMPVersion, Trim(tarnik::GetVersionInfoString(info.ProgramFilesDir + kPlayer, "FileVersion")));
  EXPECT_EQ(info.OEVersion, "");
  EXPECT_NE(info.ComCtlVersion, "");
  EXPECT_EQ(info.ComCtlVersion, tarnik::GetVersionInfoString("ComCtl32.dll", "FileVersion"));
  std::printf("as %s: ProgramFilesDir \"%s\", ComCtl \"%s\", IE \"%s\", OE \"%s\", WMP \"%s\", DirectX \"%s\"\n",
              testbed::RunningAs().c_str(), info.ProgramFilesDir.c_str(), info.ComCtlVersion.c_str(),
              info.IEVersion.c_str(), info.OEVersion.c_str(), info.WMPVersion.c_str(), info.DirectXVersion.c_str());
}

// The DirectX version reads by the catalogue's string rules.
class DirectXVersion : public ::testing::Test {
 protected:
  static constexpr char kKey[] = "Software\\Microsoft\\DirectX";
  testbed::SavedValue version_{HKEY_LOCAL_MACHINE, kKey, "Version"};
};

TEST_F(DirectXVersion, ReadsTheVersionValue) {
  // Wine's own.
  EXPECT_EQ(tarnik::TZymOSInfo().DirectXVersion, "4.09.00.0904");

  using testbed::Value;
  struct Case {
    Value value;
    const char* version;
  };
  const Case cases[] = {
      {Value::Sz("4.09.00.0902"), "4.09.00.0902"},
      {Value::Absent(), ""},
      {Value::Raw(REG_SZ, ""), ""},
      {Value::Raw(REG_SZ, std::string("9.0c\0tail", 9)), "9.0c"},
      {Value::Raw(REG_SZ, "9.0c"), "9.0c"},  // no NUL at all
      {Value::Raw(REG_EXPAND_SZ, std::string("%SystemRoot%\0", 13)), "%SystemRoot%"},  // not expanded
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    version_.Put(cases[i].value);
    EXPECT_EQ(tarnik::TZymOSInfo().DirectXVersion, cases[i].version) << "row " << i << ": "
                                                                      << testbed::Describe(cases[i].value);
  }
}

}  // namespace

