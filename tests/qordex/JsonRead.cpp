#include "JsonRead.h"

#include <cstdlib>

namespace jsonread {
namespace {

struct Reader {
  const std::string& s;
  size_t i = 0;

  void Space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    if (s.compare(i, w.size(), w) != 0) return false;
    i += w.size();
    return true;
  }
  static void Utf8(unsigned c, std::string* out) {
    if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if (c < 0x800) {
      *out += static_cast<char>(0xc0 | (c >> 6));
      *out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      *out += static_cast<char>(0xe0 | (c >> 12));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      *out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  bool String(std::string* out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    while (i < s.size()) {
      const char c = s[i++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (i >= s.size()) return false;
      const char e = s[i++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          if (i + 4 > s.size()) return false;
          char* end = nullptr;
          const std::string hex = s.substr(i, 4);
          const unsigned long c16 = std::strtoul(hex.c_str(), &end, 16);
          if (end != hex.c_str() + 4) return false;
          Utf8(static_cast<unsigned>(c16), out);
          i += 4;
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Parse(Value* v) {
    Space();
    if (i >= s.size()) return false;
    const char c = s[i];
    if (c == '{') {
      v->kind = Value::Object;
      ++i;
      Space();
      if (i < s.size() && s[i] == '}') return ++i, true;
      for (;;) {
        Space();
        std::string key;
        if (!String(&key)) return false;
        Space();
        if (i >= s.size() || s[i++] != ':') return false;
        if (v->members.count(key) || !Parse(&v->members[key])) return false;
        Space();
        if (i < s.size() && s[i] == ',') { ++i; continue; }
        if (i < s.size() && s[i] == '}') return ++i, true;
        return false;
      }
    }
    if (c == '[') {
      v->kind = Value::Array;
      ++i;
      Space();
      if (i < s.size() && s[i] == ']') return ++i, true;
      for (;;) {
        v->items.emplace_back();
        if (!Parse(&v->items.back())) return false;
        Space();
        if (i < s.size() && s[i] == ',') { ++i; continue; }
        if (i < s.size() && s[i] == ']') return ++i, true;
        return false;
      }
    }
    if (c == '"') {
      v->kind = Value::String;
      return String(&v->text);
    }
    if (Literal("true")) return v->kind = Value::Bool, v->boolean = true, true;
    if (Literal("false")) return v->kind = Value::Bool, true;
    if (Literal("null")) return v->kind = Value::Null, true;
    const char* start = s.c_str() + i;
    char* end = nullptr;
    v->number = std::strtod(start, &end);
    if (end == start) return false;
    v->kind = Value::Number;
    i += static_cast<size_t>(end - start);
    return true;
  }
};

}  // namespace

bool Parse(const std::string& text, Value* value, std::string* error) {
  Reader r{text};
  Value v;
  if (!r.Parse(&v)) {
    *error = "not JSON at offset " + std::to_string(r.i);
    return false;
  }
  r.Space();
  if (r.i != text.size()) {
    *error = "text after the JSON value at offset " + std::to_string(r.i);
    return false;
  }
  *value = std::move(v);
  return true;
}

}  // namespace jsonread
