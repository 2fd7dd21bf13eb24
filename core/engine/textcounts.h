// Counting the items of one text before they meet the run's table. The
// run's table is far larger than a cache, and most words of a text repeat
// within it: a text is counted in a small table of its own, which stays in
// the worker's cache, and the run's table is asked once for each distinct
// item of the text instead of once for each occurrence.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/itemtable.h"

namespace quistrel::engine {

// The items of a text with their counts, in the order first seen. The
// fields are named as those of an ItemTable's entries, so a merge takes
// either.
class CountedItems {
 public:
  struct Item {
    std::string_view key;
    std::uint64_t hash;  // hashItem(key)
    std::uint64_t value;
  };

  // `hash` is hashItem(key).
  void add(std::string_view key, std::uint64_t hash, std::uint64_t count) {
    items_.push_back(Item{keys_.store(key), hash, count});
  }
  // Room for `more` items, grown by at least half each time a text of
  // many items adds to it table after table.
  void reserve(std::size_t more) {
    if (items_.size() + more > items_.capacity())
      items_.reserve(std::max(items_.size() + more, items_.capacity() * 3 / 2));
  }
  const std::vector<Item>& entries() const { return items_; }
  std::size_t memory() const { return items_.capacity() * sizeof(Item) + keys_.memory(); }

 private:
  std::vector<Item> items_;
  KeyArena keys_;
};

// A table of a text's items, reused text after text by one worker. It
// holds at most `mostItems` distinct items: when it is full, what it holds
// goes to the list and it starts afresh, so a text of many distinct words
// lists some of them more than once (the merge sums them), each time after
// its first occurrence.
class TextCounts {
 public:
  static constexpr std::size_t kMostItems = 1 << 15;  // 65,536 slots of 32 bytes: 2 MiB

  explicit TextCounts(std::size_t mostItems = kMostItems);

  // Sizes the empty table for a text of `bytes`: a table that grows word
  // by word moves every item at each doubling, one too large for the text
  // spreads its words beyond the cache.
  void expect(std::uint64_t bytes);
  void add(std::string_view key);
  // add() for a key with kInline bytes that may be read from its start,
  // whatever its length (a word in a buffer that goes on after it).
  void addWithRoom(std::string_view key);
  // Everything counted since the last call, in the order first seen; the
  // table is then empty, ready for the next text.
  CountedItems take();

  // A key of up to kInline bytes lies in the slot, zero after its end; a
  // longer one keeps its first 16 bytes there and the rest in longKeys_,
  // whose offset takes the last 8.
  static constexpr std::size_t kInline = kShortKey;

 private:
  struct Slot {
    std::uint64_t head[kInline / 8];
    std::uint32_t length;  // of the key, plus 1; 0: the slot is empty
    std::uint32_t count;
  };

  // A key on its way to the table: its slot is asked for when it comes and
  // looked at a few keys later, by when it is in the cache (a table of 2
  // MiB is not: most of the time went waiting for its slots).
  struct Waiting {
    std::uint64_t head[kInline / 8];
    std::uint64_t hash;  // hashItem(key)
    std::uint32_t length;
  };
  static constexpr std::size_t kWaiting = 8;

  std::string_view keyOf(const Slot& slot) const;
  std::uint64_t hashOf(const Slot& slot) const;
  void addShort(const std::uint64_t (&head)[kInline / 8], std::size_t size);
  [[gnu::noinline]] void addLong(std::string_view key);
  void place(const Waiting& key, std::string_view longKey = {});
  void placeWaiting();
  void flush();
  void grow();

  Waiting waiting_[kWaiting];
  std::size_t arrived_ = 0;  // keys waiting, over all, of which the last kWaiting wait
  std::vector<Slot, HugePageAllocator<Slot>>
      slots_;  // the table takes the first used_ of them; the rest are empty
  std::size_t used_;
  std::size_t lastSlots_ = 0;         // the table the last text ended with
  std::uint64_t lastBytes_ = 0;       // of the text last expected
  std::vector<Slot> moved_;           // the slots held while the table grows
  std::vector<std::uint32_t> order_;  // the used slots, in the order first seen
  std::string longKeys_;
  std::size_t mostItems_;
  CountedItems pending_;  // what earlier flushes of this text listed
};

}  // namespace quistrel::engine
