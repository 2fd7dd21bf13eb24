#include "core/engine/textcounts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace quistrel::engine {

namespace {

constexpr std::size_t kFirstSlots = 4096;

// Of each length of key up to 24 bytes: the masks that keep its bytes of
// each of the three words that hold it.
struct KeyMasks {
  std::uint64_t of[25][3];
  KeyMasks() {
    for (int n = 0; n <= 24; ++n)
      for (int word = 0; word < 3; ++word) {
        const int bytes = std::clamp(n - 8 * word, 0, 8);
        of[n][word] = bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
      }
  }
};

const KeyMasks kKeyMasks;

}  // namespace

TextCounts::TextCounts(std::size_t mostItems)
    : slots_(kFirstSlots, Slot{}),
      used_(kFirstSlots),
      mostItems_(std::bit_ceil(std::max<std::size_t>(mostItems, 1))) {}

std::string_view TextCounts::keyOf(const Slot& slot) const {
  const std::size_t length = slot.length - 1;
  if (length <= kInline) return {reinterpret_cast<const char*>(slot.head), length};
  return {longKeys_.data() + slot.head[2], length};
}

// As hashItem(keyOf(slot)) finds it; a short key from its packed words.
std::uint64_t TextCounts::hashOf(const Slot& slot) const {
  return slot.length - 1 <= kInline ? hashShortKey(slot.head, slot.length) : hashItem(keyOf(slot));
}

// A text of twice the bytes of another holds about 1.4 times its
// distinct items (Russian corpus: 4,500 in 211 KB; the King James Bible,
// in parts of 7 MB: 13,000): the table the last text grew to, scaled so;
// for the first text, one slot for 16 bytes (the table is kept at most
// half full).
void TextCounts::expect(std::uint64_t bytes) {
  if (!order_.empty()) return;
  bytes = std::max<std::uint64_t>(bytes, 1);
  const double wanted =
      lastBytes_ == 0 ? static_cast<double>(bytes) / 16
                      : static_cast<double>(lastSlots_) *
                            std::sqrt(static_cast<double>(bytes) / static_cast<double>(lastBytes_));
  lastBytes_ = bytes;
  used_ = std::bit_ceil(
      std::clamp<std::size_t>(static_cast<std::size_t>(wanted), kFirstSlots, mostItems_ * 2));
  if (slots_.size() < used_) {
    releaseMemory(slots_);
    slots_.assign(used_, Slot{});
  }
}

void TextCounts::addShort(const std::uint64_t (&head)[kInline / 8], std::size_t size) {
  const auto length = static_cast<std::uint32_t>(size + 1);
  const std::uint64_t hash = hashShortKey(head, length);
  __builtin_prefetch(&slots_[hash & (used_ - 1)]);
  Waiting& next = waiting_[arrived_ % kWaiting];
  if (arrived_ >= kWaiting) place(next);  // the one that came kWaiting keys ago
  // Field by field: a key built whole and copied in wider moves waited for
  // the stores that had just made it.
  next.head[0] = head[0];
  next.head[1] = head[1];
  next.head[2] = head[2];
  next.hash = hash;
  next.length = length;
  ++arrived_;
}

void TextCounts::add(std::string_view key) {
  if (key.size() > kInline) return addLong(key);
  std::uint64_t head[kInline / 8];
  packShortKey(key, head);
  addShort(head, key.size());
}

// Words come in every length: masks from a table, where a branch on the
// length went wrong at nearly every word (Russian corpus, one core: 21 ->
// 12 ns a word).
void TextCounts::addWithRoom(std::string_view key) {
  const char* p = key.data();
  const std::size_t n = key.size();
  if (n > kInline) return addLong(key);
  std::uint64_t words[kInline / 8];
  std::memcpy(words, p, sizeof words);
  const std::uint64_t* mask = kKeyMasks.of[n];
  addShort({words[0] & mask[0], words[1] & mask[1], words[2] & mask[2]}, n);
}

// Rare: placed at once, with the rest of its bytes.
void TextCounts::addLong(std::string_view key) {
  const char* p = key.data();
  placeWaiting();
  place(Waiting{{packedKeyBytes(p, 8), packedKeyBytes(p + 8, 8), packedKeyBytes(p + 16, 8)},
                hashItem(key),
                static_cast<std::uint32_t>(key.size() + 1)},
        key);
}

void TextCounts::placeWaiting() {
  for (std::size_t k = arrived_ - std::min(arrived_, kWaiting); k < arrived_; ++k)
    place(waiting_[k % kWaiting]);
  arrived_ = 0;
}

// `longKey` is the whole key when it is longer than a slot holds: its
// first 16 bytes go in the slot, the rest in longKeys_.
void TextCounts::place(const Waiting& key, std::string_view longKey) {
  const bool inSlot = longKey.empty();
  const std::size_t mask = used_ - 1;
  std::size_t at = key.hash & mask;
  for (;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.length == 0) break;
    if (slot.length == key.length && slot.head[0] == key.head[0] && slot.head[1] == key.head[1] &&
        (inSlot
             ? slot.head[2] == key.head[2]
             : std::memcmp(longKeys_.data() + slot.head[2], longKey.data(), longKey.size()) == 0)) {
      if (++slot.count == UINT32_MAX) flush();
      return;
    }
  }
  if (order_.size() == mostItems_) {
    flush();
    at = key.hash & (used_ - 1);
  }
  slots_[at] =
      Slot{{key.head[0], key.head[1], inSlot ? key.head[2] : longKeys_.size()}, key.length, 1};
  if (!inSlot) longKeys_.append(longKey);
  order_.push_back(static_cast<std::uint32_t>(at));
  if (order_.size() * 2 > used_) grow();
}

// The table in use doubles up to twice the items it may hold, in room that
// is kept for the next texts (it grows only over the first large ones);
// each text starts again with a small table at the start of that room. A
// table sized for the largest text so far (2 MiB) had each word of a small
// text wait for its slot to come from beyond the cache.
void TextCounts::grow() {
  moved_.clear();
  for (const std::uint32_t at : order_) {
    moved_.push_back(slots_[at]);
    slots_[at] = Slot{};
  }
  used_ *= 2;
  if (slots_.size() < used_) {
    releaseMemory(slots_);  // every slot is empty: the old room goes first
    slots_.assign(used_, Slot{});
  }
  const std::size_t mask = used_ - 1;
  for (std::size_t k = 0; k < moved_.size(); ++k) {
    const Slot& slot = moved_[k];
    std::size_t to = hashOf(slot) & mask;
    while (slots_[to].length != 0) to = (to + 1) & mask;
    slots_[to] = slot;
    order_[k] = static_cast<std::uint32_t>(to);
  }
}

void TextCounts::flush() {
  pending_.reserve(order_.size());
  // The slots lie anywhere in the table: each is asked for a few items ahead.
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (k + kAhead < order_.size()) __builtin_prefetch(&slots_[order_[k + kAhead]]);
    Slot& slot = slots_[order_[k]];
    pending_.add(keyOf(slot), hashOf(slot), slot.count);
    slot = Slot{};
  }
  order_.clear();
  longKeys_.clear();
}

CountedItems TextCounts::take() {
  placeWaiting();
  flush();
  lastSlots_ = used_;
  used_ = std::min(slots_.size(), kFirstSlots);
  return std::exchange(pending_, CountedItems());
}

}  // namespace quistrel::engine
