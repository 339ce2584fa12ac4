#include <gtest/gtest.h>

#include <climits>

#include "TextToInt.h"

namespace {

struct Case {
  const char* text;
  int expected;
};

// Fallback -7 marks "not a number".
const Case kCases[] = {
    {"0", 0}, {"10000", 10000}, {"   10000", 10000}, {"+10000", 10000}, {"-1", -1},
    {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"2147483648", -7}, {"-2147483649", -7},
    {"99999999999999999999", -7}, {"0000000010", 10},
    {"$A", 10}, {"$a", 10}, {"x1F", 31}, {"X1f", 31}, {"0x0A", 10}, {"0X0a", 10}, {"$2710", 10000},
    {"$FFFFFFFF", -1}, {"0xFFFFFFFF", -1}, {"$80000000", INT_MIN}, {"$7FFFFFFF", INT_MAX},
    {"$00000001", 1}, {"$000000001", -7}, {"$100000000", -7}, {"-$A", -10}, {"+0x10", 16}, {"-$FFFFFFFF", 1},
    {"", -7}, {" ", -7}, {"+", -7}, {"-", -7}, {"$", -7}, {"0x", -7}, {"x", -7}, {"+-1", -7}, {"--1", -7},
    {"10000 ", -7}, {"10s", -7}, {"3.5", -7}, {"abc", -7}, {"\t10", -7}, {"1 0", -7}, {"$G", -7},
    {"0x$1", -7}, {"$0x1", -7}, {"- 1", -7}, {"0b1", -7},
};

TEST(TextToIntDef, ConvertsEveryFormOrFallsBack) {
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i)
    EXPECT_EQ(tarnik::TextToIntDef(kCases[i].text, -7), kCases[i].expected)
        << "row " << i << ": \"" << kCases[i].text << "\"";
}

TEST(TextToIntDef, EmbeddedNulIsTrailingText) {
  EXPECT_EQ(tarnik::TextToIntDef(std::string("1\0", 2), -7), -7);
  EXPECT_EQ(tarnik::TextToIntDef(std::string("\x01\0\0\0", 4), 0), 0);  // a DWORD's raw bytes
}

}  // namespace
