// The entries of a hunspell .dic file: each word with its flag field, found
// by its exact spelling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quistrel::morph {

struct DictionaryEntry {
  std::string_view word;
  std::string_view flags;  // as written after "/", empty when the word has none
};

class DictionaryWords {
 public:
  // Takes the whole file. The first line (the entry count) is passed over;
  // morphological fields (after a tab, or after a blank before "xx:") are
  // ignored; "\/" in a word is a slash of the word.
  explicit DictionaryWords(std::string dicText);

  // Every entry spelt exactly `word`: homonyms have one entry each.
  std::vector<DictionaryEntry> entriesOf(std::string_view word) const;
  // False when no entry is spelt `word`; true when one may be. Cheap: a
  // filter of a few bits a word that stays in the cache, where a lookup in
  // the index goes to memory (most words asked while finding lemmas are
  // no entry).
  bool mayHold(std::string_view word) const;
  std::size_t size() const { return index_.size(); }
  // Every entry, in file order.
  const std::vector<DictionaryEntry>& entries() const { return entries_; }

 private:
  // The views in index_ point into text_ and unescaped_, which never move.
  std::unique_ptr<const std::string> text_;
  std::deque<std::string> unescaped_;
  struct Flagged {
    std::string_view flags;
    std::size_t lineNumber;  // keeps homonyms in file order
  };
  std::unordered_multimap<std::string_view, Flagged> index_;
  std::vector<DictionaryEntry> entries_;
  std::vector<std::uint64_t> filter_;  // two bits set for each entry's word
};

// One line of a .dic file split into word and flag field; `unescaped` receives
// the word when it holds "\/" (the returned word then views it).
DictionaryEntry splitDictionaryLine(std::string_view line, std::string& unescaped);

}  // namespace quistrel::morph
