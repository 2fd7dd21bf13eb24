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

// Counting by dictionary form: a form seen of an item, its count, and the
// other dictionary forms it could be of (when it is ambiguous). An ambiguous
// form goes to one dictionary form per text: `texts` are those where it was
// counted under this item (`onlyIn`) or under another one (not `onlyIn`);
// empty and not `onlyIn`: under this item wherever the item is.
struct ItemForm {
  std::string form;
  std::uint64_t count;
  std::vector<std::string> others;
  std::vector<std::uint32_t> texts = {};
  bool onlyIn = false;
};

class LemmaSource;

struct IndexItem {
  std::string_view text;
  std::uint64_t frequency;
  std::uint32_t texts;  // how many texts hold the item: its number of postings
};

// Orders a row's postings as readers give them: highest count first, ties
// in text order.
void sortByCount(std::vector<Posting>& postings);

// Reads the postings of the shown items (Tabulation::items) row after row:
// every text that holds the item, with its count there, highest count
// first (ties in text order). Postings are not kept in memory with the
// items: a large run keeps them in files of its working folder, so a read
// may fail. A reader makes one pass from the row it was opened at; several
// readers may be open at once, each used by one thread. Valid while its
// tabulation is.
class PostingReader {
 public:
  struct State;  // where the postings come from, and how far the reader is
  explicit PostingReader(std::unique_ptr<State> state);
  ~PostingReader();
  PostingReader(PostingReader&&) noexcept;
  PostingReader& operator=(PostingReader&&) noexcept;

  // The postings of the next row, valid until the next call. False after
  // the last row, or when they cannot be read (error() then says why).
  bool next(std::span<const Posting>& postings);
  // The row next() gives next.
  std::size_t row() const;
  const std::string& error() const;

 private:
  std::unique_ptr<State> state_;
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
  // The lemmas of words, when the options count by dictionary form.
  const LemmaSource* lemmas = nullptr;
  // Postings are kept in memory up to about this many bytes; beyond, they
  // are written to unnamed files in this (private) folder and read back
  // as the index is made. No folder: all are kept in memory.
  std::size_t postingMemory = 8u << 20;
  std::string scratchFolder;
};

class SharedBatches;
struct Tabulation;

// Readers opened with one share, each used by a thread of its own and all
// going forward through the rows, read each batch of postings from the
// working folder once between them (and order its rows once): one that
// gets ahead of another waits for it. A share outlives its readers.
class PostingShare {
 public:
  explicit PostingShare(const Tabulation& tabulation);
  ~PostingShare();
  PostingShare(const PostingShare&) = delete;
  PostingShare& operator=(const PostingShare&) = delete;

 private:
  friend struct Tabulation;
  std::unique_ptr<SharedBatches> batches_;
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
  // Counting by dictionary form: the forms seen of each item (beside
  // `items`), the most frequent first.
  bool byDictionaryForm = false;
  std::vector<std::vector<ItemForm>> forms;
  // Why the run could not be completed (the postings could not be kept);
  // empty when it was. The items and their postings are then incomplete.
  std::string error;

  // A reader of the items' postings from row `firstRow` of `items` on;
  // with a share, one of those that read the rows together.
  PostingReader postings(std::size_t firstRow = 0, PostingShare* share = nullptr) const;

  struct Storage;
  std::unique_ptr<Storage> storage;  // owns the item texts and postings
};

// `onText` is called on the calling thread as each text is finished, in
// text order.
Tabulation tabulate(const RunRequest& request,
                    const std::function<void(const TextReport&)>& onText);

}  // namespace quistrel::engine
