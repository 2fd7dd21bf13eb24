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

struct MergedValue {
  std::uint64_t frequency[2] = {0, 0};
  std::vector<Posting> postings;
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
      result.texts.push_back(TextReport{TextSet::Exclusions, result.texts.size(), path, false, {}, 0});

  // Plan the units. Only runs of single words can be cut at any blank.
  std::vector<Unit> units;
  for (std::size_t t = 0; t < result.texts.size(); ++t) {
    const std::string& path = result.texts[t].path;
    const std::uint64_t size =
        rules.wordType == 1 && request.partSize > 0 ? fileSize(path) : 0;
    if (size > request.partSize * 2) {
      std::string head;
      std::uint64_t headSize = 0;
      if (!readHead(path, head, headSize)) {
        const TextFormat format = detectFormat(path, head, configured);
        if (!format.html) {
          const std::uint64_t parts = (size + request.partSize - 1) / request.partSize;
          for (std::uint64_t k = 0; k < parts; ++k) {
            const std::uint64_t end = k + 1 == parts ? UINT64_MAX : (k + 1) * request.partSize;
            units.push_back(Unit{t, k + 1 == parts, format, TextRange{k * request.partSize, end}});
          }
          continue;
        }
      }
    }
    units.push_back(Unit{t, true, std::nullopt, TextRange{}});
  }

  // Workers count units; this thread merges them in unit order, so the
  // order of first occurrence is that of the texts.
  unsigned threads = request.threads ? request.threads : std::thread::hardware_concurrency();
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(units.size(), 1))));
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
      if (!outcome->error) outcome->error = readText(path, format, unit.range, request.blockSize, tokenizer);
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
      // The merged table is far larger than a cache: ask for slots ahead.
      if (k + 8 < entries.size()) table.prefetch(entries[k + 8].hash);
      const auto& entry = entries[k];
      MergedValue& value = table.find(entry.key, entry.hash).value;
      value.frequency[set] += entry.value;
      if (!value.postings.empty() && value.postings.back().text == number)
        value.postings.back().count += entry.value;
      else
        value.postings.push_back(Posting{number, entry.value});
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
  for (auto& entry : table.entries()) {
    MergedValue& value = entry.value;
    const bool matches = filter.empty() || filter.matches(entry.key);
    const bool inInput = value.frequency[0] > 0 && matches;
    const bool inExclusions = value.frequency[1] > 0 && (!filterExclusions || matches);
    std::uint64_t frequency = 0;
    bool keep = false;
    switch (operation) {
      case 0: keep = inInput && !inExclusions; frequency = value.frequency[0]; break;
      case 1: keep = inInput && inExclusions; frequency = value.frequency[0]; break;
      case 2:
        keep = inInput || inExclusions;
        frequency = (inInput ? value.frequency[0] : 0) + (inExclusions ? value.frequency[1] : 0);
        break;
      default: keep = inInput; frequency = value.frequency[0]; break;
    }
    if (!keep || frequency < static_cast<std::uint64_t>(std::max(options.MinWordFreq, 0))) continue;
    // Links go to the texts whose counts make up the frequency.
    if (value.frequency[1] > 0 && (operation != 2 || !inExclusions || !inInput)) {
      const std::size_t keepSet = (operation == 2 && !inInput) ? 1 : 0;
      std::erase_if(value.postings, [&](const Posting& posting) {
        return static_cast<std::size_t>(result.texts[posting.text].set) != keepSet;
      });
    }
    items.push_back(IndexItem{entry.key, frequency, &value.postings});
  }
  result.matchingItems = items.size();

  // Order: 0 first occurrence (already so), 2 frequency then alphabet, others alphabet.
  if (options.Order != 0 && items.size() > 1) {
    std::vector<std::string_view> texts(items.size());
    std::vector<std::uint64_t> frequencies(options.Order == 2 ? items.size() : 0);
    for (std::size_t k = 0; k < items.size(); ++k) texts[k] = items[k].text;
    for (std::size_t k = 0; k < frequencies.size(); ++k) frequencies[k] = items[k].frequency;
    const std::vector<std::uint32_t> order = orderItems(texts, frequencies);
    std::vector<IndexItem> sorted;
    sorted.reserve(items.size());
    for (std::uint32_t k : order) sorted.push_back(items[k]);
    items = std::move(sorted);
  }

  // Top mode: the first N, or with -N the last N.
  if (options.TopMode > 0 && static_cast<std::size_t>(options.TopMode) < items.size()) {
    items.resize(static_cast<std::size_t>(options.TopMode));
  } else if (options.TopMode < 0) {
    const std::size_t last = static_cast<std::size_t>(-static_cast<std::int64_t>(options.TopMode));
    if (last < items.size()) items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(last));
  }
  result.items = std::move(items);
  return result;
}

}  // namespace quistrel::engine
