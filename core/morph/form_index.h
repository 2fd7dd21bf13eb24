// A dictionary's entries by their inflections: which entries' own suffix
// rules make a given form. The form is read backwards: each way it can end
// in what a suffix rule appends gives a possible root (the rest with the
// rule's strip put back), and an entry spelt as such a root is kept when its
// own rules, applied forwards, make the form. Only a table of the rules'
// endings is built (the entries are found by DictionaryWords' table), so a
// dictionary loads without expanding its entries.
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
  // inflections `form` is. Only the few entries the endings point to are
  // checked, each by the rules that would end the form so.
  std::vector<std::string_view> rootsOf(std::string_view form) const;

 private:
  // A rule that appends some ending, with the flag of its class.
  struct Maker {
    Flag flag;
    const AffixRule* rule;
  };
  // Calls onRoot(kept, strip, hash, makers) for each root `form` may come
  // from by one suffix rule: `kept` (a head of the form) followed by
  // `strip`, hashed, and the rules that make the form so.
  template <typename OnRoot>
  void undoSuffixes(std::string_view form, OnRoot&& onRoot) const;
  // Adds to `entries` those spelt kept + strip that make the form, each once.
  void addEntriesMaking(std::string_view kept, std::string_view strip, std::uint64_t rootHash,
                        std::uint64_t formHash, const std::vector<Maker>& makers,
                        std::vector<std::uint32_t>& entries) const;
  // Whether `entry` makes the form hashed `formHash` by one of `makers`, or
  // without makers, standing alone.
  bool makes(const DictionaryEntry& entry, const std::vector<Maker>& makers,
             std::uint64_t formHash) const;

  const DictionaryWords* words_ = nullptr;
  const AffixRules* rules_ = nullptr;
  std::vector<Flag> inflectional_;
  // The strips of the inflectional rules by the hash of what they append,
  // each with the rules that strip and append so: only they are applied
  // when an entry is checked.
  struct Strip {
    std::string text;
    std::vector<Maker> makers;
  };
  std::unordered_map<std::uint64_t, std::vector<Strip>> stripsByAppend_;
  std::vector<std::size_t> appendLengths_;  // the distinct lengths in bytes
  // A rule hands on suffix flags: forms of two suffixes, which are made
  // and hashed by every inflectional flag to check an entry.
  bool twofold_ = false;
};

}  // namespace quistrel::morph
