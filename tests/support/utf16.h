// UTF-16 bytes of a UTF-8 text, for the tests of how such texts are read.
#pragma once

#include <string>
#include <string_view>

#include "core/text/codepage.h"

namespace quistrel::test {

// Little or big endian, after a byte-order mark when `withMark`.
inline std::string utf16Bytes(std::string_view utf8, bool bigEndian, bool withMark = true) {
  std::string out;
  if (withMark) out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  const auto put = [&](char32_t unit) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  for (const char32_t cp : codePointsOf(utf8)) {
    if (cp < 0x10000) {
      put(cp);
    } else {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace quistrel::test
