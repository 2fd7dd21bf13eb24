// One tabulation run: reads the texts of both sets (in parallel, in parts
// for large texts), merges their counts in text order, applies the
// templates, the exclusions operation, the minimum frequency, the order and
// the top mode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/options.h"

namespace quistrel::engine {

enum class TextSet { Input = 0, Exclusions = 1 };

struct TextReport {
  TextSet set = TextSet::Input;
  std::size_t number = 0;  // 0-based, across both sets: inputs first
  std::string path;
  bool read = false;
  std::string error;  // why the text could not be read
  std::uint64_t runningWords = 0;
};

struct Posting {
  std::uint32_t text;  // TextReport::number
  std::uint64_t count;
};

struct IndexItem {
  std::string_view text;
  std::uint64_t frequency;
  std::span<const Posting> postings;  // every text holding the item, in text order
};

// The longest run of words an item may be: the words of a run are held
// until it is complete, and every item is stored whole.
inline constexpr int kMostWordsInAnItem = 32;

struct RunRequest {
  std::vector<std::string> inputFiles;
  std::vector<std::string> exclusionFiles;
  std::vector<std::string> templates;  // search templates followed by their word forms
  Options options;
  std::size_t blockSize = 1 << 20;
  unsigned threads = 0;  // 0: one per core
  // Texts larger than twice this are counted in parallel in parts of about
  // this size, cut at line ends, as many parts for each worker (words only).
  std::uint64_t partSize = 8u << 20;
};

struct Tabulation {
  Tabulation();
  ~Tabulation();
  Tabulation(Tabulation&&) noexcept;
  Tabulation& operator=(Tabulation&&) noexcept;

  std::vector<TextReport> texts;
  std::vector<IndexItem> items;  // in the final order, top mode applied
  std::uint64_t runningWords[2] = {0, 0};
  std::size_t textsRead[2] = {0, 0};
  std::size_t matchingItems = 0;  // items after the operation and the minimum frequency
  bool exclusionsRead = false;
  std::vector<std::string> notes;  // options that were out of range and how they were taken

  struct Storage;
  std::unique_ptr<Storage> storage;  // owns the item texts and postings
};

// `onText` is called on the calling thread as each text is finished, in
// text order.
Tabulation tabulate(const RunRequest& request,
                    const std::function<void(const TextReport&)>& onText);

}  // namespace quistrel::engine
