#include "core/engine/textcounts.h"

#include <bit>
#include <cstring>
#include <utility>

namespace quistrel::engine {

namespace {

constexpr std::size_t kFirstSlots = 4096;

}  // namespace

TextCounts::TextCounts(std::size_t mostItems)
    : slots_(kFirstSlots, Slot{}), mostItems_(std::bit_ceil(std::max<std::size_t>(mostItems, 1))) {}

std::string_view TextCounts::keyOf(const Slot& slot) const {
  const std::size_t length = slot.length - 1;
  if (length <= kInline) return {reinterpret_cast<const char*>(slot.head), length};
  return {longKeys_.data() + slot.head[2], length};
}

void TextCounts::add(std::string_view key) {
  const char* p = key.data();
  const std::size_t n = key.size();
  const bool fitsInSlot = n <= kInline;
  const std::uint64_t head0 = packedKeyBytes(p, std::min<std::size_t>(n, 8));
  const std::uint64_t head1 = n > 8 ? packedKeyBytes(p + 8, std::min<std::size_t>(n - 8, 8)) : 0;
  const std::uint64_t head2 = fitsInSlot && n > 16 ? packedKeyBytes(p + 16, n - 16) : 0;
  // An item is a word or a run of words, which the tokenizer keeps far
  // below 4 GB.
  const auto length = static_cast<std::uint32_t>(n + 1);
  const std::uint64_t hash = hashItem(key);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.length == 0) break;
    if (slot.length == length && slot.head[0] == head0 && slot.head[1] == head1 &&
        (fitsInSlot ? slot.head[2] == head2
                    : std::memcmp(longKeys_.data() + slot.head[2], p, n) == 0)) {
      if (++slot.count == UINT32_MAX) flush();
      return;
    }
  }
  if (order_.size() == mostItems_) {
    flush();
    at = hash & mask;
  }
  Slot& slot = slots_[at];
  slot = Slot{{head0, head1, head2}, length, 1};
  if (!fitsInSlot) {
    slot.head[2] = longKeys_.size();
    longKeys_.append(key);
  }
  order_.push_back(static_cast<std::uint32_t>(at));
  if (order_.size() * 2 > slots_.size()) grow();
}

// The table doubles up to twice the items it may hold; it is kept for the
// next text, so it grows only over the first large texts.
void TextCounts::grow() {
  std::vector<Slot> old(slots_.size() * 2, Slot{});
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t& at : order_) {
    const Slot& slot = old[at];
    std::size_t to = hashItem(keyOf(slot)) & mask;
    while (slots_[to].length != 0) to = (to + 1) & mask;
    slots_[to] = slot;
    at = static_cast<std::uint32_t>(to);
  }
}

void TextCounts::flush() {
  pending_.reserve(order_.size());
  // The slots lie anywhere in the table: each is asked for a few items ahead.
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (k + kAhead < order_.size()) __builtin_prefetch(&slots_[order_[k + kAhead]]);
    Slot& slot = slots_[order_[k]];
    pending_.add(keyOf(slot), slot.count);
    slot = Slot{};
  }
  order_.clear();
  longKeys_.clear();
}

CountedItems TextCounts::take() {
  flush();
  return std::exchange(pending_, CountedItems());
}

}  // namespace quistrel::engine
