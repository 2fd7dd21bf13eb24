// Character references of HTML pages ("&amp;", "&#1025;", "&#x401;"), read
// alike by the engine, which counts a page's words, and the markup tool,
// which marks them: a word one of them reads, the other finds.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quistrel {

// The longest body (what follows "&") that is read as one reference.
inline constexpr std::size_t kLongestReference = 32;

// Whether `c` continues a reference body that has `length` bytes so far.
inline bool continuesReference(char c, std::size_t length) {
  const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return length < kLongestReference && (alnum || (c == '#' && length == 0));
}

// The character "&" + `body` stands for, `terminated` when ";" follows the
// body. A named reference (the HTML list of those that stand for one
// character) needs its ";"; a numeric one is read without it too, and one
// for zero, a surrogate or a number beyond Unicode, however long, is
// U+FFFD, as browsers read it. Anything else is no reference: "&" is text.
std::optional<char32_t> decodeReference(std::string_view body, bool terminated);

// The reference at `text[at]` ("&"): its character and where the text
// goes on after it.
struct ReferenceAt {
  char32_t cp;
  std::size_t next;
};
std::optional<ReferenceAt> referenceAt(std::string_view text, std::size_t at);

}  // namespace quistrel
