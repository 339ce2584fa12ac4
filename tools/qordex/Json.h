// A small JSON writer: objects and arrays built in order, text escaped as JSON requires.
#pragma once

#include <string>

namespace qordex {

// A JSON string literal of UTF-16 text; every character outside printable ASCII as \uXXXX.
std::string JsonString(const std::wstring& text);
// The same for ASCII or single-byte text, each byte above 0x7f taken as that code point.
std::string JsonString(const std::string& text);

class JsonWriter {
 public:
  void BeginObject() { Separate(); text_ += '{'; first_ = true; }
  void EndObject() { text_ += '}'; first_ = false; }
  void BeginArray() { Separate(); text_ += '['; first_ = true; }
  void EndArray() { text_ += ']'; first_ = false; }
  // The key of the next member.
  void Key(const char* key) { Separate(); text_ += JsonString(std::string(key)) + ':'; first_ = true; }
  void String(const std::string& s) { Separate(); text_ += JsonString(s); }
  void String(const std::wstring& s) { Separate(); text_ += JsonString(s); }
  void Number(long long n) { Separate(); text_ += std::to_string(n); }
  void Bool(bool b) { Separate(); text_ += b ? "true" : "false"; }
  void Null() { Separate(); text_ += "null"; }
  // A whole member: its key and its value.
  template <typename Text>
  void StringMember(const char* key, const Text& s) { Key(key); String(s); }
  void NumberMember(const char* key, long long n) { Key(key); Number(n); }
  void BoolMember(const char* key, bool b) { Key(key); Bool(b); }
  const std::string& Text() const { return text_; }

 private:
  void Separate() {
    if (!first_) text_ += ',';
    first_ = false;
  }
  std::string text_;
  bool first_ = true;
};

}  // namespace qordex
