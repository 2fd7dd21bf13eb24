#include "core/engine/tabulation.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/engine/itemtable.h"
#include "core/engine/ordering.h"
#include "core/engine/templates.h"
#include "core/engine/textreader.h"
#include "core/engine/tokenizer.h"
#include "core/engine/wordchars.h"

namespace quistrel::engine {

namespace {

// An item's postings are not kept in a vector of its own: a vector for
// each of 122,785 items (Russian corpus), grown text by text and freed at
// the end, made merging and freeing cost more than counting. Postings go to
// one array of links in the order they are met, and are gathered item by
// item in the final order at the end.
struct MergedValue {
  std::uint64_t frequency[2] = {0, 0};
  std::uint32_t postings[2] = {0, 0};  // of each set
  std::uint32_t lastText = UINT32_MAX;
  std::uint32_t lastLink = 0;  // the posting of lastText
};
struct PostingLink {
  std::uint32_t entry;  // in the merged table
  Posting posting;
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
  MergedTable table;
  std::vector<Posting> postings;  // item after item in the final order
};

Tabulation::Tabulation() = default;
Tabulation::~Tabulation() = default;
Tabulation::Tabulation(Tabulation&&) noexcept = default;
Tabulation& Tabulation::operator=(Tabulation&&) noexcept = default;

Tabulation tabulate(const RunRequest& request,
                    const std::function<void(const TextReport&)>& onText) {
  Tabulation result;
  result.storage = std::make_unique<Tabulation::Storage>();
  const Options& options = request.options;

  ItemRules rules;
  rules.wordType = options.WordType;
  rules.minWordLen = options.MinWordLen;
  rules.ignoreCase = options.IgnoreCase;
  if (options.WordType < 0) {
    result.notes.push_back("WordType " + std::to_string(options.WordType) +
                           " is below 0; every word is an item");
    rules.wordType = 1;
  }
  int operation = options.XOperation;
  if (operation < 0 || operation > 3) {
    result.notes.push_back("XOperation " + std::to_string(operation) +
                           " is not 0 to 3; subtraction is used");
    operation = 0;
  }
  result.exclusionsRead = operation != 3;

  const CodePage configured = codePageFromSetting(options.CodePage);
  const WordChars chars(options.ExtendedSymbols, options.Delimeters);

  for (const std::string& path : request.inputFiles)
    result.texts.push_back(TextReport{TextSet::Input, result.texts.size(), path, false, {}, 0});
  if (result.exclusionsRead)
    for (const std::string& path : request.exclusionFiles)
      result.texts.push_back(
          TextReport{TextSet::Exclusions, result.texts.size(), path, false, {}, 0});

  const unsigned cores =
      std::max(1u, request.threads ? request.threads : std::thread::hardware_concurrency());

  // Plan the units. Only runs of single words can be cut at any blank.
  std::vector<Unit> units;
  for (std::size_t t = 0; t < result.texts.size(); ++t) {
    const std::string& path = result.texts[t].path;
    const std::uint64_t size = rules.wordType == 1 && request.partSize > 0 ? fileSize(path) : 0;
    if (size > request.partSize * 2) {
      std::string head;
      std::uint64_t headSize = 0;
      if (!readHead(path, head, headSize)) {
        const TextFormat format = detectFormat(path, head, configured);
        if (!format.html) {
          // As many parts for each worker, so none waits for another at the end.
          std::uint64_t parts = (size + request.partSize - 1) / request.partSize;
          parts = (parts + cores - 1) / cores * cores;
          const std::uint64_t partSize = (size + parts - 1) / parts;
          for (std::uint64_t k = 0; k < parts; ++k) {
            const std::uint64_t end = k + 1 == parts ? UINT64_MAX : (k + 1) * partSize;
            units.push_back(Unit{t, k + 1 == parts, format, TextRange{k * partSize, end}});
          }
          continue;
        }
      }
    }
    units.push_back(Unit{t, true, std::nullopt, TextRange{}});
  }

  // Workers count units; this thread merges them in unit order, so the
  // order of first occurrence is that of the texts.
  unsigned threads = std::max(
      1u, std::min<unsigned>(cores, static_cast<unsigned>(std::max<std::size_t>(units.size(), 1))));
  const std::size_t window = threads * 4 + 8;  // units counted ahead of the merge, at most
  std::vector<std::unique_ptr<UnitResult>> done(units.size());
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextUnit = 0, merged = 0;

  auto work = [&] {
    for (;;) {
      std::size_t index;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return nextUnit >= units.size() || nextUnit < merged + window; });
        if (nextUnit >= units.size()) return;
        index = nextUnit++;
      }
      const Unit& unit = units[index];
      auto outcome = std::make_unique<UnitResult>();
      Tokenizer tokenizer(chars, rules, outcome->counts);
      const std::string& path = result.texts[unit.text].path;
      TextFormat format;
      if (unit.format) {
        format = *unit.format;
      } else {
        std::string head;
        std::uint64_t size = 0;
        outcome->error = readHead(path, head, size);
        if (!outcome->error) format = detectFormat(path, head, configured);
      }
      if (!outcome->error)
        outcome->error = readText(path, format, unit.range, request.blockSize, tokenizer);
      tokenizer.finish();
      outcome->runningWords = tokenizer.runningWords();
      {
        std::lock_guard lock(mutex);
        done[index] = std::move(outcome);
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned k = 0; k < threads; ++k) workers.emplace_back(work);

  MergedTable& table = result.storage->table;
  std::vector<PostingLink> links;
  std::optional<std::string> textError;
  std::uint64_t textWords = 0;
  for (std::size_t index = 0; index < units.size(); ++index) {
    std::unique_ptr<UnitResult> outcome;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return done[index] != nullptr; });
      outcome = std::move(done[index]);
      merged = index + 1;
    }
    changed.notify_all();
    const Unit& unit = units[index];
    TextReport& report = result.texts[unit.text];
    const auto set = static_cast<std::size_t>(report.set);
    const auto number = static_cast<std::uint32_t>(unit.text);
    if (outcome->error && !textError) textError = outcome->error;
    textWords += outcome->runningWords;
    auto& entries = outcome->counts.entries();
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
      if (value.lastText == number) {  // another part of the same text
        links[value.lastLink].posting.count += entry.value;
      } else {
        value.lastText = number;
        value.lastLink = static_cast<std::uint32_t>(links.size());
        ++value.postings[set];
        links.push_back(PostingLink{static_cast<std::uint32_t>(&item - table.entries().data()),
                                    Posting{number, entry.value}});
      }
    }
    outcome.reset();
    if (unit.lastOfText) {
      report.read = !textError;
      report.error = textError.value_or("");
      report.runningWords = textWords;
      result.runningWords[set] += textWords;
      if (report.read) ++result.textsRead[set];
      textError.reset();
      textWords = 0;
      if (onText) onText(report);
    }
  }
  for (std::thread& worker : workers) worker.join();

  // Templates, the exclusions operation and the minimum frequency.
  const TemplateFilter filter(request.templates, rules.ignoreCase);
  const bool filterExclusions = options.XQuery;
  std::vector<IndexItem> items;
  // Per item: its entry in the table, and the set whose texts it links to (-1 both).
  std::vector<std::uint32_t> sources;
  std::vector<std::int8_t> linkedSets;
  for (auto& entry : table.entries()) {
    MergedValue& value = entry.value;
    const bool matches = filter.empty() || filter.matches(entry.key);
    const bool inInput = value.frequency[0] > 0 && matches;
    const bool inExclusions = value.frequency[1] > 0 && (!filterExclusions || matches);
    std::uint64_t frequency = 0;
    bool keep = false;
    switch (operation) {
      case 0:
        keep = inInput && !inExclusions;
        frequency = value.frequency[0];
        break;
      case 1:
        keep = inInput && inExclusions;
        frequency = value.frequency[0];
        break;
      case 2:
        keep = inInput || inExclusions;
        frequency = (inInput ? value.frequency[0] : 0) + (inExclusions ? value.frequency[1] : 0);
        break;
      default:
        keep = inInput;
        frequency = value.frequency[0];
        break;
    }
    if (!keep || frequency < static_cast<std::uint64_t>(std::max(options.MinWordFreq, 0))) continue;
    // Links go to the texts whose counts make up the frequency.
    std::int8_t linkedSet = -1;
    if (value.frequency[1] > 0 && (operation != 2 || !inExclusions || !inInput))
      linkedSet = (operation == 2 && !inInput) ? 1 : 0;
    items.push_back(IndexItem{entry.key, frequency, {}});
    sources.push_back(static_cast<std::uint32_t>(&entry - table.entries().data()));
    linkedSets.push_back(linkedSet);
  }
  result.matchingItems = items.size();

  // Order: 0 first occurrence (already so), 2 frequency then alphabet, others alphabet.
  std::vector<std::uint32_t> order;
  if (options.Order != 0 && items.size() > 1) {
    std::vector<std::string_view> texts(items.size());
    std::vector<std::uint64_t> frequencies(options.Order == 2 ? items.size() : 0);
    for (std::size_t k = 0; k < items.size(); ++k) texts[k] = items[k].text;
    for (std::size_t k = 0; k < frequencies.size(); ++k) frequencies[k] = items[k].frequency;
    order = orderItems(texts, frequencies);
  } else {
    order.resize(items.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
  }

  // Top mode: the first N, or with -N the last N.
  std::size_t shownFrom = 0, shownTo = order.size();
  if (options.TopMode > 0 && static_cast<std::size_t>(options.TopMode) < order.size()) {
    shownTo = static_cast<std::size_t>(options.TopMode);
  } else if (options.TopMode < 0) {
    const std::size_t last = static_cast<std::size_t>(-static_cast<std::int64_t>(options.TopMode));
    if (last < order.size()) shownFrom = order.size() - last;
  }

  // The postings of the items shown, gathered in one pass over the links
  // (which are in text order) into each item's place in one array.
  constexpr std::int8_t kNotShown = -2;
  std::vector<std::int8_t> entrySet(table.size(), kNotShown);
  std::vector<std::uint32_t> entryNext(table.size());
  std::vector<Posting>& postings = result.storage->postings;
  std::size_t total = 0;
  result.items.reserve(shownTo - shownFrom);
  for (std::size_t k = shownFrom; k < shownTo; ++k) {
    const std::uint32_t item = order[k];
    const std::uint32_t source = sources[item];
    const MergedValue& value = table.entries()[source].value;
    const std::int8_t linkedSet = linkedSets[item];
    entrySet[source] = linkedSet;
    entryNext[source] = static_cast<std::uint32_t>(total);
    total += linkedSet < 0 ? value.postings[0] + value.postings[1] : value.postings[linkedSet];
  }
  postings.resize(total);
  for (std::size_t k = shownFrom; k < shownTo; ++k) {
    const std::uint32_t item = order[k];
    const std::uint32_t source = sources[item];
    const MergedValue& value = table.entries()[source].value;
    const std::int8_t linkedSet = linkedSets[item];
    const std::size_t count =
        linkedSet < 0 ? value.postings[0] + value.postings[1] : value.postings[linkedSet];
    items[item].postings = std::span<const Posting>(postings.data() + entryNext[source], count);
    result.items.push_back(items[item]);
  }
  for (const PostingLink& link : links) {
    const std::int8_t linkedSet = entrySet[link.entry];
    if (linkedSet == kNotShown ||
        (linkedSet >= 0 &&
         static_cast<std::int8_t>(result.texts[link.posting.text].set) != linkedSet))
      continue;
    postings[entryNext[link.entry]++] = link.posting;
  }
  return result;
}

}  // namespace quistrel::engine
