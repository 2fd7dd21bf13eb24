#include "core/engine/lemmas.h"

#include <algorithm>

#include "core/engine/wordchars.h"

namespace quistrel::engine {

bool countsByDictionaryForm(const Options& options) {
  // WordType below 0 is taken as 1 (words).
  return options.DictionaryForms && options.WordType != kItemSyntagma &&
         options.WordType <= kItemWord;
}

const Lemmas& LemmaLookup::lemmasOf(std::string_view word) {
  {
    const std::lock_guard lock(mutex_);
    if (const Lemmas* known = known_.find(word).value) return *known;
  }
  // Asked without the lock: two threads rarely meet a new word at once.
  Lemmas lemmas = source_.lemmasOf(word);
  if (ignoreCase_) {
    Lemmas folded;
    for (const std::string& lemma : lemmas) {
      std::string lower;
      appendLowerCase(lower, lemma);
      if (std::find(folded.begin(), folded.end(), lower) == folded.end())
        folded.push_back(std::move(lower));
    }
    lemmas = std::move(folded);
  }
  const std::lock_guard lock(mutex_);
  auto& entry = known_.find(word);
  if (!entry.value) entry.value = &lemmas_.emplace_back(std::move(lemmas));
  return *entry.value;
}

void countByLemma(ItemCounts& words, LemmaCache& cache, ItemCounts& byLemma,
                  std::vector<FormSeen>& seen) {
  // The evidence of the text: how often each lemma occurs by forms that are
  // of no other lemma.
  ItemCounts evidence;
  std::vector<const Lemmas*> lemmasOf;
  lemmasOf.reserve(words.size());
  for (const auto& entry : words.entries()) {
    const Lemmas& lemmas = cache.lemmasOf(entry.key);
    lemmasOf.push_back(&lemmas);
    if (lemmas.size() == 1) evidence.find(lemmas.front()).value += entry.value;
  }
  seen.reserve(seen.size() + words.size());
  for (std::size_t k = 0; k < words.size(); ++k) {
    const auto& entry = words.entries()[k];
    const Lemmas& lemmas = *lemmasOf[k];
    std::string_view lemma = entry.key;
    if (!lemmas.empty()) {
      std::size_t chosen = 0;
      std::uint64_t most = 0;
      for (std::size_t c = 0; lemmas.size() > 1 && c < lemmas.size(); ++c) {
        const std::uint64_t weight = evidence.find(lemmas[c]).value;
        if (weight > most) {
          most = weight;
          chosen = c;
        }
      }
      lemma = lemmas[chosen];
    }
    byLemma.find(lemma).value += entry.value;
    seen.push_back(FormSeen{lemma, entry.key, entry.value, lemmas.size() > 1 ? &lemmas : nullptr});
  }
}

void FormsSeen::add(const std::vector<FormSeen>& seen, std::size_t set) {
  for (const FormSeen& form : seen) {
    key_.assign(form.lemma);
    key_.push_back('\0');
    key_.append(form.form);
    Counted& counted = pairs_.find(key_).value;
    counted.count[set] += form.count;
    counted.lemmaSize = form.lemma.size();
    if (form.lemmas) counted.lemmas = form.lemmas;
  }
}

std::vector<ItemForm> FormsSeen::formsOf(std::string_view lemma, int linkedSet) {
  if (byLemma_.empty()) {
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
      const auto& entry = pairs_.entries()[k];
      byLemma_[entry.key.substr(0, entry.value.lemmaSize)].push_back(static_cast<std::uint32_t>(k));
    }
  }
  std::vector<ItemForm> forms;
  const auto found = byLemma_.find(lemma);
  if (found == byLemma_.end()) return forms;
  for (const std::uint32_t k : found->second) {
    const auto& entry = pairs_.entries()[k];
    const Counted& counted = entry.value;
    const std::uint64_t count = linkedSet < 0 ? counted.count[0] + counted.count[1]
                                              : counted.count[static_cast<std::size_t>(linkedSet)];
    if (count == 0) continue;
    ItemForm form{std::string(entry.key.substr(counted.lemmaSize + 1)), count, {}};
    if (counted.lemmas) {
      for (const std::string& other : *counted.lemmas)
        if (other != lemma) form.others.push_back(other);
    }
    forms.push_back(std::move(form));
  }
  std::stable_sort(forms.begin(), forms.end(),
                   [](const ItemForm& a, const ItemForm& b) { return a.count > b.count; });
  return forms;
}

}  // namespace quistrel::engine
