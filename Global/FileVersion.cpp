#include "FileVersion.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace tarnik {
namespace {

// The most characters a counted UTF-16 string, and so any path, can hold.
constexpr size_t kLongestPath = 32767;

// A file's version data. The buffer is owned here and freed with the object, so every
// way out of a read releases it.
class VersionData {
 public:
  // Reads the version data of a file; false when the file has none or cannot be read.
  bool Load(const std::string& fileName) {
    // No Windows path is that long. Wine's ANSI version API does not check its conversion
    // of such a name to UTF-16 and, in a 64-bit process, reads a wild pointer.
    if (fileName.size() >= kLongestPath) return false;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &ignored);
    if (size == 0) return false;
    buffer_.assign(size, 0);
    if (!GetFileVersionInfoA(fileName.c_str(), 0, size, buffer_.data())) {
      buffer_.clear();
      return false;
    }
    return true;
  }

  // The block a query path names and its length as the version API reports it.
  bool Query(const std::string& path, const void** data, UINT* length) {
    void* found = nullptr;
    UINT size = 0;
    if (buffer_.empty() || !VerQueryValueA(buffer_.data(), path.c_str(), &found, &size) || !found) return false;
    *data = found;
    *length = size;
    return true;
  }

 private:
  std::vector<char> buffer_;
};

// The path of string item ItemName: in the first translation's table when the file has a
// translation table, else the bare item name.
std::string StringQueryPath(VersionData& data, const std::string& ItemName) {
  const void* translations = nullptr;
  UINT length = 0;
  // An entry is a language identifier and a code page, one word each; a table too short
  // to hold one counts as no table.
  if (!data.Query("\\VarFileInfo\\Translation", &translations, &length) || length < 2 * sizeof(WORD))
    return ItemName;
  const WORD* first = static_cast<const WORD*>(translations);
  char table[16];
  std::snprintf(table, sizeof table, "%04X%04X", first[0], first[1]);
  return std::string("\\StringFileInfo\\") + table + "\\" + ItemName;
}

}  // namespace

std::string GetVersionInfoString(const std::string& FileName, const std::string& ItemName) {
  if (FileName.empty()) return "";
  std::string result;
  VersionData data;
  if (data.Load(FileName)) {
    const void* text = nullptr;
    UINT length = 0;
    if (data.Query(StringQueryPath(data, ItemName), &text, &length)) {
      // The text may lack its NUL: never read past the reported length.
      const char* chars = static_cast<const char*>(text);
      UINT n = 0;
      while (n < length && chars[n] != '\0') ++n;
      result.assign(chars, n);
    }
  }
  if (result.empty() && ItemName == "FileVersion") result = GetFixedFileVersion(FileName);
  return result;
}

std::string GetFixedFileVersion(const std::string& FileName) {
  if (FileName.empty()) return "";
  VersionData data;
  if (!data.Load(FileName)) return "";
  const void* block = nullptr;
  UINT length = 0;
  if (!data.Query("\\", &block, &length) || length < sizeof(VS_FIXEDFILEINFO)) return "";
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
  return text;
}

}  // namespace tarnik
