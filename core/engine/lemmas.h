// Counting by dictionary form: each word is counted under its lemma, found
// through a LemmaSource (the morphology's dictionaries). A word with several
// lemmas (стали: сталь or стать) goes to the one whose unambiguous forms
// occur most often in the same text, the first the source gives where none
// occurs more than another; a word with none is counted as it stands. The
// forms seen under each lemma are kept beside the counts, one entry for each
// distinct pair of lemma and form.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/itemtable.h"
#include "core/engine/tabulation.h"
#include "core/engine/textcounts.h"
#include "core/engine/tokenizer.h"
#include "core/project/options.h"

namespace quistrel::engine {

class LemmaSource {
 public:
  virtual ~LemmaSource() = default;
  // The lemmas of `word`, the most likely first; empty when the word is no
  // form of any. Called from several threads at once.
  virtual std::vector<std::string> lemmasOf(std::string_view word) const = 0;
};

// Whether the options ask for counting by dictionary form: words only.
bool countsByDictionaryForm(const Options& options);

// A lemma as counting keeps it: its text (held by the lookup), its hash
// (hashItem) and its number among the lemmas met in the run, so that a text
// is counted by lemma without hashing a lemma again.
struct Lemma {
  std::string_view text;
  std::uint64_t hash;
  std::uint32_t number;
};
using Lemmas = std::vector<Lemma>;

// A word met in the run with its lemmas, kept by the lookup until it ends.
struct WordLemmas {
  std::string_view word;  // held by the lookup
  std::uint64_t hash;     // hashItem(word)
  Lemmas lemmas;
  // 1 + its place among the forms seen (FormsSeen), 0 before it is added
  // there; only the thread that adds the forms seen touches it.
  std::uint32_t seen = 0;
};

// The lemmas of the words met in a run, each distinct word asked of the
// source once, whichever thread meets it first. Lemmas stay in place until
// the lookup ends. Words and lemmas are kept in shards by hash, each with a
// lock of its own: the counting threads meet new words all the time, and
// one lock for all kept them waiting on each other.
class LemmaLookup {
 public:
  LemmaLookup(const LemmaSource& source, bool ignoreCase)
      : source_(source), ignoreCase_(ignoreCase) {}
  // `hash` is hashItem(word).
  WordLemmas& lemmasOf(std::string_view word, std::uint64_t hash);

 private:
  std::vector<std::string> askSource(std::string_view word) const;
  Lemma numbered(std::string_view lemma);

  static constexpr std::size_t kShards = 16;
  // The shard of a hash: bits the tables use neither to place entries (the
  // lowest) nor to tell them apart (the upper half).
  static std::size_t shardOf(std::uint64_t hash) { return (hash >> 28) % kShards; }
  struct WordShard {
    std::mutex mutex;
    ItemTable<WordLemmas*> known;
    std::deque<WordLemmas> words;
  };
  // Every lemma met, numbered in the order met within its shard: number
  // k * kShards + shard.
  struct LemmaShard {
    std::mutex mutex;
    ItemTable<char> numbered;
  };
  const LemmaSource& source_;
  const bool ignoreCase_;
  std::array<WordShard, kShards> words_;
  std::array<LemmaShard, kShards> lemmas_;
};

struct FormSeen;

// One counting thread's way to the lookup: the words it has met before
// are answered without taking the lookup's lock.
class LemmaCache {
 public:
  explicit LemmaCache(LemmaLookup& lookup) : lookup_(lookup) {}
  // `hash` is hashItem(word), which the counts by word form hold already.
  WordLemmas& lemmasOf(std::string_view word, std::uint64_t hash) {
    auto& entry = known_.find(word, hash);
    if (!entry.value) entry.value = &lookup_.lemmasOf(word, hash);
    return *entry.value;
  }

 private:
  friend void countByLemma(const CountedItems&, LemmaCache&, ItemCounts&, std::vector<FormSeen>&);
  LemmaLookup& lookup_;
  ItemTable<WordLemmas*> known_;
  // A text's evidence by lemma number (see countByLemma), kept from text to
  // text: only the lemmas a text asked for are cleared after it.
  static constexpr std::uint64_t kNotAsked = UINT64_MAX;
  std::vector<std::uint64_t> evidence_;
  std::vector<std::uint32_t> asked_;
};

// A word of one text and the lemma it is counted under: its own spelling
// when it has no lemmas, else lemmas[chosen].
struct FormSeen {
  WordLemmas* word;
  std::uint64_t count;
  std::uint32_t chosen;
};

// Counts the words of one whole text by lemma into `byLemma`; `seen`
// receives each word with its lemma. A word may be listed more than once
// (a text of more words than its table holds), each time with a part of
// its count.
void countByLemma(const CountedItems& words, LemmaCache& cache, ItemCounts& byLemma,
                  std::vector<FormSeen>& seen);

// The forms seen across the run, per set of texts and per lemma they were
// counted under (a word of several lemmas may go to each in some text). A
// word's place here is kept in its WordLemmas: one FormsSeen for each lookup.
class FormsSeen {
 public:
  void add(const std::vector<FormSeen>& seen, std::size_t set, std::uint32_t text);
  // The forms of `lemma` counted in set `linkedSet` (-1 both), the most
  // frequent first, an ambiguous one with the texts where it went to
  // `lemma` or elsewhere (ItemForm::texts). Valid once every text is added.
  std::vector<ItemForm> formsOf(std::string_view lemma, int linkedSet);

 private:
  using SetCounts = std::array<std::uint64_t, 2>;
  struct Counted {
    const WordLemmas* word;
    SetCounts count{};           // a word of one lemma or none
    std::uint32_t perLemma = 0;  // else 1 + where its counts by lemma start in perLemma_
  };
  SetCounts& countsOf(Counted& counted, const FormSeen& form);
  struct Place {
    std::uint32_t entry;
    std::uint32_t lemma;  // in the entry's lemmas
  };
  // The counts of the form at `place` under its lemma.
  const SetCounts& countsAt(const Place& place) const;
  void groupByLemma();
  void noteTexts(std::uint32_t entry, std::uint32_t lemma, ItemForm& form) const;
  std::vector<Counted> forms_;  // in the order first added
  std::vector<SetCounts> perLemma_;
  // The texts where an ambiguous form went to a lemma other than its first:
  // few, as most texts give no evidence against the first.
  struct Elsewhere {
    std::uint32_t entry;  // in forms_
    std::uint32_t text;
    std::uint32_t lemma;
  };
  std::vector<Elsewhere> elsewhere_;  // by entry once grouped
  // Made on first ask: the places of the forms counted under each lemma (or
  // word counted as it stands), group by group.
  ItemTable<std::uint32_t> groups_;        // 1 + the group of a lemma
  std::vector<std::uint32_t> groupStart_;  // where each group starts in places_, and the end
  std::vector<Place> places_;
};

}  // namespace quistrel::engine
