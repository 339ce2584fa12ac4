#include "Text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Handles.h"

namespace qordex {
namespace {

std::wstring WideFrom(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The invariant table's upper case of an ASCII character: only a to z change.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& utf8) { return WideFrom(CP_UTF8, utf8); }

std::wstring Utf16FromBytes(const std::string& bytes) {
  std::wstring text(bytes.size() / 2, L'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return text;
}

bool RegStrings(DWORD type, const std::string& data, std::vector<std::wstring>* strings) {
  const bool list = type == REG_MULTI_SZ;
  if ((type != REG_SZ && type != REG_EXPAND_SZ && !list) || data.size() % 2) return false;
  const std::wstring units = Utf16FromBytes(data);
  std::vector<std::wstring> found;
  for (size_t at = 0; at < units.size() || (!list && found.empty());) {
    const size_t end = std::min(units.find(L'\0', at), units.size());
    if (list && end == at) break;  // the empty string that ends a list
    found.push_back(units.substr(at, end - at));
    if (!list) break;
    at = end + 1;
  }
  *strings = std::move(found);
  return true;
}

bool RegText(DWORD type, const std::string& data, std::wstring* text) {
  std::vector<std::wstring> strings;
  if (type == REG_MULTI_SZ || !RegStrings(type, data, &strings)) return false;
  *text = strings[0];
  return true;
}

std::wstring FoldCase(const std::wstring& text) {
  std::wstring folded = text;
  // LCMapStringW with the invariant locale, not LCMapStringEx, which Windows XP lacks: the
  // same table. Upper-casing maps one character to one, so the length stays.
  if (!folded.empty())
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), &folded[0],
                 static_cast<int>(folded.size()));
  return folded;
}

std::string FoldCase(const std::string& utf8) {
  if (!IsAscii(utf8)) return Utf8(FoldCase(Wide(utf8)));
  std::string folded = utf8;
  for (char& c : folded) c = AsciiUpper(c);
  return folded;
}

bool SameText(const std::wstring& a, const std::wstring& b) { return a.size() == b.size() && FoldCase(a) == FoldCase(b); }

bool SameText(const std::string& a, const std::string& b) {
  // Names are mostly ASCII (the catalogue's, SIDs): those compare without a conversion.
  if (IsAscii(a) && IsAscii(b))
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
  return FoldCase(Wide(a)) == FoldCase(Wide(b));
}

std::string Utf8FromAnsi(const std::string& text) { return Utf8(WideFrom(CP_ACP, text)); }

std::wstring WideFromAnsi(const std::string& text) { return WideFrom(CP_ACP, text); }

std::string SystemMessage(DWORD code, const std::string& insert) {
  tarnik::UniqueLocal<wchar_t*> buffer;
  // Inserts are left as they stand: an argument list the message does not expect would be read
  // past its end.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  std::wstring text(buffer ? buffer.get() : L"", n);
  for (wchar_t& c : text)
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  while (!text.empty() && text.back() == L' ') text.pop_back();
  std::string message = Utf8(text);
  const size_t at = message.find("%1");
  if (at != std::string::npos) message.replace(at, 2, insert);
  const std::string number = "(error " + std::to_string(code) + ")";
  return message.empty() ? number : message + " " + number;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(&out[0], out.size() + 1, format, again);
  va_end(again);
  return out;
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace qordex
