// Finds an item's occurrences as whole words in UTF-8 text, letter case
// ignored unless asked to match it, with the item's words allowed to be separated by any run of
// blanks. Several items, apart by kItemSeparator, are found together (the forms of one row).
#pragma once

#include <bitset>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quistrel::markup {

// Stands between the items of a list: a control character, never in a word
// nor a blank (a line end can stand between the words of one item).
inline constexpr char kItemSeparator = '\x1F';

// Whether "Дом" and "дом" are one item, as under the run's letter-case option.
enum class LetterCase { Ignored, Matched };

char32_t foldLetterCase(char32_t cp);
bool isWordCharacter(char32_t cp);
bool isBlankCharacter(char32_t cp);

// One character of scanned text and where the next one starts.
struct Decoded {
  char32_t cp;
  std::size_t next;
};

// With `entities` on, an HTML character reference ("&amp;", "&#1072;") counts
// as the character it stands for; an unknown one is a plain "&".
Decoded decodeCharacter(std::string_view text, std::size_t pos, bool entities);

struct Occurrence {
  std::size_t begin;
  std::size_t end;
};

class ItemMatcher {
 public:
  // `item` is UTF-8; blanks around it are ignored. It may be a list of
  // items apart by kItemSeparator, each found as a word or words of its own.
  explicit ItemMatcher(std::string_view item, LetterCase letterCase = LetterCase::Ignored);

  bool empty() const { return pattern_.empty() && alternatives_.empty(); }

  // Appends the leftmost non-overlapping occurrences in `text` as byte ranges.
  // The ends of `text` count as word boundaries. Not for two threads at once.
  void find(std::string_view text, bool entities, std::vector<Occurrence>& out) const;
  // The same, each occurrence handed over as it is found; returning false stops.
  void find(std::string_view text, bool entities,
            const std::function<bool(const Occurrence&)>& onOccurrence) const;

 private:
  bool canStartAt(std::string_view text, std::size_t pos) const;
  char32_t folded(char32_t cp) const {
    return letterCase_ == LetterCase::Ignored ? foldLetterCase(cp) : cp;
  }
  void findAlternatives(std::string_view text, bool entities,
                        const std::function<bool(const Occurrence&)>& onOccurrence) const;

  std::vector<ItemMatcher> alternatives_;  // the items of a list, or none
  LetterCase letterCase_;

  std::u32string pattern_;            // (folded) letters; kBlankRun stands between words
  std::vector<std::size_t> failure_;  // longest proper border of each prefix
  // Where each of the last symbols began and its character: the match under
  // way and the symbol before it. Kept between calls, as an item can be long.
  struct SeenSymbol {
    std::size_t begin;
    char32_t cp;
  };
  mutable std::vector<SeenSymbol> recent_;
  // Pairs of bytes (first << 8 | second) that can begin a character folding
  // to the item's first one, or a character reference. While nothing is half
  // matched the scan skips every other position; two bytes tell Cyrillic
  // letters apart, where one would not.
  std::bitset<65536> startPairs_;
  bool needsBoundaryBefore_ = false;
  bool needsBoundaryAfter_ = false;
};

}  // namespace quistrel::markup
