#include "Json.h"

#include <cstdio>

namespace qordex {
namespace {

std::string Escaped(unsigned c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
  }
  if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", c & 0xffff);
  return buffer;
}

}  // namespace

std::string JsonString(const std::wstring& text) {
  std::string out = "\"";
  for (wchar_t c : text) out += Escaped(static_cast<unsigned>(c));
  return out + "\"";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += Escaped(static_cast<unsigned char>(c));
  return out + "\"";
}

}  // namespace qordex
