// Where the postings of a run wait while the texts are counted, and how they
// come back row by row. Postings arrive in text order, each naming an entry
// of the run's item table; they are kept in a buffer of a fixed size, which
// is written out to a scratch file in the working folder whenever it is
// full. Once the order of the rows is known, the postings are arranged into
// batches of rows small enough for the buffer's memory (read back in text
// order and dealt to the batch of their row), and a reader loads one batch
// at a time. A run whose postings fit the buffer never touches a file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/engine/tabulation.h"
#include "core/io/files.h"

namespace quistrel::engine {

inline constexpr std::uint32_t kNoRow = UINT32_MAX;
inline constexpr std::uint32_t kNoText = UINT32_MAX;

// The postings of a run of rows, each row's in text order.
struct PostingBatch {
  std::size_t firstRow = 0;
  std::vector<Posting> postings;
  std::vector<std::size_t> starts;  // of each row in `postings`, then their end
  std::string bytes;                // the batch as it was read back (kept for the next)

  std::size_t rows() const { return starts.empty() ? 0 : starts.size() - 1; }
  std::span<const Posting> of(std::size_t row) const {
    const std::size_t k = row - firstRow;
    return {postings.data() + starts[k], starts[k + 1] - starts[k]};
  }
};

// Which postings the index shows, and where.
struct PostingPlan {
  std::vector<std::uint32_t> rowOf;     // of each entry: its row, or kNoRow
  std::vector<std::int8_t> linkedSet;   // of each entry: -1 every text, else only that set's
  std::vector<std::uint8_t> setOfText;  // of each text: 0 input, 1 exclusions
  std::vector<std::uint32_t> rowTexts;  // of each row: how many texts hold it
};

class PostingStore {
 public:
  // Spills to `folder` (none: kept in memory, however many) once the
  // buffer holds `memory` bytes.
  PostingStore(std::string folder, std::size_t memory);

  // A new posting; returns where it waits, for addTo(). Postings come in
  // text order. A full buffer is written out first; when it cannot be, the
  // posting is dropped, and so is every later one (failed() then says so).
  std::uint32_t add(std::uint32_t entry, std::uint32_t text, std::uint64_t count) {
    if (buffer_.size() >= capacity_ && !folder_.empty() && !spill(text)) return 0;
    buffer_.push_back(Record{entry, text, count});
    return static_cast<std::uint32_t>(first_ + buffer_.size() - 1);
  }
  // Adds to the posting add() placed at `link` when it is still in memory;
  // false when it was written out (the caller then adds a new one: both are
  // summed when read back).
  bool addTo(std::uint32_t link, std::uint32_t entry, std::uint32_t text, std::uint64_t count) {
    const std::uint32_t at = link - first_;  // wraps as `first_` does
    if (at >= buffer_.size() || buffer_[at].entry != entry || buffer_[at].text != text)
      return false;
    buffer_[at].count += count;
    return true;
  }
  bool failed() const { return !error_.empty(); }
  // After the last text: once postings were written out, the rest follow
  // and the buffer's memory goes before the rows are ordered. False when
  // they cannot be written.
  bool finishCounting();

  // After the last text: arranges the postings in rows by `plan` (whose
  // rows it reuses). False when they cannot be written or read (error()
  // says why).
  bool arrange(PostingPlan plan);
  std::size_t rows() const { return rows_; }
  // The batches of rows when the postings were written out, in order of
  // their rows: how many, the first row of one, the one that holds `row`.
  std::size_t batches() const { return batches_.size(); }
  std::size_t firstRowOf(std::size_t batch) const;
  std::size_t batchWith(std::size_t row) const;
  // The batch that holds `row`, loaded into `batch` unless already there,
  // each row's postings by count.
  bool load(std::size_t row, PostingBatch& batch, std::string& error) const;
  // The batch of every row when nothing was written out, else null.
  const PostingBatch* inMemory() const { return spilled_ ? nullptr : &whole_; }

  const std::string& error() const { return error_; }

 private:
  struct Record {
    std::uint32_t entry;
    std::uint32_t text;
    std::uint64_t count;
  };
  // One batch of rows in the arranged files: its pieces, in order.
  struct Span {
    std::uint64_t offset;
    std::uint32_t size;
    std::uint32_t file;  // in arranged_
  };
  struct Batch {
    std::size_t firstRow = 0;
    std::vector<Span> pieces;
  };
  // Where a stretch may begin in met_ (where a spill, or a piece of one,
  // begins), and the text of the posting before.
  struct StretchStart {
    std::uint64_t offset;
    std::uint32_t text;
  };
  // A stretch of met_ arranged by one thread into a file of its own.
  struct Stretch {
    std::uint64_t begin, end;
    std::uint32_t text;  // that of the posting before `begin`
    io::ScratchFile file;
    std::vector<std::vector<Span>> pieces;  // of each batch
    std::string error;
  };

  // Writes out the buffer, but for the postings of `keptText` when they
  // take at most half of it.
  bool spill(std::uint32_t keptText = kNoText);
  bool fail(const io::FileError& error);
  bool damaged();
  void arrangeInMemory(const PostingPlan& plan);
  bool arrangeSpilled(PostingPlan& plan);
  std::vector<Stretch> stretches() const;
  template <typename Destination>
  void arrangeStretch(const PostingPlan& plan, const Destination& destination,
                      std::size_t pieceSize, Stretch& stretch) const;

  std::string folder_;
  std::size_t capacity_;  // records
  std::vector<Record> buffer_;
  // The place (counted over all postings added, wrapping) of the buffer's
  // first posting: postings kept when the rest is written out move to the
  // front, and their links stay good.
  std::uint32_t first_ = 0;
  bool spilled_ = false;
  bool mayRepeat_ = false;     // an item's posting in a text may have been written out in two
  std::uint32_t metText_ = 0;  // the text of the last posting written out
  io::ScratchFile met_;        // postings in the order met
  std::vector<StretchStart> stretchStarts_;
  std::vector<io::ScratchFile> arranged_;  // postings by batch of rows, a file a stretch
  std::size_t rows_ = 0;
  std::vector<Batch> batches_;
  PostingBatch whole_;
  std::string error_;
};

// The batches of a store that readers going through the rows together
// have loaded (see PostingShare): each is loaded by the first reader that
// needs it and kept until every reader has moved past it, but a reader
// does not load more than kAhead batches beyond another one.
class SharedBatches {
 public:
  explicit SharedBatches(const PostingStore& store) : store_(store) {}
  ~SharedBatches();

  // A new reader: its number.
  std::size_t join();
  void leave(std::size_t reader);
  // The batch that holds `row`, for `reader`; null when it cannot be
  // loaded (`error` then says why).
  std::shared_ptr<const PostingBatch> batchWith(std::size_t row, std::size_t reader,
                                                std::string& error);

 private:
  static constexpr std::size_t kAhead = 2;
  static constexpr std::size_t kNone = SIZE_MAX;
  struct Slot {
    std::size_t batch;
    std::shared_ptr<PostingBatch> loaded;  // null while it is being loaded
  };

  bool waitsForAnother(std::size_t reader, std::size_t batch) const;
  std::vector<Slot>::iterator slotOf(std::size_t batch);
  std::shared_ptr<PostingBatch> load(std::size_t batch, std::unique_lock<std::mutex>& lock,
                                     std::string& error);
  void dropPassed();
  std::shared_ptr<PostingBatch> spareBatch();

  const PostingStore& store_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::size_t> at_;  // of each reader: the batch it reads, or kNone
  std::vector<Slot> slots_;
  // Batches no reader holds, for the next load: their memory is kept.
  std::mutex spareMutex_;
  std::vector<std::unique_ptr<PostingBatch>> spare_;
};

}  // namespace quistrel::engine
