// What a word is made of: the class of every character under the run's
// options, and the lower-casing of a finished word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quistrel::engine {

enum class CharClass : std::uint8_t {
  Separator,  // ends a word
  Word,       // letter, digit or extended character
  Mark,       // combining mark: part of a word when it follows one
  Delimiter,  // ends a word and the syntagma
  Newline,    // ends a word and the line; an empty line ends the syntagma
  Blank,      // ends a word; a line of blanks only is an empty line
};

class WordChars {
 public:
  // `extendedSymbols` become word characters (winning over delimiters);
  // both are UTF-8.
  WordChars(std::string_view extendedSymbols, std::string_view delimeters);

  CharClass ascii(unsigned char byte) const { return static_cast<CharClass>(ascii_[byte]); }
  CharClass of(char32_t cp) const {
    return cp < 0x10000 ? static_cast<CharClass>(bmp_[cp]) : ofSupplementary(cp);
  }

 private:
  CharClass ofSupplementary(char32_t cp) const;

  std::uint8_t ascii_[128];
  std::vector<std::uint8_t> bmp_;  // 64 KiB, built once per run
  std::vector<char32_t> extendedAbove_, delimitersAbove_;
};

// The soft hyphen is invisible: between the letters of a word it joins them
// ("пере\u00ADнос" is "перенос"), and the word is counted without it. At a
// word's edge or alone it belongs to no word. Unless the run's options make
// it a word character or a delimiter.
inline constexpr char32_t kSoftHyphen = 0xAD;
inline bool isJoiningSoftHyphen(char32_t cp, CharClass cls) {
  return cp == kSoftHyphen && cls == CharClass::Separator;
}

// Full Unicode lower-casing of UTF-8 text ("Ё" becomes "ё", never "е").
// ASCII, Latin-1 and Cyrillic go through a table; the rest through ICU,
// which also handles the context rules (final sigma, dotted I).
void appendLowerCase(std::string& out, std::string_view utf8);

// Lower-cases a word into `out` (room for raw.size() bytes) when every
// letter lies in ASCII, Latin-1, Greek or Cyrillic and needs no context;
// false (with `out` unusable) sends the word to appendLowerCase.
bool lowerCaseShort(std::string_view raw, char* out);

}  // namespace quistrel::engine
