// The entries of a hunspell .dic file: each word with its flag field, found
// by its exact spelling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/morph/affix_rules.h"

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
  std::size_t size() const { return entries_.size(); }
  // Every entry, in file order.
  const std::vector<DictionaryEntry>& entries() const { return entries_; }

  // Calls onEntry(k) for each entry k whose word's FormHash is `hash`, in no
  // particular order. Most words asked for are no entry: a filter of a few
  // bits a word, which stays in the cache where the table does not, answers
  // those without a look at the table.
  template <typename OnEntry>
  void forEachHashed(std::uint64_t hash, OnEntry&& onEntry) const {
    const std::uint64_t bits = filterBits(hash);
    if ((filter_[hash % filter_.size()] & bits) != bits) return;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask; slots_[slot].entry != kEmpty; slot = (slot + 1) & mask)
      if (slots_[slot].hash == hash) onEntry(slots_[slot].entry);
  }

 private:
  // A word's two bits in its 64 bits of the filter: one cache line a lookup.
  static std::uint64_t filterBits(std::uint64_t hash) {
    return std::uint64_t{1} << (hash >> 52 & 63) | std::uint64_t{1} << (hash >> 58);
  }

  // The views in entries_ point into text_ and unescaped_, which never move.
  std::unique_ptr<const std::string> text_;
  std::deque<std::string> unescaped_;
  std::vector<DictionaryEntry> entries_;
  // An open-addressing table of (hash of the entry's word, entry).
  struct Link {
    std::uint64_t hash = 0;
    std::uint32_t entry = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  std::vector<Link> slots_;
  std::vector<std::uint64_t> filter_;
};

// One line of a .dic file split into word and flag field; `unescaped` receives
// the word when it holds "\/" (the returned word then views it).
DictionaryEntry splitDictionaryLine(std::string_view line, std::string& unescaped);

}  // namespace quistrel::morph
