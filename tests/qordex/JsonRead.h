// A small JSON reader for the tests: the tool's output is parsed, not searched for text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jsonread {

struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<Value> items;
  std::map<std::string, Value> members;

  const Value& operator[](const std::string& key) const {
    static const Value none;
    auto it = members.find(key);
    return it == members.end() ? none : it->second;
  }
  bool Has(const std::string& key) const { return members.count(key) != 0; }
};

// Parses the whole text; false (with the offset in error) for anything that is not one JSON value.
bool Parse(const std::string& text, Value* value, std::string* error);

}  // namespace jsonread
