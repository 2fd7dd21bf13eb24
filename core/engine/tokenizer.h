// Splits UTF-8 text into words and syntagmas and counts the items they form.
// Text arrives in chunks of any size; a word cut by a chunk's end is carried
// over to the next chunk, so the counts never depend on where chunks end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/itemtable.h"
#include "core/engine/textcounts.h"
#include "core/engine/wordchars.h"
#include "core/project/options.h"

namespace quistrel::engine {

struct ItemRules {
  int wordType = kItemWord;  // or N >= 2: runs of N words
  int minWordLen = 1;
  bool ignoreCase = true;
};

using ItemCounts = ItemTable<std::uint64_t>;

// Where an item lies in the text fed to a tokenizer: the bytes [begin, end)
// of the UTF-8 fed so far, from its first word's first letter to its last
// word's last one, and the number of its first word among the running words.
struct ItemPlace {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t firstWord = 0;  // from 1
};

// Told of every item as it is counted (the concordance finds occurrences so).
class ItemObserver {
 public:
  virtual ~ItemObserver() = default;
  virtual void item(std::string_view text, const ItemPlace& place) = 0;
};

class Tokenizer {
 public:
  Tokenizer(const WordChars& chars, const ItemRules& rules, ItemCounts& counts);
  Tokenizer(const WordChars& chars, const ItemRules& rules, TextCounts& counts);
  // Finds items without counting them: each goes to `observer` only.
  Tokenizer(const WordChars& chars, const ItemRules& rules, ItemObserver& observer);

  void feed(std::string_view utf8);
  // The end of the text: counts what is still carried and ends the syntagma.
  void finish();

  std::uint64_t runningWords() const { return runningWords_; }
  // The earliest byte of the text fed so far at which an item not yet
  // reported may begin: what a reader keeping the text must still hold.
  std::uint64_t earliestOpenItem() const;

  // A carried word longer than this is cut, so one endless "word" cannot
  // hold the memory of a whole text.
  static constexpr std::size_t kMaxCarry = 1 << 20;
  // A syntagma item longer than this (bytes) is counted and a new one begun.
  static constexpr std::size_t kMaxSyntagma = 1 << 20;

 private:
  Tokenizer(const WordChars& chars, const ItemRules& rules, ItemCounts* counts,
            TextCounts* textCounts, ItemObserver* observer);
  void scan(std::string_view region, std::uint64_t regionBegin);
  // A word as it is taken: its letters, whether all are ASCII, its flags
  // (kInWord, kFolds), whether soft hyphens join it.
  struct WordSoFar {
    std::size_t letters;
    bool ascii;
    std::uint8_t flags;
    bool softHyphens;
  };
  // One character, or a whole word, from `p` on; returns where the next
  // begins. `base` is the start of the region scanned.
  const unsigned char* step(const unsigned char* p, const unsigned char* end,
                            const unsigned char* base, std::uint64_t regionBegin);
  const unsigned char* continueWord(const unsigned char* p, const unsigned char* end,
                                    WordSoFar& so) const;
#if defined(__SSE2__)
  // scan() for plainWords_: runs of ASCII letters, digits and Cyrillic
  // letters taken sixteen bytes at a time, words between them skipped so.
  void scanPlainWords(const unsigned char* p, const unsigned char* end, const unsigned char* base,
                      std::uint64_t regionBegin);
  const unsigned char* plainRun(const unsigned char* p, const unsigned char* end,
                                WordSoFar& so) const;
  struct PlainBlock;
  PlainBlock classify(const unsigned char* p) const;
  const unsigned char* plainWordAt(const unsigned char* at, const unsigned char* end,
                                   const unsigned char* base, std::uint64_t regionBegin);
  void countPlainWord(const unsigned char* at, std::size_t size, bool ascii, bool folds,
                      const unsigned char* end);
  static void lowerPlain(const unsigned char* p, char* out);
#endif
  static constexpr std::size_t kShortWord = 128;
  std::string_view fold(std::string_view raw, bool ascii, char (&shortWord)[kShortWord]);
  // `folds`: some letter of the word changes when lower-cased (or may: a
  // letter beyond ASCII and Cyrillic); `softHyphens`: `raw` holds soft
  // hyphens between its letters, which the item leaves out.
  void word(std::string_view raw, std::size_t letters, bool ascii, bool folds, bool softHyphens,
            std::uint64_t begin);
  void countItem(std::string_view text, const ItemPlace& place);
  void endSyntagma();
  // The two-byte letters of U+0400..U+047F from `p` on that belong to a
  // word; the flags of those letters are added to `flags`.
  std::size_t cyrillicRun(const unsigned char* p, const unsigned char* end,
                          std::uint8_t& flags) const;
  static std::size_t cyrillicBlocks(const unsigned char* p, const unsigned char* end,
                                    std::uint8_t& flags);
  static std::size_t asciiBlocks(const unsigned char* p, const unsigned char* end,
                                 std::uint8_t& flags);
  // Whether a letter or mark follows the soft hyphens from `p` on.
  bool continuesWord(const unsigned char* p, const unsigned char* end) const;
  std::size_t firstSafe(std::string_view text) const;
  // Just after the last character of `text` that ends a word; 0 if none.
  std::size_t lastWordEnd(std::string_view text) const;
  std::size_t lastSafe(std::string_view text) const;

  const WordChars& chars_;
  ItemRules rules_;
  ItemCounts* counts_ = nullptr;
  TextCounts* textCounts_ = nullptr;
  ItemObserver* observer_ = nullptr;
  // Letters on the fast paths: kInWord when a letter belongs to a word,
  // with kFolds when lower-casing changes it.
  static constexpr std::uint8_t kInWord = 1, kFolds = 2;
  std::uint8_t asciiWord_[256];     // bytes that continue a word on the fast path
  bool safe_[256];                  // ASCII bytes that never belong to a word
  std::uint8_t cyrillicWord_[128];  // U+0400..U+047F
  bool cyrillicBlocks_ = false;     // cyrillicBlocks() may take them
  bool asciiBlocks_ = false;        // asciiBlocks() may take ASCII words
  bool plainWords_ = false;         // scanPlainWords() may take the text
  // ASCII word characters beside letters and digits that it takes.
  static constexpr unsigned kPlainExtras = 4;
  std::uint8_t plainExtras_[kPlainExtras] = {};
  unsigned plainExtraCount_ = 0;
  std::string carry_;
  std::uint64_t carryBegin_ = 0;  // where carry_ begins in the text fed
  std::uint64_t fed_ = 0;         // bytes fed so far
  std::string folded_;
  std::string unhyphenated_;
  bool lineHasText_ = false;
  std::uint64_t runningWords_ = 0;

  // Runs of N words: the last words of the syntagma with their lengths.
  struct RecentWord {
    std::string text;
    bool longEnough;
    std::uint64_t begin, number;
  };
  std::vector<RecentWord> recent_;  // a ring of N words; strings are reused
  std::size_t recentCount_ = 0, recentNext_ = 0;
  std::string joined_;
  // Whole syntagmas.
  std::string syntagma_;
  bool syntagmaLongEnough_ = true;
  ItemPlace syntagmaPlace_;
};

}  // namespace quistrel::engine
