/*
 * Reads whole numbers in one syntax: leading spaces are skipped, a hex prefix sends the rest to
 * parseHex and anything else goes to parseDecimal. Both return nullopt on any stray character.
 */
#include "core/text/numbers.h"

namespace quistrel {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::int32_t> parseHex(std::string_view digits) {
  // Eight digits fill 32 bits exactly, so the shift never loses bits. "FFFFFFFF" gives the pattern
  // -1, and a prefix with no digits is refused.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> parseDecimal(std::string_view text) {
  bool negative = false;
  // A sign with nothing after it is refused by the empty check that follows.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate in 64 bits and stop as soon as the 32-bit range is left, so
  // no length of digits can overflow.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  // The limit is one higher for negatives, so "-2147483648" is read but "2147483648" is not.
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::optional<std::int32_t> parseWholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // "0x" must be tested here, because the decimal reader would stop at its "x". A sign before a
  // hex prefix, as in "-$1", reaches parseDecimal and fails.
  if (text.starts_with("0x") || text.starts_with("0X")) return parseHex(text.substr(2));
  if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
    return parseHex(text.substr(1));
  }
  return parseDecimal(text);
}

// Invalid text and "0" both give 0.
std::int32_t NumberOrZero(std::string_view text) { return parseWholeNumber(text).value_or(0); }

}  // namespace quistrel
