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
using MergedTable = ItemTable<MergedValue>;

// A piece of work: a whole text, or one part of a large one.
struct Unit {
  std::size_t text;
  bool lastOfText;
  std::optional<TextFormat> format;  // known when the text was split
  TextRange range;
};

struct UnitResult {
  ItemCounts counts;
  // By dictionary form: the counts by word form, which `seen` views, and
  // each word with its lemma.
  ItemCounts words;
  std::vector<FormSeen> seen;
  std::uint64_t runningWords = 0;
  std::optional<std::string> error;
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
  const PostingStore* store;
  std::size_t row;
  std::string error;
  PostingBatch batch;  // when the postings were written out: those of `row`
};

PostingReader::PostingReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
PostingReader::~PostingReader() = default;
PostingReader::PostingReader(PostingReader&&) noexcept = default;
PostingReader& PostingReader::operator=(PostingReader&&) noexcept = default;

bool PostingReader::next(std::span<const Posting>& postings) {
  State& state = *state_;
  if (!state.store || state.row >= state.store->rows()) return false;
  const PostingBatch* batch = state.store->inMemory();
  if (!batch) {
    if (!state.store->load(state.row, state.batch, state.error)) return false;
    batch = &state.batch;
  }
  postings = batch->of(state.row++);
  return true;
}

std::size_t PostingReader::row() const { return state_->row; }
const std::string& PostingReader::error() const { return state_->error; }

PostingReader Tabulation::postings(std::size_t firstRow) const {
  return PostingReader(std::make_unique<PostingReader::State>(PostingReader::State{
      storage ? &storage->store : nullptr, std::min(firstRow, items.size()), {}, {}}));
}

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
    const std::uint64_t size = splittable ? fileSize(path) : 0;
    if (size > request.partSize * 2) {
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
    units.push_back(Unit{t, true, std::nullopt, TextRange{}});
  }
  return units;
}

// Counts one unit on a worker.
std::unique_ptr<UnitResult> countUnit(const Unit& unit, const std::string& path,
                                      const RunRequest& request, const RunSettings& settings,
                                      const WordChars& chars, LemmaCache* lemmas) {
  auto outcome = std::make_unique<UnitResult>();
  Tokenizer tokenizer(chars, settings.rules, outcome->counts);
  TextFormat format;
  if (unit.format) {
    format = *unit.format;
  } else {
    std::string head;
    std::uint64_t size = 0;
    outcome->error = readHead(path, head, size);
    if (!outcome->error) format = detectFormat(path, head, settings.configured);
  }
  if (!outcome->error)
    outcome->error = readText(path, format, unit.range, request.blockSize, tokenizer);
  tokenizer.finish();
  outcome->runningWords = tokenizer.runningWords();
  if (lemmas) {
    outcome->words = std::move(outcome->counts);
    outcome->counts = ItemCounts();
    countByLemma(outcome->words, *lemmas, outcome->counts, outcome->seen);
  }
  return outcome;
}

// Adds one unit's counts to the merged table, its postings to the store.
void mergeUnit(ItemCounts& counts, std::size_t set, std::uint32_t number, MergedTable& table,
               PostingStore& store) {
  auto& entries = counts.entries();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    // The merged table is far larger than a cache: ask for slots ahead,
    // then for the entries and keys they lead to (merging 0.060 -> 0.052 s CPU
    // on the Russian corpus).
    if (k + 24 < entries.size()) table.prefetch(entries[k + 24].hash);
    if (k + 16 < entries.size()) table.prefetchEntry(entries[k + 16].hash);
    if (k + 8 < entries.size() && entries[k + 8].key.size() > 8)
      table.prefetchKey(entries[k + 8].hash);
    const auto& entry = entries[k];
    auto& item = table.find(entry.key, entry.hash);
    MergedValue& value = item.value;
    value.frequency[set] += entry.value;
    const auto index = static_cast<std::uint32_t>(&item - table.entries().data());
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
  std::unique_ptr<UnitResult> awaitUnit(std::size_t index);
  void stop();

  const RunRequest& request_;
  const RunSettings& settings_;
  const WordChars chars_;
  const std::vector<Unit> units_;
  std::vector<std::unique_ptr<UnitResult>> done_;
  const unsigned threads_;
  const std::size_t window_;  // units counted ahead of the merge, at most
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextUnit_ = 0, merged_ = 0;
  // By dictionary form: the lemmas met (the forms seen view them), and the
  // forms seen, kept by the merging thread.
  std::optional<LemmaLookup> lemmas_;
  FormsSeen formsSeen_;
};

void CountAndMerge::work(const std::vector<TextReport>& texts) {
  std::optional<LemmaCache> lemmas;
  if (lemmas_) lemmas.emplace(*lemmas_);
  for (;;) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock,
                    [&] { return nextUnit_ >= units_.size() || nextUnit_ < merged_ + window_; });
      if (nextUnit_ >= units_.size()) return;
      index = nextUnit_++;
    }
    const Unit& unit = units_[index];
    auto outcome = countUnit(unit, texts[unit.text].path, request_, settings_, chars_,
                             lemmas ? &*lemmas : nullptr);
    {
      std::lock_guard lock(mutex_);
      done_[index] = std::move(outcome);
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
    mergeUnit(outcome->counts, set, static_cast<std::uint32_t>(unit.text), result.storage->table,
              result.storage->store);
    formsSeen_.add(outcome->seen, set);
    outcome.reset();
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
}

// The items that pass the templates, the exclusions operation and the
// minimum frequency, in the order of first occurrence; per item its entry
// in the table, and the set whose texts it links to (-1 both).
struct Selection {
  std::vector<IndexItem> items;
  std::vector<std::uint32_t> sources;
  std::vector<std::int8_t> linkedSets;
};

Selection selectItems(const RunRequest& request, const RunSettings& settings, MergedTable& table) {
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
  for (auto& entry : table.entries()) {
    MergedValue& value = entry.value;
    const bool matches = filter.empty() || filter.matches(entry.key);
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
    selection.items.push_back(IndexItem{entry.key, frequency, 0});
    selection.sources.push_back(static_cast<std::uint32_t>(&entry - table.entries().data()));
    selection.linkedSets.push_back(linkedSet);
  }
  return selection;
}

// No order keeps the first occurrence (already so); by frequency, ties go
// by the alphabet; any other value is alphabetical.
std::vector<std::uint32_t> orderSelection(const std::vector<IndexItem>& items, int order) {
  if (order != kOrderNone && items.size() > 1) {
    std::vector<std::string_view> texts(items.size());
    std::vector<std::uint64_t> frequencies(order == kOrderFrequency ? items.size() : 0);
    for (std::size_t k = 0; k < items.size(); ++k) texts[k] = items[k].text;
    for (std::size_t k = 0; k < frequencies.size(); ++k) frequencies[k] = items[k].frequency;
    return orderItems(texts, frequencies);
  }
  std::vector<std::uint32_t> identity(items.size());
  for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<std::uint32_t>(k);
  return identity;
}

// Top mode: the first N, or with -N the last N, as a range of the order.
std::pair<std::size_t, std::size_t> cutToTop(std::size_t count, int topMode) {
  std::size_t from = 0, to = count;
  if (topMode > 0 && static_cast<std::size_t>(topMode) < count) {
    to = static_cast<std::size_t>(topMode);
  } else if (topMode < 0) {
    const auto last = static_cast<std::size_t>(-static_cast<std::int64_t>(topMode));
    if (last < count) from = count - last;
  }
  return {from, to};
}

// The shown items in their order, and where the store puts their postings.
bool arrangeShown(Selection& selection, const std::vector<std::uint32_t>& order,
                  std::pair<std::size_t, std::size_t> shown, Tabulation& result) {
  const MergedTable& table = result.storage->table;
  PostingPlan plan;
  plan.rowOf.assign(table.size(), kNoRow);
  plan.linkedSet.assign(table.size(), -1);
  plan.setOfText.reserve(result.texts.size());
  for (const TextReport& text : result.texts)
    plan.setOfText.push_back(static_cast<std::uint8_t>(text.set));
  result.items.reserve(shown.second - shown.first);
  plan.rowTexts.reserve(shown.second - shown.first);
  for (std::size_t k = shown.first; k < shown.second; ++k) {
    const std::uint32_t source = selection.sources[order[k]];
    const std::int8_t linkedSet = selection.linkedSets[order[k]];
    const MergedValue& value = table.entries()[source].value;
    IndexItem& item = selection.items[order[k]];
    item.texts = linkedSet < 0 ? value.postings[0] + value.postings[1] : value.postings[linkedSet];
    plan.rowOf[source] = static_cast<std::uint32_t>(result.items.size());
    plan.linkedSet[source] = linkedSet;
    plan.rowTexts.push_back(item.texts);
    result.items.push_back(item);
  }
  if (result.storage->store.arrange(plan)) return true;
  result.error = result.storage->store.error();
  return false;
}

// By dictionary form: the forms seen of each shown item, counted in the
// sets whose counts make up its frequency.
void listForms(FormsSeen& seen, const Selection& selection, const std::vector<std::uint32_t>& order,
               std::pair<std::size_t, std::size_t> shown, Tabulation& result) {
  result.forms.reserve(shown.second - shown.first);
  for (std::size_t k = shown.first; k < shown.second; ++k)
    result.forms.push_back(
        seen.formsOf(selection.items[order[k]].text, selection.linkedSets[order[k]]));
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
  if (!result.error.empty()) return result;
  // The tables of the texts are gone; their pages go back to the system
  // rather than wait in the heap beside the buffers of the index.
  ::malloc_trim(0);
  Selection selection = selectItems(request, settings, result.storage->table);
  result.matchingItems = selection.items.size();
  const std::vector<std::uint32_t> order = orderSelection(selection.items, request.options.Order);
  const auto shown = cutToTop(order.size(), request.options.TopMode);
  arrangeShown(selection, order, shown, result);
  result.byDictionaryForm = settings.byLemma;
  if (settings.byLemma) listForms(counting.formsSeen(), selection, order, shown, result);
  return result;
}

}  // namespace quistrel::engine
