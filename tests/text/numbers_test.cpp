/*
 * Checks parseWholeNumber and NumberOrZero against one table of texts. Each text has either a
 * 32-bit value or none, and NumberOrZero must give that value, or 0 when there is none.
 */
#include "core/text/numbers.h"

#include <gtest/gtest.h>

namespace quistrel {
namespace {

TEST(NumberOrZero, WholeNumberSyntax) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // Hex after $, x, X or 0x is read as 32 raw bits, so $FFFFFFFF is -1 and $80000000 is INT32_MIN,
  // and nine hex digits are rejected. Decimal must fit the signed range, though any number of
  // leading zeros is allowed. Leading spaces pass, but a tab, a trailing space, a sign before $ or
  // a fraction make the text invalid.
  const Case cases[] = {
      {"42", 42},
      {"  42", 42},
      {"-7", -7},
      {"+7", 7},
      {"$FF", 255},
      {"xff", 255},
      {"X10", 16},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"000000000000000000042", 42},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999999999", std::nullopt},
      {"$123456789", std::nullopt},
      {"-$FF", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"4 2", std::nullopt},
      {"42 ", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"12abc", std::nullopt},
      {"\t12", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseWholeNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(NumberOrZero(c.text), c.value.value_or(0)) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace quistrel
