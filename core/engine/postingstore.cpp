#include "core/engine/postingstore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include "core/engine/itemtable.h"

namespace quistrel::engine {

namespace {

char* putNumber(char* at, std::uint64_t value) {
  while (value >= 0x80) {
    *at++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<char>(value);
  return at;
}

template <typename Value>
char* putFixed(char* at, Value value) {
  std::memcpy(at, &value, sizeof value);
  return at + sizeof value;
}

constexpr std::size_t kPieceSize = 1 << 20;
constexpr std::size_t kBatchPostings = 1 << 16;  // 1 MiB as postings

// Postings are written as records of a key of fixed width and the count as
// a variable-length number; where the text changes, the key's largest
// value as a mark and the text's four bytes. Through a pointer into room
// kept ahead: appended byte by byte, writing them out took as long as
// merging the counts.
template <typename Key>
class PostingWriter {
 public:
  static constexpr Key kTextMark = std::numeric_limits<Key>::max();
  // A record never takes more: a text change, a key and a count.
  static constexpr std::size_t kLongest = sizeof(Key) + 4 + sizeof(Key) + 10;

  explicit PostingWriter(std::uint32_t text = kNoText) : text_(text) {}

  void put(std::uint32_t key, std::uint32_t text, std::uint64_t count) {
    if (room_.size() - used_ < kLongest)
      room_.resize(std::max<std::size_t>(room_.size() * 2, 4 * kLongest));
    char* at = room_.data() + used_;
    if (text != text_) {
      at = putFixed(at, kTextMark);
      at = putFixed(at, text);
      text_ = text;
    }
    at = putFixed(at, static_cast<Key>(key));
    at = putNumber(at, count);
    used_ = static_cast<std::size_t>(at - room_.data());
  }
  std::string_view bytes() const { return {room_.data(), used_}; }
  void clear() { used_ = 0; }
  // The next piece starts from a text mark of its own.
  void startPiece() {
    used_ = 0;
    text_ = kNoText;
  }
  std::uint32_t text() const { return text_; }

 private:
  std::string room_;  // the records take its first used_ bytes
  std::size_t used_ = 0;
  std::uint32_t text_;
};

// Postings written out as they are met: an entry's four bytes. ~5 bytes a
// posting instead of 16; entries as variable-length numbers took a byte
// less, but reading them back cost more than writing the arranged postings.
using RecordWriter = PostingWriter<std::uint32_t>;
constexpr std::uint32_t kTextChange = RecordWriter::kTextMark;

// Reads what a RecordWriter wrote, from the start of a record on.
class RecordReader {
 public:
  // `text`: that of the record before `begin`.
  RecordReader(const char* begin, const char* end, std::uint32_t text = 0)
      : at_(begin), end_(end), text_(text) {}

  // The next record; false at the end, or (and broken() then says so) at
  // bytes that are not a whole record.
  bool next(std::uint32_t& entry, std::uint32_t& text, std::uint64_t& count) {
    if (at_ == end_) return false;
    if (end_ - at_ < 4) return fail();
    entry = fixed();
    if (entry == kTextChange) {
      if (end_ - at_ < 8) return fail();
      text_ = fixed();
      entry = fixed();
      if (entry == kTextChange) return fail();
    }
    text = text_;
    return number(count) || fail();
  }
  const char* at() const { return at_; }
  void moveTo(const char* begin, const char* end) {
    at_ = begin;
    end_ = end;
  }
  bool broken() const { return broken_; }

 private:
  std::uint32_t fixed() {
    std::uint32_t value;
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  bool number(std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ == end_) return false;
      const auto byte = static_cast<unsigned char>(*at_++);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) return true;
    }
    return false;
  }
  bool fail() {
    broken_ = true;
    return false;
  }

  const char* at_;
  const char* end_;
  std::uint32_t text_;
  bool broken_ = false;
};

// Postings in text order, as a row's come, by count: a stable sort on the
// count alone keeps ties in text order. A few by insertion (most rows hold
// one or two); more a byte of the count at a time, the lowest first, as
// many as the largest count takes (a row in all 900 texts of the Russian
// corpus x10: two passes instead of a sort's 9,000 comparisons).
void sortInTextOrderByCount(std::span<Posting> postings, std::vector<Posting>& scratch) {
  if (postings.size() < 64) {
    for (std::size_t k = 1; k < postings.size(); ++k) {
      const Posting moving = postings[k];
      std::size_t at = k;
      for (; at > 0 && postings[at - 1].count < moving.count; --at) postings[at] = postings[at - 1];
      postings[at] = moving;
    }
    return;
  }
  std::uint64_t largest = 0;
  for (const Posting& posting : postings) largest = std::max(largest, posting.count);
  scratch.resize(postings.size());
  Posting* from = postings.data();
  Posting* to = scratch.data();
  for (int shift = 0; shift < 64 && (largest >> shift) != 0; shift += 8) {
    // Digits reversed, so that the highest counts come first.
    const auto digit = [shift](const Posting& p) { return 255 - ((p.count >> shift) & 0xFF); };
    std::size_t starts[257] = {};
    for (const Posting* p = from; p != from + postings.size(); ++p) ++starts[digit(*p) + 1];
    for (std::size_t d = 0; d < 256; ++d) starts[d + 1] += starts[d];
    for (const Posting* p = from; p != from + postings.size(); ++p) to[starts[digit(*p)]++] = *p;
    std::swap(from, to);
  }
  if (from != postings.data()) std::copy(from, from + postings.size(), postings.data());
}

// A batch is filled in three steps: the postings of each row are counted
// (in starts[row + 1]), placed in their rows in the order they come (text
// order), and the rows are finished.
void startRows(PostingBatch& batch, std::size_t rows) {
  // Grown in place, a vector would briefly need its old size beside the new.
  if (batch.starts.capacity() < rows + 1) releaseMemory(batch.starts);
  batch.starts.assign(rows + 1, 0);
}

// Room for the postings counted; each row's start moves on as its postings
// are placed, to the next row's start.
void makeRoom(PostingBatch& batch, std::size_t rows) {
  std::vector<std::size_t>& starts = batch.starts;
  for (std::size_t k = 0; k < rows; ++k) starts[k + 1] += starts[k];
  if (batch.postings.capacity() < starts[rows]) releaseMemory(batch.postings);
  batch.postings.resize(starts[rows]);
}

// The starts move back by one; postings of one row and text are summed
// (`mayRepeat`: a posting written out in the middle of a text comes back in
// two), and each row's are put in order by count.
void finishRows(PostingBatch& batch, std::size_t rows, bool mayRepeat) {
  std::vector<std::size_t>& starts = batch.starts;
  for (std::size_t k = rows; k > 0; --k) starts[k] = starts[k - 1];
  starts[0] = 0;
  if (mayRepeat) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < rows; ++k) {
      const std::size_t begin = starts[k], end = starts[k + 1];
      starts[k] = kept;
      for (std::size_t p = begin; p < end; ++p) {
        if (kept > starts[k] && batch.postings[kept - 1].text == batch.postings[p].text)
          batch.postings[kept - 1].count += batch.postings[p].count;
        else
          batch.postings[kept++] = batch.postings[p];
      }
    }
    starts[rows] = kept;
    batch.postings.resize(kept);
  }
  std::vector<Posting> scratch;
  for (std::size_t k = 0; k < rows; ++k)
    sortInTextOrderByCount(std::span(batch.postings).subspan(starts[k], starts[k + 1] - starts[k]),
                           scratch);
}

// Fills `batch` with the postings `forEach` gives (twice: first to count
// them, then to place them) for its rows.
template <typename ForEach>
void fillBatch(PostingBatch& batch, std::size_t rows, bool mayRepeat, ForEach&& forEach) {
  startRows(batch, rows);
  forEach([&](std::uint32_t row, std::uint32_t, std::uint64_t) { ++batch.starts[row + 1]; });
  makeRoom(batch, rows);
  forEach([&](std::uint32_t row, std::uint32_t text, std::uint64_t count) {
    batch.postings[batch.starts[row]++] = Posting{text, count};
  });
  finishRows(batch, rows, mayRepeat);
}

// Arranged postings: a batch's row as two bytes. Rows of fixed width are
// read without a branch that depends on their size: variable-length rows
// made reading them back cost more than arranging them.
using ArrangedWriter = PostingWriter<std::uint16_t>;
constexpr std::uint16_t kTextMark = ArrangedWriter::kTextMark;

// Reads the records of one piece an ArrangedWriter wrote, for a batch of
// `rows` rows, giving each to `take`; false when they are not such records.
template <typename Take>
bool readArranged(std::string_view piece, std::uint32_t rows, Take&& take) {
  const char* at = piece.data();
  const char* const end = at + piece.size();
  std::uint32_t text = kNoText;
  while (end - at >= 2) {
    std::uint16_t local;
    std::memcpy(&local, at, sizeof local);
    at += 2;
    if (local == kTextMark) {
      if (end - at < 4) return false;
      std::memcpy(&text, at, sizeof text);
      at += 4;
      continue;
    }
    std::uint64_t count = 0;
    for (int shift = 0;; shift += 7) {
      if (at == end || shift >= 64) return false;
      const auto byte = static_cast<unsigned char>(*at++);
      count |= std::uint64_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) break;
    }
    if (local >= rows || text == kNoText) return false;
    take(local, text, count);
  }
  return at == end;
}

// The batch of `row`, given the first row of each (the first is 0): a
// search without branches, which a row of a random batch would mispredict.
std::size_t batchOf(const std::vector<std::uint32_t>& firstRows, std::uint32_t row) {
  const std::uint32_t* base = firstRows.data();
  for (std::size_t n = firstRows.size(); n > 1;) {
    const std::size_t half = n / 2;
    base = base[half] <= row ? base + half : base;
    n -= half;
  }
  return static_cast<std::size_t>(base - firstRows.data());
}

// Whether the plan shows `entry`'s posting in `text`, and in which row. No
// linked sets: every row links every text.
std::uint32_t rowFor(const PostingPlan& plan, std::uint32_t entry, std::uint32_t text) {
  const std::uint32_t row = plan.rowOf[entry];
  if (row == kNoRow || plan.linkedSet.empty()) return row;
  const std::int8_t linkedSet = plan.linkedSet[entry];
  return linkedSet < 0 || plan.setOfText[text] == linkedSet ? row : kNoRow;
}

}  // namespace

PostingStore::PostingStore(std::string folder, std::size_t memory)
    : folder_(std::move(folder)), capacity_(std::max<std::size_t>(memory / sizeof(Record), 16)) {
  // Grown by doubling, the buffer would briefly need half as much again.
  if (!folder_.empty()) buffer_.reserve(capacity_);
}

bool PostingStore::fail(const io::FileError& error) {
  error_ = error.message;
  return false;
}

bool PostingStore::damaged() {
  error_ = "the postings written out in " + folder_ + " came back damaged";
  return false;
}

// The postings of the text being counted are kept when they take at most
// half the buffer: the next part of that text then adds to them instead of
// writing a second posting for the same item and text. Otherwise a text of
// many parts (a large one) wrote an item's posting again after every spill,
// and its rows came back many times over.
bool PostingStore::spill(std::uint32_t keptText) {
  if (failed()) return false;
  if (!met_.isOpen())
    if (const io::FileError error = met_.open(folder_)) return fail(error);
  spilled_ = true;
  std::size_t kept = 0;  // the text's postings, all at the end: texts come in order
  while (kept < buffer_.size() && buffer_[buffer_.size() - 1 - kept].text == keptText) ++kept;
  if (kept > capacity_ / 2) kept = 0;
  const std::size_t written = buffer_.size() - kept;
  // The text goes on after the postings written out: an item's posting
  // there may come back in two.
  if (written > 0 && buffer_[written - 1].text == keptText) mayRepeat_ = true;
  stretchStarts_.push_back(StretchStart{met_.size(), metText_});
  RecordWriter writer(metText_);
  for (std::size_t k = 0; k < written; ++k) {
    const Record& record = buffer_[k];
    writer.put(record.entry, record.text, record.count);
    if (writer.bytes().size() >= kPieceSize) {
      if (const io::FileError error = met_.append(writer.bytes())) return fail(error);
      writer.clear();
      if (k + 1 < written) stretchStarts_.push_back(StretchStart{met_.size(), writer.text()});
    }
  }
  if (const io::FileError error = met_.append(writer.bytes())) return fail(error);
  metText_ = writer.text();
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(written));
  first_ += static_cast<std::uint32_t>(written);
  return true;
}

bool PostingStore::finishCounting() {
  if (!spilled_ || failed()) return !failed();
  if (!buffer_.empty() && !spill()) return false;
  releaseMemory(buffer_);
  return true;
}

bool PostingStore::arrange(PostingPlan plan) {
  rows_ = plan.rowTexts.size();
  if (failed()) return false;
  // Without exclusion texts an item links every text that holds it.
  if (std::ranges::all_of(plan.setOfText, [](std::uint8_t set) { return set == 0; }))
    releaseMemory(plan.linkedSet);
  if (spilled_) return arrangeSpilled(plan);
  arrangeInMemory(plan);
  return true;
}

void PostingStore::arrangeInMemory(const PostingPlan& plan) {
  fillBatch(whole_, rows_, mayRepeat_, [&](auto&& take) {
    for (const Record& record : buffer_)
      if (const std::uint32_t row = rowFor(plan, record.entry, record.text); row != kNoRow)
        take(row, record.text, record.count);
  });
  releaseMemory(buffer_);
}

// The postings written out are cut, where a spill or a piece of one
// begins, into as many stretches as there are cores (at most four), about
// as long, arranged side by side.
std::vector<PostingStore::Stretch> PostingStore::stretches() const {
  const std::size_t most = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<Stretch> stretches;
  for (const StretchStart& start : stretchStarts_) {
    const std::uint64_t due = met_.size() * stretches.size() / most;
    if (stretches.empty() ||
        (stretches.size() < most && start.offset >= due && start.offset > stretches.back().begin)) {
      if (!stretches.empty()) stretches.back().end = start.offset;
      stretches.push_back(Stretch{start.offset, met_.size(), start.text, {}, {}, {}});
    }
  }
  return stretches;
}

namespace {

// Where a row's postings go: its batch and its row there. A row is found
// in one of two ways.
struct Destination {
  std::size_t batch;
  std::uint32_t local;
};

// The plan's rows rewritten as the batch (high bits) and the row in it
// (low bits): one look-up a posting instead of a search of the batches.
struct PackedRows {
  unsigned localBits;
  Destination operator()(std::uint32_t code) const {
    return {code >> localBits, code & ((std::uint32_t{1} << localBits) - 1)};
  }
};

// The plan's rows as they are, when there are too many batches to pack.
struct SearchedRows {
  const std::vector<std::uint32_t>& firstRows;
  Destination operator()(std::uint32_t row) const {
    const std::size_t b = batchOf(firstRows, row);
    return {b, row - firstRows[b]};
  }
};

}  // namespace

// The rows go in batches of about the buffer's size. Each stretch of the
// postings written out is read back in the order met (text order) and
// dealt to the writer of its row's batch, which puts each batch's pieces
// into the stretch's file; a batch's pieces are then those of the first
// stretch, then of the next, still in text order.
bool PostingStore::arrangeSpilled(PostingPlan& plan) {
  if (!buffer_.empty() && !spill()) return false;
  releaseMemory(buffer_);
  std::vector<std::uint32_t> firstRows;
  if (rows_ > 0) firstRows.push_back(0);
  // A batch holds at most the buffer's postings, and half as many rows; at
  // most about a cache's worth, so that dealing them to their rows as a
  // batch is loaded stays in the cache (Russian corpus x10, batches of 8
  // MB -> 1 MB: 0.21 -> 0.13 s CPU to arrange and load).
  const std::size_t most = std::min(capacity_, kBatchPostings);
  std::size_t held = 0, widest = rows_ > 0 ? 1 : 0;
  for (std::size_t row = 0; row < rows_; ++row) {
    if (held > 0 && (held + plan.rowTexts[row] > most || row - firstRows.back() >= most / 2)) {
      widest = std::max<std::size_t>(widest, row - firstRows.back());
      firstRows.push_back(static_cast<std::uint32_t>(row));
      held = 0;
    }
    held += plan.rowTexts[row];
  }
  if (!firstRows.empty()) widest = std::max<std::size_t>(widest, rows_ - firstRows.back());
  batches_.resize(firstRows.size());
  for (std::size_t b = 0; b < batches_.size(); ++b) batches_[b].firstRow = firstRows[b];
  std::vector<Stretch> stretches = this->stretches();
  for (Stretch& stretch : stretches)
    if (const io::FileError error = stretch.file.open(folder_)) return fail(error);
  // Each batch's writer holds a piece until it is this large: a quarter of
  // the buffer's memory for all of them.
  const std::size_t pieceSize = std::clamp<std::size_t>(
      capacity_ * sizeof(Record) / 4 / std::max<std::size_t>(batches_.size() * stretches.size(), 1),
      4096, kPieceSize);
  const auto localBits = static_cast<unsigned>(std::bit_width(widest > 0 ? widest - 1 : 0));
  const bool packed = firstRows.empty() || ((std::uint64_t{firstRows.size() - 1} << localBits) |
                                            ((std::uint64_t{1} << localBits) - 1)) < kNoRow;
  if (packed)
    for (std::uint32_t& row : plan.rowOf)
      if (row != kNoRow) {
        const std::size_t b = batchOf(firstRows, row);
        row = static_cast<std::uint32_t>(b << localBits) | (row - firstRows[b]);
      }
  const auto arrangeAll = [&](const auto& destination) {
    std::vector<std::jthread> helpers;
    for (std::size_t k = 1; k < stretches.size(); ++k)
      helpers.emplace_back([&, k] { arrangeStretch(plan, destination, pieceSize, stretches[k]); });
    if (!stretches.empty()) arrangeStretch(plan, destination, pieceSize, stretches[0]);
  };
  if (packed)
    arrangeAll(PackedRows{localBits});
  else
    arrangeAll(SearchedRows{firstRows});
  for (Stretch& stretch : stretches) {
    if (!stretch.error.empty()) {
      error_ = stretch.error;
      return false;
    }
    const auto file = static_cast<std::uint32_t>(arranged_.size());
    for (std::size_t b = 0; b < batches_.size(); ++b)
      for (Span span : stretch.pieces[b]) {
        span.file = file;
        batches_[b].pieces.push_back(span);
      }
    arranged_.push_back(std::move(stretch.file));
  }
  met_ = {};
  return true;
}

// Arranges one stretch; a failure is left in its `error`.
template <typename Destination>
void PostingStore::arrangeStretch(const PostingPlan& plan, const Destination& destination,
                                  std::size_t pieceSize, Stretch& stretch) const {
  stretch.pieces.resize(batches_.size());
  std::vector<ArrangedWriter> writers(batches_.size());
  const auto failed = [&](const io::FileError& error) {
    stretch.error = error.message;
    return false;
  };
  const auto putPiece = [&](std::size_t b) {
    const std::string_view bytes = writers[b].bytes();
    stretch.pieces[b].push_back(
        Span{stretch.file.size(), static_cast<std::uint32_t>(bytes.size()), 0});
    const io::FileError error = stretch.file.append(bytes);
    writers[b].startPiece();
    return error ? failed(error) : true;
  };
  const auto damaged = [&] {
    stretch.error = "the postings written out in " + folder_ + " came back damaged";
  };
  std::string piece(kPieceSize, '\0');
  RecordReader reader(piece.data(), piece.data(), stretch.text);
  std::size_t waiting = 0;  // bytes of a record cut at the end of the last piece
  for (std::uint64_t offset = stretch.begin; offset < stretch.end;) {
    const std::size_t size = static_cast<std::size_t>(
        std::min<std::uint64_t>(kPieceSize - waiting, stretch.end - offset));
    if (const io::FileError error = met_.read(offset, piece.data() + waiting, size))
      return void(failed(error));
    offset += size;
    const bool last = offset == stretch.end;
    const char* end = piece.data() + waiting + size;
    // Records are taken while a whole one is sure to be there.
    const char* limit =
        last ? end : end - std::min<std::size_t>(RecordWriter::kLongest, waiting + size);
    reader.moveTo(piece.data(), end);
    std::uint32_t entry = 0, text = 0;
    std::uint64_t count = 0;
    while (reader.at() < limit && reader.next(entry, text, count)) {
      if (entry >= plan.rowOf.size() || text >= plan.setOfText.size()) return damaged();
      const std::uint32_t row = rowFor(plan, entry, text);
      if (row == kNoRow) continue;
      const auto [b, local] = destination(row);
      writers[b].put(local, text, count);
      if (writers[b].bytes().size() >= pieceSize && !putPiece(b)) return;
    }
    if (reader.broken() || (last && reader.at() != end)) return damaged();
    waiting = static_cast<std::size_t>(end - reader.at());
    std::memmove(piece.data(), reader.at(), waiting);
  }
  for (std::size_t b = 0; b < batches_.size(); ++b)
    if (!writers[b].bytes().empty() && !putPiece(b)) return;
}

// A batch's pieces are read whole and their postings placed in their rows.
bool PostingStore::load(std::size_t row, PostingBatch& batch, std::string& error) const {
  if (!spilled_) return false;
  if (row >= batch.firstRow && row < batch.firstRow + batch.rows()) return true;
  const auto found = std::upper_bound(batches_.begin(), batches_.end(), row,
                                      [](std::size_t r, const Batch& b) { return r < b.firstRow; });
  if (found == batches_.begin()) return false;
  const Batch& source = *(found - 1);
  const std::size_t last = found == batches_.end() ? rows_ : found->firstRow;
  const auto rows = static_cast<std::uint32_t>(last - source.firstRow);
  std::size_t size = 0;
  for (const Span& span : source.pieces) size += span.size;
  std::string& bytes = batch.bytes;
  bytes.resize(size);
  std::size_t at = 0;
  for (const Span& span : source.pieces) {
    if (const io::FileError failure =
            arranged_[span.file].read(span.offset, bytes.data() + at, span.size)) {
      error = failure.message;
      return false;
    }
    at += span.size;
  }
  // Read twice, to count the rows' postings and to place them: the records
  // take a fifth of the postings' room, which stays in the cache.
  const auto forEach = [&](auto&& take) {
    bool whole = true;
    std::size_t from = 0;
    for (const Span& span : source.pieces) {
      whole = whole && readArranged(std::string_view(bytes).substr(from, span.size), rows, take);
      from += span.size;
    }
    return whole;
  };
  startRows(batch, rows);
  if (!forEach(
          [&](std::uint32_t local, std::uint32_t, std::uint64_t) { ++batch.starts[local + 1]; })) {
    batch = {};
    error = "the postings written out in " + folder_ + " came back damaged";
    return false;
  }
  batch.firstRow = source.firstRow;
  makeRoom(batch, rows);
  forEach([&](std::uint32_t local, std::uint32_t text, std::uint64_t count) {
    batch.postings[batch.starts[local]++] = Posting{text, count};
  });
  finishRows(batch, rows, mayRepeat_);
  return true;
}

void sortByCount(std::vector<Posting>& postings) {
  const auto byText = [](const Posting& a, const Posting& b) { return a.text < b.text; };
  if (!std::is_sorted(postings.begin(), postings.end(), byText)) {
    std::sort(postings.begin(), postings.end(), [](const Posting& a, const Posting& b) {
      return a.count != b.count ? a.count > b.count : a.text < b.text;
    });
    return;
  }
  std::vector<Posting> scratch;
  sortInTextOrderByCount(postings, scratch);
}

std::size_t PostingStore::firstRowOf(std::size_t batch) const { return batches_[batch].firstRow; }

std::size_t PostingStore::batchWith(std::size_t row) const {
  const auto found = std::upper_bound(batches_.begin(), batches_.end(), row,
                                      [](std::size_t r, const Batch& b) { return r < b.firstRow; });
  return static_cast<std::size_t>(found - batches_.begin()) - 1;  // the first begins at row 0
}

SharedBatches::~SharedBatches() { slots_.clear(); }

std::size_t SharedBatches::join() {
  std::lock_guard lock(mutex_);
  at_.push_back(kNone);
  return at_.size() - 1;
}

void SharedBatches::leave(std::size_t reader) {
  {
    std::lock_guard lock(mutex_);
    at_[reader] = kNone;
  }
  changed_.notify_all();
}

// Whether `reader` is to wait before it loads `batch`: another is kAhead
// batches behind, and would otherwise load them again.
bool SharedBatches::waitsForAnother(std::size_t reader, std::size_t batch) const {
  for (std::size_t other = 0; other < at_.size(); ++other)
    if (other != reader && at_[other] != kNone && at_[other] + kAhead <= batch) return true;
  return false;
}

// Batches every reader has moved past go, and the oldest once there are
// more than the readers can use.
void SharedBatches::dropPassed() {
  std::size_t lowest = kNone;
  for (const std::size_t at : at_) lowest = std::min(lowest, at);
  std::erase_if(slots_, [&](const Slot& slot) {
    return slot.loaded && lowest != kNone && slot.batch < lowest;
  });
  while (slots_.size() > kAhead + 1) {
    auto oldest = slots_.end();
    for (auto slot = slots_.begin(); slot != slots_.end(); ++slot)
      if (slot->loaded && (oldest == slots_.end() || slot->batch < oldest->batch)) oldest = slot;
    if (oldest == slots_.end()) break;
    slots_.erase(oldest);
  }
}

// A batch to load into: a spare one, whose vectors keep their memory, else
// a new one; either goes back to the spares when no one holds it.
std::shared_ptr<PostingBatch> SharedBatches::spareBatch() {
  std::unique_ptr<PostingBatch> batch;
  {
    std::lock_guard lock(spareMutex_);
    if (!spare_.empty()) {
      batch = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!batch) batch = std::make_unique<PostingBatch>();
  return std::shared_ptr<PostingBatch>(batch.release(), [this](PostingBatch* unused) {
    std::unique_ptr<PostingBatch> owned(unused);
    std::lock_guard lock(spareMutex_);
    if (spare_.size() < kAhead + 2) spare_.push_back(std::move(owned));
  });
}

// A batch no one has taken up, loaded by this reader: the lock is let go
// meanwhile.
std::shared_ptr<PostingBatch> SharedBatches::load(std::size_t batch,
                                                  std::unique_lock<std::mutex>& lock,
                                                  std::string& error) {
  slots_.push_back(Slot{batch, nullptr});
  lock.unlock();
  std::shared_ptr<PostingBatch> loaded = spareBatch();
  const bool done = store_.load(store_.firstRowOf(batch), *loaded, error);
  lock.lock();
  const auto slot = slotOf(batch);
  if (done)
    slot->loaded = loaded;
  else
    slots_.erase(slot);
  changed_.notify_all();
  return done ? loaded : nullptr;
}

std::vector<SharedBatches::Slot>::iterator SharedBatches::slotOf(std::size_t batch) {
  return std::find_if(slots_.begin(), slots_.end(),
                      [&](const Slot& slot) { return slot.batch == batch; });
}

std::shared_ptr<const PostingBatch> SharedBatches::batchWith(std::size_t row, std::size_t reader,
                                                             std::string& error) {
  const std::size_t batch = store_.batchWith(row);
  std::unique_lock lock(mutex_);
  at_[reader] = batch;
  changed_.notify_all();  // a reader waiting for this one may go on
  dropPassed();
  for (;;) {
    const auto slot = slotOf(batch);
    if (slot != slots_.end() && slot->loaded) return slot->loaded;
    if (slot == slots_.end() && !waitsForAnother(reader, batch)) return load(batch, lock, error);
    // While another reader loads this batch, the next one, unless taken up:
    // waiting idle left a core unused (ru x10: 48 ms of 85).
    if (slot != slots_.end() && batch + 1 < store_.batches() && slotOf(batch + 1) == slots_.end()) {
      std::string failure;  // met again by the reader that needs the batch
      load(batch + 1, lock, failure);
      continue;
    }
    changed_.wait(lock);  // for another reader's load, or for another to catch up
  }
}

}  // namespace quistrel::engine
