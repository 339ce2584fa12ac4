// The version resources of the modules both builds ship, read back with the version API as
// Windows' file properties and an installer read them, and with the library's own
// file-version routines. The expected version is the project's, handed in by the build.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "../../Global/FileVersion.h"
#include "TestBed.h"

namespace {

struct Module {
  const char* path;  // below the build tree
  const char* description;
  const char* originalName;
  DWORD fileType;
};

const Module kModules[] = {
    {"bin\\TarnikS1.dll", "TarnikS1 system tweak library", "TarnikS1.dll", VFT_DLL},
    {"bin\\qordex.exe", "TarnikS1 status tool", "qordex.exe", VFT_APP},
    {"bin64\\TarnikS1.dll", "TarnikS1 system tweak library", "TarnikS1.dll", VFT_DLL},
    {"bin64\\qordex.exe", "TarnikS1 status tool", "qordex.exe", VFT_APP},
    {"bin\\qordexw.exe", "TarnikS1 window", "qordexw.exe", VFT_APP},
    {"bin64\\qordexw.exe", "TarnikS1 window", "qordexw.exe", VFT_APP},
};

// The project's version as its three numbers; the resources carry a fourth, 0.
struct Version {
  unsigned major = 0, minor = 0, patch = 0;
};
Version Expected() {
  Version v;
  EXPECT_EQ(std::sscanf(TARNIK_EXPECTED_VERSION, "%u.%u.%u", &v.major, &v.minor, &v.patch), 3);
  return v;
}

// A file's whole version data.
class VersionData {
 public:
  explicit VersionData(const std::string& path) {
    DWORD handle = 0xdeadbeef;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return;
    bytes_.resize(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, bytes_.data())) bytes_.clear();
  }
  bool Valid() const { return !bytes_.empty(); }
  // The block at a query path, or nullptr.
  const void* Query(const std::string& subBlock, UINT* length) const {
    void* at = nullptr;
    *length = 0;
    if (!VerQueryValueA(bytes_.data(), subBlock.c_str(), &at, length)) return nullptr;
    return at;
  }
  // A string of the US-English Unicode table; "(missing)" when there is none.
  std::string String(const std::string& name) const {
    UINT length = 0;
    const void* text = Query("\\StringFileInfo\\040904B0\\" + name, &length);
    return text ? std::string(static_cast<const char*>(text)) : "(missing)";
  }

 private:
  std::vector<char> bytes_;
};

class VersionResources : public testing::TestWithParam<Module> {
 protected:
  std::string Path() const { return testbed::BuildFolder() + GetParam().path; }
};

TEST_P(VersionResources, FixedPartCarriesTheProjectVersion) {
  const VersionData data(Path());
  ASSERT_TRUE(data.Valid()) << Path() << ": no version data";
  UINT length = 0;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(data.Query("\\", &length));
  ASSERT_NE(fixed, nullptr);
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const Version v = Expected();
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(v.minor, v.major));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, v.patch));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "neither debug nor pre-release";
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, GetParam().fileType);
}

TEST_P(VersionResources, OneUsEnglishUnicodeTranslation) {
  const VersionData data(Path());
  ASSERT_TRUE(data.Valid()) << Path();
  UINT length = 0;
  const auto* translation = static_cast<const WORD*>(data.Query("\\VarFileInfo\\Translation", &length));
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(length, 4u) << "one language and code page pair";
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1200);
}

TEST_P(VersionResources, StringsNameTheProductAndTheFile) {
  const VersionData data(Path());
  ASSERT_TRUE(data.Valid()) << Path();
  const Version v = Expected();
  const std::string numbers = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  const struct {
    const char* name;
    std::string value;
  } strings[] = {
      {"ProductName", "TarnikS1"},
      {"FileDescription", GetParam().description},
      {"OriginalFilename", GetParam().originalName},
      {"FileVersion", numbers + ".0"},
      {"ProductVersion", numbers},
      {"CompanyName", "(missing)"},  // the product carries no maker's name
  };
  for (const auto& s : strings) EXPECT_EQ(data.String(s.name), s.value) << s.name;
}

TEST_P(VersionResources, TheLibrarysOwnRoutinesReadThem) {
  const Version v = Expected();
  const std::string four =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) + ".0";
  EXPECT_EQ(tarnik::GetVersionInfoString(Path(), "FileVersion"), four);
  EXPECT_EQ(tarnik::GetVersionInfoString(Path(), "ProductName"), "TarnikS1");
  EXPECT_EQ(tarnik::GetFixedFileVersion(Path()), four);
}

std::string ModuleName(const testing::TestParamInfo<Module>& info) {
  std::string name = info.param.path;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, VersionResources, testing::ValuesIn(kModules), ModuleName);

}  // namespace
