#include "core/engine/lemmas.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "core/engine/wordchars.h"
#include "core/text/codepage.h"

namespace quistrel::engine {

bool countsByDictionaryForm(const Options& options) {
  // WordType below 0 is taken as 1 (words).
  return options.DictionaryForms && options.WordType != kItemSyntagma &&
         options.WordType <= kItemWord;
}

namespace {

// The word with its first letter in upper case; empty when that changes nothing.
std::string capitalized(std::string_view word) {
  std::size_t rest = 0;
  const char32_t first = decodeUtf8(word, rest);
  const auto title = static_cast<char32_t>(u_totitle(static_cast<UChar32>(first)));
  if (title == first) return {};
  std::string out;
  appendUtf8(out, title);
  out.append(word.substr(rest));
  return out;
}

}  // namespace

const Lemmas& LemmaLookup::lemmasOf(std::string_view word) {
  {
    const std::lock_guard lock(mutex_);
    if (const Lemmas* known = known_.find(word).value) return *known;
  }
  // Asked without the lock: two threads rarely meet a new word at once.
  Lemmas lemmas = source_.lemmasOf(word);
  if (ignoreCase_) {
    // Words come folded: a name the dictionaries keep with a capital
    // (москве: Москва) is asked for as a name too.
    if (lemmas.empty())
      if (const std::string name = capitalized(word); !name.empty())
        lemmas = source_.lemmasOf(name);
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

// The evidence of a text is how often each lemma occurs by forms that are
// of no other lemma; it is gathered only for the lemmas the text's
// ambiguous words could go to.
void countByLemma(ItemCounts& words, LemmaCache& cache, ItemCounts& byLemma,
                  std::vector<FormSeen>& seen) {
  std::vector<const Lemmas*> lemmasOf;
  lemmasOf.reserve(words.size());
  std::unordered_map<std::string_view, std::uint64_t> evidence;
  for (const auto& entry : words.entries()) {
    const Lemmas& lemmas = cache.lemmasOf(entry.key, entry.hash);
    lemmasOf.push_back(&lemmas);
    if (lemmas.size() > 1)
      for (const std::string& lemma : lemmas) evidence.emplace(lemma, 0);
  }
  if (!evidence.empty()) {
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (lemmasOf[k]->size() != 1) continue;
      const auto found = evidence.find(lemmasOf[k]->front());
      if (found != evidence.end()) found->second += words.entries()[k].value;
    }
  }
  seen.reserve(seen.size() + words.size());
  for (std::size_t k = 0; k < words.size(); ++k) {
    const auto& entry = words.entries()[k];
    const Lemmas& lemmas = *lemmasOf[k];
    std::uint32_t chosen = 0;  // the first where no lemma has more evidence
    for (std::uint32_t c = 1; c < lemmas.size(); ++c)
      if (evidence[lemmas[c]] > evidence[lemmas[chosen]]) chosen = c;
    if (lemmas.empty())
      byLemma.find(entry.key, entry.hash).value += entry.value;
    else
      byLemma.find(lemmas[chosen]).value += entry.value;
    seen.push_back(FormSeen{entry.key, entry.hash, entry.value, &lemmas, chosen});
  }
}

FormsSeen::SetCounts& FormsSeen::countsOf(Counted& counted, const FormSeen& form) {
  counted.lemmas = form.lemmas;
  if (form.lemmas->size() <= 1) return counted.count;
  if (counted.perLemma == 0) {
    counted.perLemma = static_cast<std::uint32_t>(perLemma_.size() + 1);
    perLemma_.resize(perLemma_.size() + form.lemmas->size());
  }
  return perLemma_[counted.perLemma - 1 + form.chosen];
}

void FormsSeen::add(const std::vector<FormSeen>& seen, std::size_t set) {
  for (const FormSeen& form : seen)
    countsOf(forms_.find(form.form, form.hash).value, form)[set] += form.count;
}

std::vector<ItemForm> FormsSeen::formsOf(std::string_view lemma, int linkedSet) {
  if (byLemma_.empty()) {
    for (std::uint32_t k = 0; k < forms_.size(); ++k) {
      const auto& entry = forms_.entries()[k];
      const Lemmas& lemmas = *entry.value.lemmas;
      if (lemmas.size() <= 1) {
        byLemma_[lemmas.empty() ? entry.key : std::string_view(lemmas.front())].push_back({k, 0});
        continue;
      }
      for (std::uint32_t c = 0; c < lemmas.size(); ++c) {
        const SetCounts& counts = perLemma_[entry.value.perLemma - 1 + c];
        if (counts[0] + counts[1] > 0) byLemma_[lemmas[c]].push_back({k, c});
      }
    }
  }
  std::vector<ItemForm> forms;
  const auto found = byLemma_.find(lemma);
  if (found == byLemma_.end()) return forms;
  for (const Place& place : found->second) {
    const auto& entry = forms_.entries()[place.entry];
    const Lemmas& lemmas = *entry.value.lemmas;
    const SetCounts& counts =
        lemmas.size() <= 1 ? entry.value.count : perLemma_[entry.value.perLemma - 1 + place.lemma];
    const std::uint64_t count =
        linkedSet < 0 ? counts[0] + counts[1] : counts[static_cast<std::size_t>(linkedSet)];
    if (count == 0) continue;
    ItemForm form{std::string(entry.key), count, {}};
    if (lemmas.size() > 1) {
      for (std::uint32_t c = 0; c < lemmas.size(); ++c)
        if (c != place.lemma) form.others.push_back(lemmas[c]);
    }
    forms.push_back(std::move(form));
  }
  std::stable_sort(forms.begin(), forms.end(),
                   [](const ItemForm& a, const ItemForm& b) { return a.count > b.count; });
  return forms;
}

}  // namespace quistrel::engine
