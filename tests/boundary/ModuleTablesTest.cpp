// Reads the built DLL's headers, export and import tables from the file itself. The DLL
// beside the test program is the one of the program's own machine: x86 or x64.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TestBed.h"

namespace {

class PeFile {
 public:
  explicit PeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Valid() const { return bytes_.size() > 0x400 && Dos()->e_magic == IMAGE_DOS_SIGNATURE; }
  const IMAGE_DOS_HEADER* Dos() const { return reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes_.data()); }
  const IMAGE_NT_HEADERS32* Nt() const {
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes_.data() + Dos()->e_lfanew);
  }
  // File offset of a relative virtual address.
  const char* At(DWORD rva) const {
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(Nt());
    for (WORD i = 0; i < Nt()->FileHeader.NumberOfSections; ++i, ++s)
      if (rva >= s->VirtualAddress && rva < s->VirtualAddress + std::max(s->Misc.VirtualSize, s->SizeOfRawData))
        return bytes_.data() + (rva - s->VirtualAddress + s->PointerToRawData);
    return nullptr;
  }
  bool Pe32Plus() const { return Nt()->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC; }
  // The data directories sit at different offsets in the two optional-header forms.
  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    if (Pe32Plus())
      return reinterpret_cast<const IMAGE_NT_HEADERS64*>(Nt())->OptionalHeader.DataDirectory[index];
    return Nt()->OptionalHeader.DataDirectory[index];
  }

 private:
  std::vector<char> bytes_;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class ModuleTables : public testing::Test {
 protected:
  PeFile pe{testbed::BinFolder() + "TarnikS1.dll"};
};

TEST_F(ModuleTables, IsADllOfThisProgramsMachine) {
  ASSERT_TRUE(pe.Valid());
  EXPECT_EQ(pe.Nt()->Signature, IMAGE_NT_SIGNATURE);
#if defined(_WIN64)
  EXPECT_EQ(pe.Nt()->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(pe.Nt()->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
#else
  EXPECT_EQ(pe.Nt()->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(pe.Nt()->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
#endif
  EXPECT_TRUE(pe.Nt()->FileHeader.Characteristics & IMAGE_FILE_DLL);
}

TEST_F(ModuleTables, ExportsExactlyTheFourFunctionsAtTheirOrdinals) {
  ASSERT_TRUE(pe.Valid());
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(pe.At(pe.Directory(0).VirtualAddress));
  ASSERT_NE(exports, nullptr);
  EXPECT_STREQ(pe.At(exports->Name), "TarnikS1.dll");
  EXPECT_EQ(exports->Base, 1u);
  ASSERT_EQ(exports->NumberOfFunctions, 4u);
  ASSERT_EQ(exports->NumberOfNames, 4u);
  const auto* names = reinterpret_cast<const DWORD*>(pe.At(exports->AddressOfNames));
  const auto* ordinals = reinterpret_cast<const WORD*>(pe.At(exports->AddressOfNameOrdinals));
  std::set<std::pair<std::string, DWORD>> found;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) found.insert({pe.At(names[i]), ordinals[i] + exports->Base});
  const std::set<std::pair<std::string, DWORD>> expected = {
      {"IsMutliOS", 1}, {"QordexRestore", 2}, {"QordexOpti", 3}, {"QordexNeedOpti", 4}};
  EXPECT_EQ(found, expected);
}

TEST_F(ModuleTables, ImportsOnlyWindowsSystemDlls) {
  ASSERT_TRUE(pe.Valid());
  const std::set<std::string> system = {"kernel32.dll", "advapi32.dll", "user32.dll", "msvcrt.dll",
                                        "ole32.dll",    "oleaut32.dll", "version.dll"};
  const auto* imports = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(pe.At(pe.Directory(1).VirtualAddress));
  ASSERT_NE(imports, nullptr);
  int count = 0;
  for (; imports->Name != 0; ++imports, ++count) {
    const std::string name = Lower(pe.At(imports->Name));
    EXPECT_TRUE(system.count(name)) << "imports " << name;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
