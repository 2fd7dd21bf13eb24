// A dictionary's entries by their inflections: which entries' own suffix
// rules make a given form. The form is read backwards: each way it can end
// in what a suffix rule appends gives a possible root (the rest with the
// rule's strip put back), and an entry spelt as such a root is kept when its
// own rules, applied forwards, make the form. Only a table of the entries'
// spellings and one of the rules' endings are built, so a dictionary loads
// without expanding its entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/morph/affix_rules.h"
#include "core/morph/dictionary_words.h"

namespace quistrel::morph {

class FormIndex {
 public:
  FormIndex() = default;
  // Keeps `words` and `rules`, which must outlive it.
  FormIndex(const DictionaryWords& words, const AffixRules& rules,
            const std::vector<Flag>& inflectional);

  // The words of the entries (in file order, each once) among whose
  // inflections `form` is. The forwards check compares 64-bit hashes of the
  // forms (AffixRules::inflectionHashes), which spares making them; only the
  // few entries the endings point to are checked.
  std::vector<std::string_view> rootsOf(std::string_view form) const;

 private:
  // Calls onRoot(kept, strip, hash, flags) for each root `form` may come from
  // by one suffix rule: `kept` (a head of the form) followed by `strip`,
  // hashed, and the flags of the rules that make the form so.
  template <typename OnRoot>
  void undoSuffixes(std::string_view form, OnRoot&& onRoot) const;
  // Adds to `entries` those spelt kept + strip whose inflections by `flags`
  // hash to `formHash`, each once.
  void addEntriesMaking(std::string_view kept, std::string_view strip, std::uint64_t rootHash,
                        std::uint64_t formHash, const std::vector<Flag>& flags,
                        std::vector<std::uint32_t>& entries) const;

  const DictionaryWords* words_ = nullptr;
  const AffixRules* rules_ = nullptr;
  std::vector<Flag> inflectional_;
  // The strips of the inflectional rules by the hash of what they append,
  // each with the flags of the rules that strip and append so: only their
  // rules are applied when an entry is checked.
  struct Strip {
    std::string text;
    std::vector<Flag> flags;
  };
  std::unordered_map<std::uint64_t, std::vector<Strip>> stripsByAppend_;
  std::vector<Flag> noSuffix_;              // a flag of no suffix class: the entry's word alone
  std::vector<std::size_t> appendLengths_;  // the distinct lengths in bytes
  bool twofold_ = false;                    // a rule hands on suffix flags: forms of two suffixes
  // An open-addressing table of (hash of the entry's word, entry), and a
  // filter of two bits a word in front of it: most roots the endings make
  // are no word, and the filter stays in the cache where the table does not.
  struct Link {
    std::uint64_t hash = 0;
    std::uint32_t entry = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  std::vector<Link> slots_;
  std::vector<std::uint64_t> filter_;
  bool mayBeWord(std::uint64_t hash) const;
};

}  // namespace quistrel::morph
