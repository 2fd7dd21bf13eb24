#include "core/engine/lemmas.h"

#include <algorithm>
#include <span>
#include <utility>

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

std::vector<std::string> LemmaLookup::askSource(std::string_view word) const {
  std::vector<std::string> lemmas = source_.lemmasOf(word);
  if (!ignoreCase_) return lemmas;
  // Words come folded: a name the dictionaries keep with a capital
  // (москве: Москва) is asked for as a name too.
  if (lemmas.empty())
    if (const std::string name = capitalized(word); !name.empty()) lemmas = source_.lemmasOf(name);
  std::vector<std::string> folded;
  for (const std::string& lemma : lemmas) {
    std::string lower;
    appendLowerCase(lower, lemma);
    if (std::find(folded.begin(), folded.end(), lower) == folded.end())
      folded.push_back(std::move(lower));
  }
  return folded;
}

Lemma LemmaLookup::numbered(std::string_view lemma) {
  const std::uint64_t hash = hashItem(lemma);
  const std::size_t shard = shardOf(hash);
  LemmaShard& lemmas = lemmas_[shard];
  const std::lock_guard lock(lemmas.mutex);
  const auto& entry = lemmas.numbered.find(lemma, hash);
  const auto place = static_cast<std::uint32_t>(&entry - lemmas.numbered.entries().data());
  return Lemma{entry.key, hash, static_cast<std::uint32_t>(place * kShards + shard)};
}

WordLemmas& LemmaLookup::lemmasOf(std::string_view word, std::uint64_t hash) {
  WordShard& shard = words_[shardOf(hash)];
  std::size_t place;  // in known, whose entries may move but keep their places
  {
    const std::lock_guard lock(shard.mutex);
    auto& entry = shard.known.find(word, hash);
    if (entry.value) return *entry.value;
    place = static_cast<std::size_t>(&entry - shard.known.entries().data());
  }
  // Asked without the lock: two threads rarely meet a new word at once.
  Lemmas lemmas;
  for (const std::string& lemma : askSource(word)) lemmas.push_back(numbered(lemma));
  const std::lock_guard lock(shard.mutex);
  auto& entry = shard.known.entries()[place];
  if (entry.value) return *entry.value;
  WordLemmas& known = shard.words.emplace_back(WordLemmas{entry.key, hash, std::move(lemmas)});
  entry.value = &known;
  return known;
}

// The evidence of a text is how often each lemma occurs by forms that are
// of no other lemma; it is gathered only for the lemmas the text's
// ambiguous words could go to.
void countByLemma(const CountedItems& words, LemmaCache& cache, ItemCounts& byLemma,
                  std::vector<FormSeen>& seen) {
  const std::vector<CountedItems::Item>& items = words.entries();
  std::vector<std::uint64_t>& evidence = cache.evidence_;
  std::vector<std::uint32_t>& asked = cache.asked_;
  std::vector<WordLemmas*> known;
  known.reserve(items.size());
  ItemTable<WordLemmas*>& cached = cache.known_;
  for (std::size_t k = 0; k < items.size(); ++k) {
    // The cache soon outgrows a processor's: its slots, then the entries
    // and keys they lead to, are asked for ahead.
    if (k + 24 < items.size()) cached.prefetch(items[k + 24].hash);
    if (k + 16 < items.size()) cached.prefetchEntry(items[k + 16].hash);
    if (k + 8 < items.size() && items[k + 8].key.size() > 8) cached.prefetchKey(items[k + 8].hash);
    known.push_back(&cache.lemmasOf(items[k].key, items[k].hash));
  }
  // The words' records lie all over the lookup: each asked for ahead too.
  for (std::size_t k = 0; k < known.size(); ++k) {
    if (k + 8 < known.size()) __builtin_prefetch(known[k + 8]);
    const WordLemmas& word = *known[k];
    if (word.lemmas.size() <= 1) continue;
    for (const Lemma& lemma : word.lemmas) {
      if (lemma.number >= evidence.size())
        evidence.resize(std::max<std::size_t>(lemma.number + 1, evidence.size() * 2),
                        LemmaCache::kNotAsked);
      if (evidence[lemma.number] != LemmaCache::kNotAsked) continue;
      evidence[lemma.number] = 0;
      asked.push_back(lemma.number);
    }
  }
  if (!asked.empty()) {
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (known[k]->lemmas.size() != 1) continue;
      const std::uint32_t number = known[k]->lemmas.front().number;
      if (number < evidence.size() && evidence[number] != LemmaCache::kNotAsked)
        evidence[number] += items[k].value;
    }
  }
  seen.reserve(seen.size() + items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    const auto& entry = items[k];
    const Lemmas& lemmas = known[k]->lemmas;
    std::uint32_t chosen = 0;  // the first where no lemma has more evidence
    for (std::uint32_t c = 1; c < lemmas.size(); ++c)
      if (evidence[lemmas[c].number] > evidence[lemmas[chosen].number]) chosen = c;
    if (lemmas.empty())
      byLemma.find(entry.key, entry.hash).value += entry.value;
    else
      byLemma.find(lemmas[chosen].text, lemmas[chosen].hash).value += entry.value;
    seen.push_back(FormSeen{known[k], entry.value, chosen});
  }
  for (const std::uint32_t number : asked) evidence[number] = LemmaCache::kNotAsked;
  asked.clear();
}

FormsSeen::SetCounts& FormsSeen::countsOf(Counted& counted, const FormSeen& form) {
  const std::size_t lemmas = form.word->lemmas.size();
  if (lemmas <= 1) return counted.count;
  if (counted.perLemma == 0) {
    counted.perLemma = static_cast<std::uint32_t>(perLemma_.size() + 1);
    perLemma_.resize(perLemma_.size() + lemmas);
  }
  return perLemma_[counted.perLemma - 1 + form.chosen];
}

void FormsSeen::add(const std::vector<FormSeen>& seen, std::size_t set, std::uint32_t text) {
  for (const FormSeen& form : seen) {
    if (form.word->seen == 0) {
      forms_.push_back(Counted{form.word});
      form.word->seen = static_cast<std::uint32_t>(forms_.size());
    }
    const std::uint32_t entry = form.word->seen - 1;
    countsOf(forms_[entry], form)[set] += form.count;
    if (form.chosen != 0) elsewhere_.push_back({entry, text, form.chosen});
  }
}

void FormsSeen::groupByLemma() {
  std::vector<std::pair<std::uint32_t, Place>> tagged;  // the group of each place
  tagged.reserve(forms_.size());
  const auto place = [&](std::string_view lemma, std::uint64_t hash, Place where) {
    std::uint32_t& group = groups_.find(lemma, hash).value;
    if (group == 0) group = static_cast<std::uint32_t>(groups_.size());
    tagged.push_back({group - 1, where});
  };
  for (std::uint32_t k = 0; k < forms_.size(); ++k) {
    const Counted& counted = forms_[k];
    const Lemmas& lemmas = counted.word->lemmas;
    if (lemmas.empty()) {
      place(counted.word->word, counted.word->hash, {k, 0});
    } else if (lemmas.size() == 1) {
      place(lemmas.front().text, lemmas.front().hash, {k, 0});
    } else {
      for (std::uint32_t c = 0; c < lemmas.size(); ++c) {
        const SetCounts& counts = perLemma_[counted.perLemma - 1 + c];
        if (counts[0] + counts[1] > 0) place(lemmas[c].text, lemmas[c].hash, {k, c});
      }
    }
  }
  // The places of a group side by side, in the order met.
  groupStart_.assign(groups_.size() + 1, 0);
  for (const auto& [group, where] : tagged) ++groupStart_[group + 1];
  for (std::size_t g = 1; g < groupStart_.size(); ++g) groupStart_[g] += groupStart_[g - 1];
  std::vector<std::uint32_t> next(groupStart_.begin(), groupStart_.end() - 1);
  places_.resize(tagged.size());
  for (const auto& [group, where] : tagged) places_[next[group]++] = where;
  // Each group the most frequent form first, as formsOf() lists them: a row
  // of both sets then needs no sort of its own.
  const auto total = [&](const Place& place) {
    const SetCounts& counts = countsAt(place);
    return counts[0] + counts[1];
  };
  for (std::size_t g = 0; g + 1 < groupStart_.size(); ++g) {
    const auto first = places_.begin() + groupStart_[g],
               last = places_.begin() + groupStart_[g + 1];
    if (last - first > 1)
      std::stable_sort(first, last,
                       [&](const Place& a, const Place& b) { return total(a) > total(b); });
  }
  std::stable_sort(elsewhere_.begin(), elsewhere_.end(),
                   [](const Elsewhere& a, const Elsewhere& b) { return a.entry < b.entry; });
  // A word listed more than once by one text went to the same lemma each time.
  elsewhere_.erase(std::unique(elsewhere_.begin(), elsewhere_.end(),
                               [](const Elsewhere& a, const Elsewhere& b) {
                                 return a.entry == b.entry && a.text == b.text;
                               }),
                   elsewhere_.end());
}

const FormsSeen::SetCounts& FormsSeen::countsAt(const Place& place) const {
  const Counted& counted = forms_[place.entry];
  return counted.word->lemmas.size() <= 1 ? counted.count
                                          : perLemma_[counted.perLemma - 1 + place.lemma];
}

void FormsSeen::noteTexts(std::uint32_t entry, std::uint32_t lemma, ItemForm& form) const {
  const auto first =
      std::lower_bound(elsewhere_.begin(), elsewhere_.end(), entry,
                       [](const Elsewhere& e, std::uint32_t wanted) { return e.entry < wanted; });
  // Under its first lemma a form is counted except where it went elsewhere;
  // under another, only where it went to that one.
  form.onlyIn = lemma != 0;
  for (auto e = first; e != elsewhere_.end() && e->entry == entry; ++e)
    if ((e->lemma == lemma) == form.onlyIn) form.texts.push_back(e->text);
}

std::vector<ItemForm> FormsSeen::formsOf(std::string_view lemma, int linkedSet) {
  if (groupStart_.empty()) groupByLemma();
  std::vector<ItemForm> forms;
  const std::uint32_t group = groups_.find(lemma).value;
  if (group == 0 || group >= groupStart_.size()) return forms;
  const std::span<const Place> places(places_.data() + groupStart_[group - 1],
                                      places_.data() + groupStart_[group]);
  // The most frequent first, forms of one count in the order met (a group
  // holds each entry once, in that order before it was sorted by the count
  // of both sets).
  struct Shown {
    std::uint64_t count;
    const Place* place;
  };
  std::vector<Shown> shown;
  shown.reserve(places.size());
  for (const Place& place : places) {
    const SetCounts& counts = countsAt(place);
    const std::uint64_t count =
        linkedSet < 0 ? counts[0] + counts[1] : counts[static_cast<std::size_t>(linkedSet)];
    if (count > 0) shown.push_back({count, &place});
  }
  const auto before = [](const Shown& a, const Shown& b) {
    return a.count != b.count ? a.count > b.count : a.place->entry < b.place->entry;
  };
  if (!std::is_sorted(shown.begin(), shown.end(), before))
    std::sort(shown.begin(), shown.end(), before);
  forms.reserve(shown.size());
  for (const auto& [count, place] : shown) {
    const Lemmas& lemmas = forms_[place->entry].word->lemmas;
    ItemForm form{std::string(forms_[place->entry].word->word), count, {}};
    if (lemmas.size() > 1) {
      for (std::uint32_t c = 0; c < lemmas.size(); ++c)
        if (c != place->lemma) form.others.emplace_back(lemmas[c].text);
      noteTexts(place->entry, place->lemma, form);
    }
    forms.push_back(std::move(form));
  }
  return forms;
}

}  // namespace quistrel::engine
