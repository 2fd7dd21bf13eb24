/*
 * Classifies characters for word splitting and lower-cases finished words. WordChars fills a
 * 64K-entry class table for the Basic Multilingual Plane from ICU general categories, then lays
 * the run's delimiters and extended symbols over it; code points above it go into two lists
 * searched on lookup. Lower-casing shares one table, built on first use. appendLowerCase maps each
 * code point through that table and hands the whole word to ICU once it meets one the table cannot
 * settle. lowerCaseShort writes only two-byte-to-two-byte mappings and refuses anything else.
 */
#include "core/engine/wordchars.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>

#include "core/text/codepage.h"

namespace quistrel::engine {

namespace {

// Delimiter never comes from here; only the run's options make one. Letters and decimal digits
// form words, while other numbers, punctuation and symbols fall to Separator.
CharClass unicodeClass(char32_t cp) {
  if (cp == '\n' || cp == 0x2028 || cp == 0x2029 || cp == 0x85) return CharClass::Newline;
  if (cp == ' ' || cp == '\t' || cp == '\r' || cp == '\f' || cp == '\v') return CharClass::Blank;
  const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(cp)));
  switch (type) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
      return CharClass::Word;
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
      return CharClass::Mark;
    case U_SPACE_SEPARATOR:
      return CharClass::Blank;
    default:
      return CharClass::Separator;
  }
}

std::vector<char32_t> codePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  // decodeUtf8 advances pos past each code point it returns, so the loop ends at the input's end.
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(decodeUtf8(utf8, pos));
  return out;
}

// Lower case of U+0000..U+04FF, except the few that need context or
// expand (İ, Σ), which are 0 and go to ICU.
struct LowerTable {
  std::array<char32_t, 0x500> map{};
  // For each two-byte code point (U+0080..U+07FF): the two bytes of its
  // lower case when that is two bytes too (all Cyrillic and Greek letters),
  // else 0. Read ready-made, they cut the instructions of lowerCaseShort()
  // by a fifth (Anna Karenina: 60.4 -> 47.9 million, callgrind).
  std::array<std::array<char, 2>, 0x800> twoByte{};
  LowerTable() {
    for (char32_t cp = 0; cp < map.size(); ++cp) map[cp] = u_tolower(static_cast<UChar32>(cp));
    // Zeroed so that both lookups send İ and Σ on: appendLowerCase hands them to ICU, and
    // lowerCaseShort returns false.
    map[0x130] = 0;
    map[0x3A3] = 0;
    // Example: Ж (U+0416) lowers to U+0436, stored as 0xD0 0xB6. Entries whose lower case falls
    // below 0x80 stay zero, and so does everything from U+0500 on.
    for (char32_t cp = 0x80; cp < map.size(); ++cp)
      if (const char32_t lower = map[cp]; lower >= 0x80 && lower < 0x800)
        twoByte[cp] = {static_cast<char>(0xC0 | (lower >> 6)),
                       static_cast<char>(0x80 | (lower & 0x3F))};
  }
};
const LowerTable& lowerTable() {
  // Built once, on first use; C++ makes that first construction thread-safe.
  static const LowerTable table;
  return table;
}

void appendIcuLower(std::string& out, std::string_view utf8) {
  // Each UTF-8 byte yields at most one UTF-16 unit, so this size is enough, with one unit to
  // spare.
  std::u16string wide(utf8.size() + 1, u'\0');
  int32_t wideLength = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  // On any ICU failure the word is appended as it came, not lowered.
  if (U_FAILURE(status)) {
    out.append(utf8);
    return;
  }
  // A lower case can take more UTF-16 units than its source (İ becomes two), so the buffer leaves
  // room for growth.
  std::u16string lower(static_cast<std::size_t>(wideLength) * 3 + 4, u'\0');
  status = U_ZERO_ERROR;
  const int32_t lowerLength = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()),
                                           wide.data(), wideLength, "", &status);
  if (U_FAILURE(status)) {
    out.append(utf8);
    return;
  }
  // Each UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four, so this
  // bound holds.
  std::string bytes(static_cast<std::size_t>(lowerLength) * 3 + 4, '\0');
  int32_t byteLength = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(bytes.data(), static_cast<int32_t>(bytes.size()), &byteLength, lower.data(),
              lowerLength, &status);
  if (U_FAILURE(status)) {
    out.append(utf8);
    return;
  }
  out.append(bytes.data(), static_cast<std::size_t>(byteLength));
}

}  // namespace

WordChars::WordChars(std::string_view extendedSymbols, std::string_view delimeters)
    : bmp_(0x10000) {
  // The later loops overwrite this table, delimiters first and extended symbols after, so a
  // character in both lists ends up a word character.
  for (char32_t cp = 0; cp < 0x10000; ++cp) bmp_[cp] = static_cast<std::uint8_t>(unicodeClass(cp));
  for (char32_t cp : codePoints(delimeters)) {
    if (cp < 0x10000)
      bmp_[cp] = static_cast<std::uint8_t>(CharClass::Delimiter);
    else
      delimitersAbove_.push_back(cp);
  }
  for (char32_t cp : codePoints(extendedSymbols)) {
    if (cp < 0x10000)
      bmp_[cp] = static_cast<std::uint8_t>(CharClass::Word);
    else
      extendedAbove_.push_back(cp);
  }
  // U+FFFD stands for bytes that are invalid in the code page: never a word.
  if (bmp_[0xFFFD] == static_cast<std::uint8_t>(CharClass::Word))
    bmp_[0xFFFD] = static_cast<std::uint8_t>(CharClass::Separator);
  // Copied after all overrides, so ascii() agrees with of() for every byte below 0x80.
  std::copy(bmp_.begin(), bmp_.begin() + 128, ascii_);
}

CharClass WordChars::ofSupplementary(char32_t cp) const {
  // Extended symbols are searched first, so above U+FFFF they also win over delimiters.
  if (std::find(extendedAbove_.begin(), extendedAbove_.end(), cp) != extendedAbove_.end())
    return CharClass::Word;
  if (std::find(delimitersAbove_.begin(), delimitersAbove_.end(), cp) != delimitersAbove_.end())
    return CharClass::Delimiter;
  return unicodeClass(cp);
}

void appendLowerCase(std::string& out, std::string_view utf8) {
  const auto& table = lowerTable().map;
  // Bytes before start belong to the caller; they survive when the word is redone through ICU.
  const std::size_t start = out.size();
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
      ++pos;
      continue;
    }
    const std::size_t at = pos;
    const char32_t cp = decodeUtf8(utf8, pos);
    if (cp < table.size() && table[cp] != 0) {
      appendUtf8(out, table[cp]);
    } else if (cp >= table.size() && cp != 0xFFFD) {
      // Outside the table: the whole word goes through ICU, as context may matter.
      out.resize(start);
      appendIcuLower(out, utf8);
      return;
    } else if (cp == 0xFFFD) {
      // U+FFFD keeps the bytes it was decoded from, unchanged.
      out.append(utf8.substr(at, pos - at));
    } else {
      // A table code point mapped to 0 (İ or Σ) needs ICU's context rules.
      out.resize(start);
      appendIcuLower(out, utf8);
      return;
    }
  }
}

bool lowerCaseShort(std::string_view raw, char* out) {
  const auto& table = lowerTable().twoByte;
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const auto* end = p + raw.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      *out++ = static_cast<char>(lead | ((lead >= 'A' && lead <= 'Z') ? 0x20 : 0));
      ++p;
      continue;
    }
    // Three- and four-byte sequences, stray continuation bytes and cut-off pairs are refused.
    // Overlong pairs led by 0xC0 or 0xC1 index below 0x80, where the table is zero, so they are
    // refused too.
    if ((lead & 0xE0) != 0xC0 || end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
    const std::array<char, 2>& lower = table[((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
    if (lower[0] == 0) return false;
    out[0] = lower[0];
    out[1] = lower[1];
    out += 2;
    p += 2;
  }
  return true;
}

}  // namespace quistrel::engine
