/*
 * Finds the dictionary entries that inflect to a given form by undoing suffix rules backwards,
 * then checking each candidate forwards. The constructor groups the inflectional suffix rules by a
 * hash of what they append, records the strip each rule removes and collects the distinct append
 * lengths. rootsOf first tries the form as an entry, then lets undoSuffixes propose
 * head-plus-strip roots. addEntriesMaking finds entries so spelt through the words' hash table,
 * and makes confirms them by their own rules. When any rule hands on flags, a second pass undoes
 * two suffixes, and makes checks by generating every inflection hash of the entry.
 */
#include "core/morph/form_index.h"

#include <algorithm>
#include <functional>

#include "core/text/codepage.h"

namespace quistrel::morph {

FormIndex::FormIndex(const DictionaryWords& words, const AffixRules& rules,
                     const std::vector<Flag>& inflectional)
    : words_(&words), rules_(&rules), inflectional_(inflectional) {
  for (const auto& [flag, suffixes] : rules.suffixClasses()) {
    // An empty inflectional list keeps every suffix class; otherwise only the classes whose flags
    // it names are indexed.
    if (!inflectional.empty() &&
        std::find(inflectional.begin(), inflectional.end(), flag) == inflectional.end())
      continue;
    for (const AffixRule& rule : suffixes.rules) {
      // One rule with continuation flags is enough to switch the whole index to the two-suffix
      // search and to the hashing check in makes.
      twofold_ = twofold_ || !rule.continuation.empty();
      std::string strip;
      for (const char32_t c : rule.strip) appendUtf8(strip, c);
      auto& strips = stripsByAppend_[FormHash::of(rule.appendUtf8)];
      // Rules that append and strip the same text share one Strip, so each distinct root is looked
      // up once and checked against all its makers.
      auto same = std::find_if(strips.begin(), strips.end(),
                               [&](const Strip& known) { return known.text == strip; });
      if (same == strips.end()) same = strips.insert(strips.end(), Strip{std::move(strip), {}});
      same->makers.push_back(Maker{flag, &rule});
      if (std::find(appendLengths_.begin(), appendLengths_.end(), rule.appendUtf8.size()) ==
          appendLengths_.end())
        appendLengths_.push_back(rule.appendUtf8.size());
    }
  }
  // Longest ending first: the head the rest leaves grows from one to the next.
  std::sort(appendLengths_.begin(), appendLengths_.end(), std::greater<>());
}

template <typename OnRoot>
void FormIndex::undoSuffixes(std::string_view form, OnRoot&& onRoot) const {
  // The head's hash is built up step by step: with lengths taken longest first, each kept is a
  // longer prefix than the last, so only kept.substr(hashed) is hashed anew. For "walked" with
  // lengths 3 and 2, the heads are "wal", then "walk", and the second step hashes only "k".
  std::uint64_t state = FormHash::kStart;  // of the head before the ending
  std::size_t hashed = 0;
  for (const std::size_t length : appendLengths_) {
    if (length > form.size()) continue;
    const std::string_view kept = form.substr(0, form.size() - length);
    state = FormHash::extend(state, kept.substr(hashed));
    hashed = kept.size();
    // A match by hash only narrows the search: addEntriesMaking still compares the spelling and
    // makes applies the rules.
    const auto found = stripsByAppend_.find(FormHash::of(form.substr(kept.size())));
    if (found == stripsByAppend_.end()) continue;
    for (const Strip& strip : found->second)
      onRoot(kept, std::string_view(strip.text),
             FormHash::finish(FormHash::extend(state, strip.text), kept.size() + strip.text.size()),
             strip.makers);
  }
}

bool FormIndex::makes(const DictionaryEntry& entry, const std::vector<Maker>& makers,
                      std::uint64_t formHash) const {
  if (twofold_) {
    // Every inflection the entry's flags make is hashed, and the form is kept if its hash is among
    // them; the makers play no part on this path.
    std::vector<std::uint64_t> hashes;
    rules_->inflectionHashes(entry.word, entry.flags, inflectional_, hashes);
    return std::find(hashes.begin(), hashes.end(), formHash) != hashes.end();
  }
  const std::vector<Flag> flags = rules_->flagsOf(entry.flags);
  // An entry that may appear only inside compounds never makes a form on its own.
  if (rules_->onlyInCompounds(flags)) return false;
  // No makers means the form is being tried as the entry itself, as rootsOf does first.
  if (makers.empty()) return rules_->standsAlone(flags);
  const std::u32string root = codePointsOf(entry.word);
  return std::any_of(makers.begin(), makers.end(), [&](const Maker& maker) {
    // A maker counts only when the entry carries its flag and the rule's condition fits the root's
    // code points.
    return std::find(flags.begin(), flags.end(), maker.flag) != flags.end() &&
           rules_->suffixApplies(*maker.rule, root);
  });
}

void FormIndex::addEntriesMaking(std::string_view kept, std::string_view strip,
                                 std::uint64_t rootHash, std::uint64_t formHash,
                                 const std::vector<Maker>& makers,
                                 std::vector<std::uint32_t>& entries) const {
  words_->forEachHashed(rootHash, [&](std::uint32_t k) {
    const DictionaryEntry& entry = words_->entries()[k];
    // Entries found by the root's hash are checked by length, head and strip, so a hash collision
    // adds nothing; an entry already collected is skipped, since several strips or both passes can
    // reach it.
    if (entry.word.size() != kept.size() + strip.size() || !entry.word.starts_with(kept) ||
        !entry.word.ends_with(strip) ||
        std::find(entries.begin(), entries.end(), k) != entries.end())
      return;
    if (makes(entry, makers, formHash)) entries.push_back(k);
  });
}

std::vector<std::string_view> FormIndex::rootsOf(std::string_view form) const {
  std::vector<std::string_view> roots;
  if (form.empty()) return roots;
  const std::uint64_t formHash = FormHash::of(form);
  std::vector<std::uint32_t> entries;
  const auto addEntries = [&](std::string_view kept, std::string_view strip, std::uint64_t hash,
                              const std::vector<Maker>& makers) {
    addEntriesMaking(kept, strip, hash, formHash, makers, entries);
  };
  // The form itself, with an empty strip and no makers, is matched against entries that stand
  // alone.
  addEntries(form, {}, formHash, {});
  undoSuffixes(form, addEntries);
  if (twofold_) {
    // The root may have taken a suffix before the one that ends the form.
    undoSuffixes(form, [&](std::string_view kept, std::string_view strip, std::uint64_t,
                           const std::vector<Maker>&) {
      // The one-suffix root is undone again, and entries found this way are checked against the
      // hash of the original form through makes' two-suffix path.
      undoSuffixes(std::string(kept).append(strip), addEntries);
    });
  }
  // Entry numbers follow file order, so sorting them gives the promised order; several entries may
  // share a spelling, and each spelling is returned once.
  std::sort(entries.begin(), entries.end());
  for (const std::uint32_t entry : entries) {
    const std::string_view root = words_->entries()[entry].word;
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  return roots;
}

}  // namespace quistrel::morph
