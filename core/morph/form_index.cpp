#include "core/morph/form_index.h"

#include <algorithm>
#include <bit>

namespace quistrel::morph {

FormIndex::FormIndex(const DictionaryWords& words, const AffixRules& rules,
                     const std::vector<Flag>& inflectional)
    : words_(&words) {
  const std::vector<DictionaryEntry>& entries = words.entries();
  std::vector<std::uint64_t> hashes;
  // About ten forms an entry in hunspell-ru; the table grows past 70% full.
  slots_.resize(std::bit_ceil(entries.size() * 12 + 16));
  std::size_t used = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    hashes.clear();
    rules.inflectionHashes(entries[k].word, entries[k].flags, inflectional, hashes);
    for (const std::uint64_t hash : hashes) {
      if (++used * 10 > slots_.size() * 7) {
        std::vector<Link> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Link& link : old)
          if (link.entry != kEmpty) add(link.hash, link.entry);
      }
      add(hash, static_cast<std::uint32_t>(k));
    }
  }
}

void FormIndex::add(std::uint64_t hash, std::uint32_t entry) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    Link& link = slots_[slot];
    if (link.entry == kEmpty) {
      link = Link{hash, entry};
      return;
    }
    if (link.hash == hash && link.entry == entry) return;
  }
}

std::vector<std::string_view> FormIndex::rootsOf(std::string_view form) const {
  std::vector<std::string_view> roots;
  if (slots_.empty()) return roots;
  const std::uint64_t hash = FormHash::of(form);
  const std::size_t mask = slots_.size() - 1;
  std::vector<std::uint32_t> entries;
  for (std::size_t slot = hash & mask; slots_[slot].entry != kEmpty; slot = (slot + 1) & mask) {
    if (slots_[slot].hash == hash) entries.push_back(slots_[slot].entry);
  }
  std::sort(entries.begin(), entries.end());
  for (const std::uint32_t entry : entries) {
    const std::string_view root = words_->entries()[entry].word;
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  return roots;
}

}  // namespace quistrel::morph
