#include "core/engine/tabulation.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/engine/itemtable.h"
#include "core/engine/lemmas.h"
#include "core/engine/ordering.h"
#include "core/engine/postingstore.h"
#include "core/engine/templates.h"
#include "core/engine/textreader.h"
#include "core/engine/tokenizer.h"
#include "core/engine/wordchars.h"

namespace quistrel::engine {

namespace {

// An item's postings are not kept in a vector of its own: a vector for
// each of 122,785 items (Russian corpus), grown text by text and freed at
// the end, made merging and freeing cost more than counting. Postings go to
// the posting store in the order they are met, and come back item by item
// in the final order at the end.
struct MergedValue {
  std::uint64_t frequency[2] = {0, 0};
  std::uint32_t postings[2] = {0, 0};  // of each set
  std::uint32_t lastText = UINT32_MAX;
  std::uint32_t lastLink = 0;  // the posting of lastText in the store
};
using MergedTable = CompactItemTable<MergedValue>;

// A piece of work: a whole text, or one part of a large one.
struct Unit {
  std::size_t text;
  bool lastOfText;
  std::optional<TextFormat> format;  // known when the text was split
  TextRange range;
  std::uint64_t bytes = 0;  // of a whole text: its size when planned
};

struct UnitResult {
  CountedItems counts;
  // By dictionary form, in place of `counts`: the counts by dictionary form
  // and each word with its lemma.
  std::optional<ItemCounts> lemmaCounts;  // a table allocated only when counted so
  std::vector<FormSeen> seen;
  std::uint64_t runningWords = 0;
  std::optional<std::string> error;
  std::size_t memory = 0;  // that the tables take, once counted
};

std::uint64_t fileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

struct Tabulation::Storage {
  explicit Storage(const RunRequest& request)
      : store(request.scratchFolder, request.postingMemory) {}

  MergedTable table;
  PostingStore store;
};

Tabulation::Tabulation() = default;
Tabulation::~Tabulation() = default;
Tabulation::Tabulation(Tabulation&&) noexcept = default;
Tabulation& Tabulation::operator=(Tabulation&&) noexcept = default;

struct PostingReader::State {
  State(const PostingStore* store, std::size_t row, SharedBatches* shared)
      : store(store), row(row), shared(shared), reader(shared ? shared->join() : 0) {}
  ~State() {
    if (!shared) return;
    sharedBatch.reset();
    shared->leave(reader);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  const PostingStore* store;
  std::size_t row;
  std::string error;
  // When the postings were written out, those of `row`: read by this
  // reader alone, or with others.
  PostingBatch batch;
  SharedBatches* shared;
  std::size_t reader;  // its number among the readers of `shared`
  std::shared_ptr<const PostingBatch> sharedBatch;
};

PostingReader::PostingReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
PostingReader::~PostingReader() = default;
PostingReader::PostingReader(PostingReader&&) noexcept = default;
PostingReader& PostingReader::operator=(PostingReader&&) noexcept = default;

namespace {

bool holds(const PostingBatch* batch, std::size_t row) {
  return batch && row >= batch->firstRow && row < batch->firstRow + batch->rows();
}

}  // namespace

bool PostingReader::next(std::span<const Posting>& postings) {
  State& state = *state_;
  if (!state.store || state.row >= state.store->rows()) return false;
  const PostingBatch* batch = state.store->inMemory();
  if (!batch && state.shared) {
    if (!holds(state.sharedBatch.get(), state.row)) {
      state.sharedBatch.reset();  // the shared batches may then let it go
      state.sharedBatch = state.shared->batchWith(state.row, state.reader, state.error);
      if (!state.sharedBatch) return false;
    }
    batch = state.sharedBatch.get();
  } else if (!batch) {
    if (!state.store->load(state.row, state.batch, state.error)) return false;
    batch = &state.batch;
  }
  postings = batch->of(state.row++);
  return true;
}

std::size_t PostingReader::row() const { return state_->row; }
const std::string& PostingReader::error() const { return state_->error; }

PostingReader Tabulation::postings(std::size_t firstRow, PostingShare* share) const {
  return PostingReader(std::make_unique<PostingReader::State>(
      storage ? &storage->store : nullptr, std::min(firstRow, items.size()),
      storage && share ? share->batches_.get() : nullptr));
}

PostingShare::PostingShare(const Tabulation& tabulation)
    : batches_(tabulation.storage ? std::make_unique<SharedBatches>(tabulation.storage->store)
                                  : nullptr) {}
PostingShare::~PostingShare() = default;

namespace {

// The options as the run takes them, out-of-range values noted.
struct RunSettings {
  ItemRules rules;
  int operation = kExclusionNone;
  CodePage configured = CodePage::Utf8;
  bool byLemma = false;  // words counted under their dictionary forms
};

RunSettings settleOptions(const Options& options, std::vector<std::string>& notes) {
  RunSettings settings;
  settings.rules.wordType = options.WordType;
  settings.rules.minWordLen = std::max(options.MinWordLen, 0);  // 0 and below: no minimum
  settings.rules.ignoreCase = options.IgnoreCase;
  if (options.WordType < 0) {
    notes.push_back("WordType " + std::to_string(options.WordType) +
                    " is below 0; every word is an item");
    settings.rules.wordType = kItemWord;
  } else if (options.WordType > kMostWordsInAnItem) {
    notes.push_back("WordType " + std::to_string(options.WordType) + " is above " +
                    std::to_string(kMostWordsInAnItem) + "; runs of " +
                    std::to_string(kMostWordsInAnItem) + " words are items");
    settings.rules.wordType = kMostWordsInAnItem;
  }
  settings.operation = options.XOperation;
  if (settings.operation < kExclusionSubtraction || settings.operation > kExclusionNone) {
    notes.push_back("XOperation " + std::to_string(settings.operation) +
                    " is not 0 to 3; subtraction is used");
    settings.operation = kExclusionSubtraction;
  }
  settings.configured = codePageFromSetting(options.CodePage);
  if (options.DictionaryForms && !countsByDictionaryForm(options))
    notes.push_back(
        "DictionaryForms counts single words only (WordType 1); items are counted "
        "as WordType says");
  return settings;
}

void listTexts(const RunRequest& request, Tabulation& result) {
  result.texts.reserve(request.inputFiles.size() +
                       (result.exclusionsRead ? request.exclusionFiles.size() : 0));
  for (const std::string& path : request.inputFiles)
    result.texts.push_back(TextReport{TextSet::Input, result.texts.size(), path, false, {}, 0});
  if (result.exclusionsRead)
    for (const std::string& path : request.exclusionFiles)
      result.texts.push_back(
          TextReport{TextSet::Exclusions, result.texts.size(), path, false, {}, 0});
}

// The parts of one large plain text: as many for each worker, so none
// waits for another at the end. A part begins at the start of a line: a
// line end ends a word under any options, and a line is read in one code
// page whoever reads it.
void planParts(std::size_t text, const std::string& path, std::uint64_t size,
               std::uint64_t partSize, unsigned cores, const TextFormat& format,
               std::vector<Unit>& units) {
  std::uint64_t parts = (size + partSize - 1) / partSize;
  parts = (parts + cores - 1) / cores * cores;
  const std::uint64_t length = (size + parts - 1) / parts;
  std::uint64_t begin = 0;
  for (std::uint64_t k = 1; k < parts; ++k) {
    const std::optional<std::uint64_t> cut = lineStartAfter(path, k * length, length);
    if (!cut || *cut <= begin || *cut >= size) continue;
    units.push_back(Unit{text, false, format, TextRange{begin, *cut}});
    begin = *cut;
  }
  units.push_back(Unit{text, true, format, TextRange{begin, UINT64_MAX}});
}

// The units of work. Only runs of single words can be cut, and only texts
// read byte by byte or as UTF-8.
std::vector<Unit> planUnits(const RunRequest& request, const RunSettings& settings,
                            const std::vector<TextReport>& texts, unsigned cores) {
  std::vector<Unit> units;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::string& path = texts[t].path;
    // By dictionary form a text is one unit: its words decide its ambiguous ones.
    const bool splittable =
        settings.rules.wordType == kItemWord && request.partSize > 0 && !settings.byLemma;
    const std::uint64_t size = fileSize(path);
    if (splittable && size > request.partSize * 2) {
      std::string head;
      std::uint64_t headSize = 0;
      if (!readHead(path, head, headSize)) {
        const TextFormat format = detectFormat(path, head, settings.configured);
        if (!format.html &&
            (format.reading == Reading::ByLine || format.reading == Reading::Fixed)) {
          planParts(t, path, size, request.partSize, cores, format, units);
          continue;
        }
      }
    }
    units.push_back(Unit{t, true, std::nullopt, TextRange{}, size});
  }
  return units;
}

// Counts one unit on a worker, in the worker's own table.
std::unique_ptr<UnitResult> countUnit(const Unit& unit, const std::string& path,
                                      const RunRequest& request, const RunSettings& settings,
                                      const WordChars& chars, TextCounts& textCounts,
                                      LemmaCache* lemmas) {
  auto outcome = std::make_unique<UnitResult>();
  Tokenizer tokenizer(chars, settings.rules, textCounts);
  TextFormat format;
  if (unit.format) {
    format = *unit.format;
    textCounts.expect(request.partSize);
  } else {
    std::string head;
    std::uint64_t size = 0;
    outcome->error = readHead(path, head, size);
    if (!outcome->error) format = detectFormat(path, head, settings.configured);
    textCounts.expect(size);
  }
  if (!outcome->error)
    outcome->error = readText(path, format, unit.range, request.blockSize, tokenizer);
  tokenizer.finish();
  outcome->runningWords = tokenizer.runningWords();
  if (lemmas)
    countByLemma(textCounts.take(), *lemmas, outcome->lemmaCounts.emplace(), outcome->seen);
  else
    outcome->counts = textCounts.take();
  outcome->memory = outcome->counts.memory() +
                    (outcome->lemmaCounts ? outcome->lemmaCounts->memory() : 0) +
                    outcome->seen.size() * sizeof(FormSeen);
  return outcome;
}

// Adds one unit's counts (keys, hashes and counts, in the order first
// seen) to the merged table, its postings to the store.
template <typename Entries>
void mergeUnit(const Entries& entries, std::size_t set, std::uint32_t number, MergedTable& table,
               PostingStore& store) {
  for (std::size_t k = 0; k < entries.size(); ++k) {
    // The merged table is far larger than a cache: ask for slots ahead,
    // then for the entries and keys they lead to (merging 0.060 -> 0.052 s CPU
    // on the Russian corpus).
    if (k + 24 < entries.size()) table.prefetch(entries[k + 24].hash);
    if (k + 16 < entries.size()) table.prefetchEntry(entries[k + 16].hash);
    if (k + 8 < entries.size() && entries[k + 8].key.size() > 8)
      table.prefetchKey(entries[k + 8].hash);
    const auto& entry = entries[k];
    const std::uint32_t index = table.find(entry.key, entry.hash);
    MergedValue& value = table[index].value;
    value.frequency[set] += entry.value;
    if (value.lastText == number) {  // another part of the same text
      if (!store.addTo(value.lastLink, index, number, entry.value))
        value.lastLink = store.add(index, number, entry.value);
    } else {
      value.lastText = number;
      ++value.postings[set];
      value.lastLink = store.add(index, number, entry.value);
    }
  }
}

// Runs the units on workers while this thread merges them in unit order, so
// the order of first occurrence is that of the texts. `onText` hears of
// each text as its last unit is merged.
class CountAndMerge {
 public:
  CountAndMerge(const RunRequest& request, const RunSettings& settings, std::vector<Unit> units,
                unsigned cores)
      : request_(request),
        settings_(settings),
        chars_(request.options.ExtendedSymbols, request.options.Delimeters),
        units_(std::move(units)),
        done_(units_.size()),
        threads_(std::max(1u, std::min<unsigned>(cores, static_cast<unsigned>(std::max<std::size_t>(
                                                            units_.size(), 1))))),
        window_(threads_ * 2 + 2) {
    if (settings.byLemma) lemmas_.emplace(*request.lemmas, settings.rules.ignoreCase);
  }

  void run(Tabulation& result, const std::function<void(const TextReport&)>& onText);
  FormsSeen& formsSeen() { return formsSeen_; }

 private:
  void work(const std::vector<TextReport>& texts);
  bool small(std::size_t unit) const;  // a whole text of at most kSmallText
  std::size_t batchEnd(std::size_t first) const;
  std::unique_ptr<UnitResult> awaitUnit(std::size_t index);
  void merged(std::unique_ptr<UnitResult> outcome);
  void stop();

  const RunRequest& request_;
  const RunSettings& settings_;
  const WordChars chars_;
  std::vector<Unit> units_;
  std::vector<std::unique_ptr<UnitResult>> done_;
  const unsigned threads_;
  // Small texts are taken by a worker a batch at a time: taken and handed
  // on one by one, 100,000 small texts spent most of their run waking
  // threads.
  static constexpr std::size_t kMostInBatch = 16;
  static constexpr std::uint64_t kSmallText = 64 << 10, kBatchBytes = 256 << 10;
  // Units counted ahead of the merge, at most; of small texts, as many
  // batches.
  const std::size_t window_;
  // Counted units wait for the merge only up to this much memory (beyond,
  // only the unit the merge needs next is started): each part of a large
  // text holds a table of some MB (8 MB of Russian: about 7 MB), tens of MB
  // with millions of distinct items.
  static constexpr std::size_t kWaitingMemory = 8u << 20;
  std::size_t waiting_ = 0;  // memory of the units counted and not yet merged
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextUnit_ = 0, merged_ = 0;
  // By dictionary form: the lemmas met (the forms seen view them), and the
  // forms seen, kept by the merging thread.
  std::optional<LemmaLookup> lemmas_;
  FormsSeen formsSeen_;
};

// The end of the batch of units from `first` on: small whole texts, as
// many as the window and a batch take.
bool CountAndMerge::small(std::size_t unit) const {
  return units_[unit].lastOfText && !units_[unit].format && units_[unit].bytes <= kSmallText;
}

std::size_t CountAndMerge::batchEnd(std::size_t first) const {
  std::size_t last = first + 1;
  if (!small(first)) return last;
  std::uint64_t bytes = units_[first].bytes;
  for (; last < units_.size() && last - first < kMostInBatch &&
         last < merged_ + window_ * kMostInBatch && small(last) &&
         bytes + units_[last].bytes <= kBatchBytes;
       ++last)
    bytes += units_[last].bytes;
  return last;
}

void CountAndMerge::work(const std::vector<TextReport>& texts) {
  std::optional<LemmaCache> lemmas;
  if (lemmas_) lemmas.emplace(*lemmas_);
  TextCounts textCounts;
  std::vector<std::unique_ptr<UnitResult>> batch;
  for (;;) {
    std::size_t first;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        return nextUnit_ >= units_.size() ||
               (nextUnit_ < merged_ + window_ * (small(nextUnit_) ? kMostInBatch : 1) &&
                (waiting_ <= kWaitingMemory || nextUnit_ == merged_));
      });
      if (nextUnit_ >= units_.size()) return;
      first = nextUnit_;
      nextUnit_ = batchEnd(first);
      batch.resize(nextUnit_ - first);
    }
    for (std::size_t k = 0; k < batch.size(); ++k) {
      const Unit& unit = units_[first + k];
      batch[k] = countUnit(unit, texts[unit.text].path, request_, settings_, chars_, textCounts,
                           lemmas ? &*lemmas : nullptr);
    }
    {
      std::lock_guard lock(mutex_);
      for (std::size_t k = 0; k < batch.size(); ++k) {
        waiting_ += batch[k]->memory;
        done_[first + k] = std::move(batch[k]);
      }
    }
    changed_.notify_all();
  }
}

std::unique_ptr<UnitResult> CountAndMerge::awaitUnit(std::size_t index) {
  std::unique_ptr<UnitResult> outcome;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_[index] != nullptr; });
    outcome = std::move(done_[index]);
    merged_ = index + 1;
  }
  changed_.notify_all();
  return outcome;
}

// A unit's tables are freed once merged.
void CountAndMerge::merged(std::unique_ptr<UnitResult> outcome) {
  const std::size_t memory = outcome->memory;
  outcome.reset();
  {
    std::lock_guard lock(mutex_);
    waiting_ -= memory;
  }
  changed_.notify_all();
}

// No unit is started after this.
void CountAndMerge::stop() {
  {
    std::lock_guard lock(mutex_);
    nextUnit_ = units_.size();
  }
  changed_.notify_all();
}

void CountAndMerge::run(Tabulation& result, const std::function<void(const TextReport&)>& onText) {
  std::vector<std::thread> workers;
  for (unsigned k = 0; k < threads_; ++k) workers.emplace_back([&] { work(result.texts); });
  std::optional<std::string> textError;
  std::uint64_t textWords = 0;
  for (std::size_t index = 0; index < units_.size(); ++index) {
    std::unique_ptr<UnitResult> outcome = awaitUnit(index);
    const Unit& unit = units_[index];
    TextReport& report = result.texts[unit.text];
    const auto set = static_cast<std::size_t>(report.set);
    if (outcome->error && !textError) textError = outcome->error;
    textWords += outcome->runningWords;
    const auto number = static_cast<std::uint32_t>(unit.text);
    if (settings_.byLemma)
      mergeUnit(outcome->lemmaCounts->entries(), set, number, result.storage->table,
                result.storage->store);
    else
      mergeUnit(outcome->counts.entries(), set, number, result.storage->table,
                result.storage->store);
    formsSeen_.add(outcome->seen, set, number);
    merged(std::move(outcome));
    if (result.storage->store.failed()) {
      result.error = result.storage->store.error();
      stop();
      break;
    }
    if (!unit.lastOfText) continue;
    report.read = !textError;
    report.error = textError.value_or("");
    report.runningWords = textWords;
    result.runningWords[set] += textWords;
    if (report.read) ++result.textsRead[set];
    textError.reset();
    textWords = 0;
    if (onText) onText(report);
  }
  for (std::thread& worker : workers) worker.join();
  releaseMemory(units_);  // one for each text: 6 MB for 100,000 texts
}

// The items that pass the templates, the exclusions operation and the
// minimum frequency, in the order of first occurrence; per item its entry
// in the table, and the set whose texts it links to (-1 both).
struct Selection {
  std::vector<IndexItem> items;
  std::vector<std::uint32_t> sources;
  std::vector<std::int8_t> linkedSets;
};

Selection selectItems(const RunRequest& request, const RunSettings& settings,
                      const MergedTable& table) {
  const Options& options = request.options;
  const TemplateFilter filter(request.templates, settings.rules.ignoreCase);
  const int operation = settings.operation;
  Selection selection;
  // At most every item: grown by doubling, these would briefly need half
  // as much again, and keep up to twice what they hold (5 M items: 310 ->
  // 190 MB).
  selection.items.reserve(table.size());
  selection.sources.reserve(table.size());
  selection.linkedSets.reserve(table.size());
  for (std::size_t k = 0; k < table.size(); ++k) {
    const MergedValue& value = table[k].value;
    const std::string_view key = table.keyOf(k);
    const bool matches = filter.empty() || filter.matches(key);
    const bool inInput = value.frequency[0] > 0 && matches;
    const bool inExclusions = value.frequency[1] > 0 && (!options.XQuery || matches);
    std::uint64_t frequency = value.frequency[0];
    bool keep = inInput;
    if (operation == kExclusionSubtraction) {
      keep = inInput && !inExclusions;
    } else if (operation == kExclusionIntersection) {
      keep = inInput && inExclusions;
    } else if (operation == kExclusionUnion) {
      keep = inInput || inExclusions;
      frequency = (inInput ? value.frequency[0] : 0) + (inExclusions ? value.frequency[1] : 0);
    }
    if (!keep || frequency < static_cast<std::uint64_t>(std::max(options.MinWordFreq, 0))) continue;
    // Links go to the texts whose counts make up the frequency.
    std::int8_t linkedSet = -1;
    if (value.frequency[1] > 0 && (operation != kExclusionUnion || !inExclusions || !inInput))
      linkedSet = (operation == kExclusionUnion && !inInput) ? 1 : 0;
    const std::uint32_t texts =
        linkedSet < 0 ? value.postings[0] + value.postings[1] : value.postings[linkedSet];
    selection.items.push_back(IndexItem{key, frequency, texts});
    selection.sources.push_back(static_cast<std::uint32_t>(k));
    selection.linkedSets.push_back(linkedSet);
  }
  return selection;
}

// No order keeps the first occurrence (already so); by frequency, ties go
// by the alphabet; any other value is alphabetical. Empty when the
// selection stays as it is.
std::vector<std::uint32_t> orderSelection(const std::vector<IndexItem>& items, int order) {
  if (order == kOrderNone || items.size() < 2) return {};
  const auto textOf = [&](std::size_t k) { return items[k].text; };
  if (order != kOrderFrequency) return orderItems(items.size(), textOf, nullptr);
  const std::function<std::uint64_t(std::size_t)> frequencyOf = [&](std::size_t k) {
    return items[k].frequency;
  };
  return orderItems(items.size(), textOf, &frequencyOf);
}

// Puts the selection in `order` (item order[k] goes to k) in place: a copy
// of 5 M items beside them would take 190 MB. `order` is spent.
void putInOrder(Selection& selection, std::vector<std::uint32_t>& order) {
  const auto move = [&](std::size_t to, std::size_t from) {
    selection.items[to] = selection.items[from];
    selection.sources[to] = selection.sources[from];
    selection.linkedSets[to] = selection.linkedSets[from];
  };
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    const IndexItem item = selection.items[start];
    const std::uint32_t source = selection.sources[start];
    const std::int8_t linkedSet = selection.linkedSets[start];
    for (std::size_t at = start;;) {
      const std::size_t from = order[at];
      order[at] = static_cast<std::uint32_t>(at);
      if (from == start) {
        selection.items[at] = item;
        selection.sources[at] = source;
        selection.linkedSets[at] = linkedSet;
        break;
      }
      move(at, from);
      at = from;
    }
  }
}

// Top mode: the first N, or with -N the last N, of the ordered selection.
void cutToTop(Selection& selection, int topMode) {
  const std::size_t count = selection.items.size();
  std::size_t from = 0, to = count;
  if (topMode > 0 && static_cast<std::size_t>(topMode) < count) {
    to = static_cast<std::size_t>(topMode);
  } else if (topMode < 0) {
    const auto last = static_cast<std::size_t>(-static_cast<std::int64_t>(topMode));
    if (last < count) from = count - last;
  }
  const auto keep = [&](auto& rows) {
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(to), rows.end());
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(from));
    if (rows.size() < rows.capacity() / 2) rows.shrink_to_fit();
  };
  keep(selection.items);
  keep(selection.sources);
  keep(selection.linkedSets);
}

// The shown items become the result's, and the store puts their postings
// in their rows. `entries` is the number of entries the table had.
bool arrangeShown(Selection& selection, std::size_t entries, Tabulation& result) {
  PostingPlan plan;
  plan.rowOf.assign(entries, kNoRow);
  plan.linkedSet.assign(entries, -1);
  plan.setOfText.reserve(result.texts.size());
  for (const TextReport& text : result.texts)
    plan.setOfText.push_back(static_cast<std::uint8_t>(text.set));
  plan.rowTexts.reserve(selection.items.size());
  for (std::size_t row = 0; row < selection.items.size(); ++row) {
    const std::uint32_t source = selection.sources[row];
    plan.rowOf[source] = static_cast<std::uint32_t>(row);
    plan.linkedSet[source] = selection.linkedSets[row];
    plan.rowTexts.push_back(selection.items[row].texts);
  }
  releaseMemory(selection.sources);
  result.items = std::move(selection.items);
  if (result.storage->store.arrange(std::move(plan))) return true;
  result.error = result.storage->store.error();
  return false;
}

// By dictionary form: the forms seen of each shown item, counted in the
// sets whose counts make up its frequency.
void listForms(FormsSeen& seen, const Selection& selection, Tabulation& result) {
  result.forms.reserve(selection.items.size());
  for (std::size_t row = 0; row < selection.items.size(); ++row)
    result.forms.push_back(seen.formsOf(selection.items[row].text, selection.linkedSets[row]));
}

}  // namespace

Tabulation tabulate(const RunRequest& request,
                    const std::function<void(const TextReport&)>& onText) {
  Tabulation result;
  result.storage = std::make_unique<Tabulation::Storage>(request);
  RunSettings settings = settleOptions(request.options, result.notes);
  settings.byLemma = countsByDictionaryForm(request.options) && request.lemmas;
  if (countsByDictionaryForm(request.options) && !request.lemmas)
    result.notes.push_back(
        "no dictionaries to find dictionary forms; words are counted as they are");
  result.exclusionsRead = settings.operation != kExclusionNone;
  listTexts(request, result);
  const unsigned cores =
      std::max(1u, request.threads ? request.threads : std::thread::hardware_concurrency());
  CountAndMerge counting(request, settings, planUnits(request, settings, result.texts, cores),
                         cores);
  counting.run(result, onText);
  if (result.error.empty() && !result.storage->store.finishCounting())
    result.error = result.storage->store.error();
  if (!result.error.empty()) return result;
  // The tables of the texts are gone; their pages go back to the system
  // rather than wait in the heap beside the buffers of the index.
  ::malloc_trim(0);
  MergedTable& table = result.storage->table;
  table.releaseSlots();
  Selection selection = selectItems(request, settings, table);
  const std::size_t entries = table.size();
  table.releaseEntries();  // the keys stay: the items view them
  result.matchingItems = selection.items.size();
  std::vector<std::uint32_t> order = orderSelection(selection.items, request.options.Order);
  if (!order.empty()) putInOrder(selection, order);
  releaseMemory(order);
  cutToTop(selection, request.options.TopMode);
  result.byDictionaryForm = settings.byLemma;
  if (settings.byLemma) listForms(counting.formsSeen(), selection, result);
  arrangeShown(selection, entries, result);
  return result;
}

}  // namespace quistrel::engine
