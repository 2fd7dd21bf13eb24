// A dictionary's entries by their inflections: which entries' own suffix
// rules make a given form. Built once at load from a hash of every form of
// every entry (AffixRules::inflectionHashes), so finding the entries of a
// word is one search, not the analysis of its endings.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/morph/affix_rules.h"
#include "core/morph/dictionary_words.h"

namespace quistrel::morph {

class FormIndex {
 public:
  FormIndex() = default;
  FormIndex(const DictionaryWords& words, const AffixRules& rules,
            const std::vector<Flag>& inflectional);

  // The words of the entries (in file order, each once) among whose
  // inflections `form` is. Forms are told apart by a 64-bit hash: among the
  // 1.4 million forms of hunspell-ru, a word that is no form shares the hash
  // of one with odds of about one in ten million million.
  std::vector<std::string_view> rootsOf(std::string_view form) const;

 private:
  // An open-addressing table of (form hash, entry) links, a form's links
  // side by side: one lookup is mostly one cache miss.
  struct Link {
    std::uint64_t hash = 0;
    std::uint32_t entry = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  void add(std::uint64_t hash, std::uint32_t entry);

  const DictionaryWords* words_ = nullptr;
  std::vector<Link> slots_;
};

}  // namespace quistrel::morph
