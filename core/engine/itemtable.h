// A hash table of items keyed by their UTF-8 text. A key is copied into the
// table's arena only when it is first seen; entries keep the order in which
// they were first seen, which is the order of first occurrence.
#pragma once

#include <sys/mman.h>
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quistrel::engine {

// The key of this run's hash, drawn when the program starts: a text crafted
// so that its words collide in the table under one key cannot know the
// key of the run that reads it. Entries keep the order they were met in,
// so no output depends on the key.
std::uint64_t runHashKey();

static_assert(std::endian::native == std::endian::little,
              "a key's bytes are packed into words and read back as bytes");

// The `n` bytes at `p` (n up to 8) as a word, zero beyond them, in
// fixed-size loads that never reach past p + n.
inline std::uint64_t packedKeyBytes(const char* p, std::size_t n) {
  std::uint64_t word = 0;
  if (n >= 8) {
    std::memcpy(&word, p, 8);
  } else if (n >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    word = lo | (std::uint64_t(hi) << (8 * (n - 4)));
  } else if (n > 0) {
    const auto byte = [&](std::size_t i) {
      return std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    };
    word = byte(0) | byte(n / 2) | byte(n - 1);
  }
  return word;
}

// The keys of a hash, drawn from one seed: the seed for keys longer than
// kShortKey bytes, four words for the shorter ones.
struct HashKey {
  std::uint64_t seed;
  std::uint64_t word[4];
};

inline HashKey hashKeyFrom(std::uint64_t seed) {
  HashKey key{seed, {}};
  std::uint64_t state = seed;
  for (std::uint64_t& word : key.word) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    word = z ^ (z >> 31);
  }
  return key;
}

inline const HashKey kRunHashKey = hashKeyFrom(runHashKey());

// Most words: up to three words of bytes, hashed in two products side by
// side (a family of hashes under which two given keys rarely collide,
// whatever they are), without a chain of products for each to wait on.
inline constexpr std::size_t kShortKey = 24;

// A short key as its bytes packed into three words, zero after its end,
// and its length plus one.
inline std::uint64_t hashShortKey(const std::uint64_t (&head)[kShortKey / 8],
                                  std::uint32_t lengthPlusOne,
                                  const HashKey& hashKey = kRunHashKey) {
  using Wide = unsigned __int128;
  const std::uint64_t* k = hashKey.word;
  const Wide sum =
      Wide{head[0] + k[0]} * (head[1] + k[1]) + Wide{head[2] + k[2]} * (lengthPlusOne + k[3]);
  return static_cast<std::uint64_t>(sum >> 64) ^ static_cast<std::uint64_t>(sum);
}

// The bytes of a key of up to kShortKey bytes as hashShortKey() takes them.
inline void packShortKey(std::string_view key, std::uint64_t (&head)[kShortKey / 8]) {
  const char* p = key.data();
  const std::size_t n = key.size();
  head[0] = packedKeyBytes(p, std::min<std::size_t>(n, 8));
  head[1] = n > 8 ? packedKeyBytes(p + 8, std::min<std::size_t>(n - 8, 8)) : 0;
  head[2] = n > 16 ? packedKeyBytes(p + 16, n - 16) : 0;
}

inline std::uint64_t hashItem(std::string_view key, const HashKey& hashKey) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const char* p = key.data();
  std::size_t n = key.size();
  if (n <= kShortKey) {
    std::uint64_t head[kShortKey / 8];
    packShortKey(key, head);
    return hashShortKey(head, static_cast<std::uint32_t>(n + 1), hashKey);
  }
  std::uint64_t h = hashKey.seed ^ (n * kMul);
  while (n >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    h = (h ^ v) * kMul;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  // The tail in one load that ends with the key (the key is longer than 8
  // bytes): a variable-size copy would stall on store forwarding.
  if (n > 0) {
    std::uint64_t v;
    std::memcpy(&v, p + n - 8, 8);
    h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
  }
  // The high bits of the last product, which every bit of the state (and
  // so the key) reaches, go down to the low bits that choose a slot: which
  // words share a slot changes with the key.
  h ^= h >> 32;
  h *= kMul;
  return h ^ (h >> 29);
}

inline std::uint64_t hashItem(std::string_view key) { return hashItem(key, kRunHashKey); }

// Storage for keys: chunks that never move, so neither do keys once placed.
// The first chunks are small and each is twice the last, up to kChunk: a
// small text's keys take little more than their bytes (with 64 KiB from
// the first key on, the counted small texts waiting to be merged took 12 MB).
class KeyArena {
 public:
  std::string_view store(std::string_view key) {
    if (key.size() > kChunk / 4) {
      bytes_ += key.size();
      big_.push_back(std::unique_ptr<char[]>(new char[key.size()]));
      std::memcpy(big_.back().get(), key.data(), key.size());
      return {big_.back().get(), key.size()};
    }
    if (left_ < key.size()) {
      chunkSize_ = std::min(std::max(chunkSize_ * 2, key.size()), kChunk);
      chunks_.push_back(std::unique_ptr<char[]>(new char[chunkSize_]));  // left unzeroed
      next_ = chunks_.back().get();
      left_ = chunkSize_;
      bytes_ += chunkSize_;
    }
    if (!key.empty()) std::memcpy(next_, key.data(), key.size());
    std::string_view stored(next_, key.size());
    next_ += key.size();
    left_ -= key.size();
    return stored;
  }
  std::size_t memory() const { return bytes_; }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> chunks_, big_;
  char* next_ = nullptr;
  std::size_t left_ = 0, bytes_ = 0;
  std::size_t chunkSize_ = 512;  // of the last chunk
};

// Words are short: a few fixed-size loads (overlapping at the end) beat a
// call to memcmp.
inline bool sameKey(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  const auto differ = [](const char* x, const char* y, auto width) {
    decltype(width) u, v;
    std::memcpy(&u, x, sizeof u);
    std::memcpy(&v, y, sizeof v);
    return u != v;
  };
  if (n >= 8) {
    if (n > 64) return std::memcmp(p, q, n) == 0;
    for (std::size_t i = 0; i + 8 <= n; i += 8)
      if (differ(p + i, q + i, std::uint64_t{})) return false;
    return !differ(p + n - 8, q + n - 8, std::uint64_t{});
  }
  if (n >= 4)
    return !differ(p, q, std::uint32_t{}) && !differ(p + n - 4, q + n - 4, std::uint32_t{});
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

// Empties `container` and gives its memory back. Assigning {} does not: it
// takes the initializer-list assignment, which only clears.
template <typename Container>
void releaseMemory(Container& container) {
  Container().swap(container);
}

// An allocator for tables looked up at random, in whole huge pages (2 MiB,
// where the system gives them): a table of a few MB in ordinary pages
// missed the processor's page cache at nearly every look-up (Russian corpus
// x10 on one core: counting 1.09 -> 1.07 s). The room is rounded up to
// whole huge pages.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  HugePageAllocator() = default;
  template <typename U>
  explicit HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
    void* room = std::aligned_alloc(kHugePage, bytes);
    if (!room) throw std::bad_alloc();
    ::madvise(room, bytes, MADV_HUGEPAGE);  // a hint: ordinary pages serve as well
    return static_cast<T*>(room);
  }
  void deallocate(T* room, std::size_t) { std::free(room); }
  bool operator==(const HugePageAllocator&) const { return true; }
};

// A growing array of plain values in one block, grown by realloc: a large
// block (mapped apart from the heap) moves by remapping its pages, so it
// is never copied, never needs its old size beside the new, and its room
// not yet used takes no memory. Grown as a vector is, a table of 5 M items
// briefly needed 670 MB for 450 MB of entries.
template <typename T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  GrowingArray() = default;
  ~GrowingArray() { std::free(data_); }
  GrowingArray(const GrowingArray& other) { *this = other; }
  GrowingArray& operator=(const GrowingArray& other) {
    if (this != &other) {
      size_ = 0;
      reserve(other.size_);
      if (other.size_) std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(T));
      size_ = other.size_;
    }
    return *this;
  }
  GrowingArray(GrowingArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  GrowingArray& operator=(GrowingArray&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }

  void push_back(const T& value) {
    if (size_ == capacity_) reserve(capacity_ ? capacity_ * 2 : 64);
    new (data_ + size_) T(value);
    ++size_;
  }
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    void* moved = std::realloc(static_cast<void*>(data_), capacity * sizeof(T));
    if (!moved) throw std::bad_alloc();
    data_ = static_cast<T*>(moved);
    capacity_ = capacity;
  }

  T& operator[](std::size_t k) { return data_[k]; }
  const T& operator[](std::size_t k) const { return data_[k]; }
  T& back() { return data_[size_ - 1]; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// Keys stored one after another, each with its length before it (as a
// variable-length number), and found again by a 64-bit reference: eight
// bytes an item where a string_view takes sixteen. Keys never move.
class KeyStore {
 public:
  using Ref = std::uint64_t;

  Ref store(std::string_view key) {
    char prefix[10];
    const std::size_t prefixSize = putLength(prefix, key.size());
    const std::size_t size = prefixSize + key.size();
    char* at;
    Ref ref;
    if (size > kChunk / 4) {
      big_.push_back(std::unique_ptr<char[]>(new char[size]));
      at = big_.back().get();
      ref = kBig | (big_.size() - 1);
    } else {
      if (left_ < size) {
        chunks_.push_back(std::unique_ptr<char[]>(new char[kChunk]));  // left unzeroed
        left_ = kChunk;
      }
      ref = (chunks_.size() - 1) * kChunk + (kChunk - left_);
      at = chunks_.back().get() + (kChunk - left_);
      left_ -= size;
    }
    std::memcpy(at, prefix, prefixSize);
    if (!key.empty()) std::memcpy(at + prefixSize, key.data(), key.size());
    return ref;
  }

  std::string_view key(Ref ref) const {
    const char* at = where(ref);
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*at++);
      length |= std::size_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) break;
    }
    return {at, length};
  }
  // Where the key (its length first) is: for a prefetch.
  const char* where(Ref ref) const {
    if (ref & kBig) return big_[ref & ~kBig].get();
    return chunks_[ref / kChunk].get() + ref % kChunk;
  }

 private:
  static std::size_t putLength(char* out, std::size_t length) {
    std::size_t n = 0;
    for (; length >= 0x80; length >>= 7) out[n++] = static_cast<char>(length | 0x80);
    out[n++] = static_cast<char>(length);
    return n;
  }

  static constexpr std::size_t kChunk = 64 * 1024;
  static constexpr Ref kBig = Ref{1} << 63;
  std::vector<std::unique_ptr<char[]>> chunks_, big_;
  std::size_t left_ = 0;
};

// An item table that spends as little memory as it can on each item, for
// the table of a whole run (millions of items): a slot is 8 bytes (the
// entry's number and 32 bits of its hash, filled up to three quarters),
// an entry its key's reference and its value, a key its bytes and length.
// A hit reads the entry's key, which ItemTable avoids for short keys.
// Entries keep the order in which they were first seen.
template <typename Value>
class CompactItemTable {
 public:
  struct Entry {
    KeyStore::Ref key;
    Value value;
  };

  CompactItemTable() { slots_.assign(1024, Slot{}); }

  // The number of the entry of `key`, added with a default value when new;
  // `hash` is hashItem(key), which growing the table computes again. Only
  // until releaseSlots().
  std::uint32_t find(std::string_view key, std::uint64_t hash) {
    assert(hash == hashItem(key));
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    while (const std::uint32_t index = slots_[slot].index) {
      if (slots_[slot].check == check && sameKey(keys_.key(entries_[index - 1].key), key))
        return index - 1;
      slot = (slot + 1) & mask;
    }
    entries_.push_back(Entry{keys_.store(key), Value{}});
    slots_[slot] = Slot{check, static_cast<std::uint32_t>(entries_.size())};
    if (entries_.size() * 4 > slots_.size() * 3) grow();
    return static_cast<std::uint32_t>(entries_.size() - 1);
  }

  // Starts loading the slot of `hash`, for a find() a little later; then,
  // once that is loaded, the entry it holds; then that entry's key.
  void prefetch(std::uint64_t hash) const {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  void prefetchEntry(std::uint64_t hash) const {
    if (const std::uint32_t index = slots_[hash & (slots_.size() - 1)].index)
      __builtin_prefetch(&entries_[index - 1]);
  }
  void prefetchKey(std::uint64_t hash) const {
    if (const std::uint32_t index = slots_[hash & (slots_.size() - 1)].index)
      __builtin_prefetch(keys_.where(entries_[index - 1].key));
  }

  Entry& operator[](std::size_t k) { return entries_[k]; }
  const Entry& operator[](std::size_t k) const { return entries_[k]; }
  std::string_view keyOf(std::size_t k) const { return keys_.key(entries_[k].key); }
  std::size_t size() const { return entries_.size(); }

  // Once no item is looked up any more: the slots go.
  void releaseSlots() { releaseMemory(slots_); }
  // Once the values are read too: the entries go; keys (and keyOf() views
  // taken before) stay.
  void releaseEntries() {
    releaseMemory(slots_);
    entries_ = {};
  }

 private:
  void grow() {
    const std::size_t size = slots_.size() * 2;
    releaseMemory(slots_);  // rebuilt from the entries: the old slots go first
    slots_.assign(size, Slot{});
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::uint64_t hash = hashItem(keys_.key(entries_[i].key));
      std::size_t slot = hash & mask;
      while (slots_[slot].index) slot = (slot + 1) & mask;
      slots_[slot] =
          Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(i + 1)};
    }
  }

  struct Slot {
    std::uint32_t check = 0;  // the high half of the hash
    std::uint32_t index = 0;  // entry number + 1; 0 is empty
  };
  std::vector<Slot, HugePageAllocator<Slot>> slots_;
  GrowingArray<Entry> entries_;
  KeyStore keys_;
};

template <typename Value>
class ItemTable {
 public:
  struct Entry {
    std::string_view key;
    std::uint64_t hash;
    Value value;
  };

  ItemTable() { slots_.assign(1024, Slot{}); }

  // The entry of `key`, added with a default value when new.
  Entry& find(std::string_view key) { return find(key, hashItem(key)); }

  Entry& find(std::string_view key, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    const std::uint64_t code = keyCode(key);
    const std::uint32_t meta = metaOf(hash, key.size());
    while (const std::uint32_t index = slots_[slot].index) {
      // A key of up to 8 bytes is all in its code: such hits never touch the key's bytes.
      const Slot& held = slots_[slot];
      if (held.meta == meta && held.code == code) {
        Entry& entry = entries_[index - 1];
        if (key.size() <= 8 || sameKey(entry.key, key)) return entry;
      }
      slot = (slot + 1) & mask;
    }
    entries_.push_back(Entry{arena_.store(key), hash, Value{}});
    slots_[slot] = Slot{code, meta, static_cast<std::uint32_t>(entries_.size())};
    if (entries_.size() * 2 > slots_.size()) grow();
    return entries_.back();
  }

  // Starts loading the slot of `hash`, for a find() a little later.
  void prefetch(std::uint64_t hash) const {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  // Once that slot is loaded: starts loading the entry it holds, then (once
  // that is loaded too) the entry's key, which find() reads after them.
  void prefetchEntry(std::uint64_t hash) const {
    if (const std::uint32_t index = slots_[hash & (slots_.size() - 1)].index)
      __builtin_prefetch(&entries_[index - 1]);
  }
  void prefetchKey(std::uint64_t hash) const {
    if (const std::uint32_t index = slots_[hash & (slots_.size() - 1)].index)
      __builtin_prefetch(entries_[index - 1].key.data());
  }

  GrowingArray<Entry>& entries() { return entries_; }
  const GrowingArray<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  // About the memory the table takes.
  std::size_t memory() const {
    return slots_.capacity() * sizeof(Slot) + entries_.size() * sizeof(Entry) + arena_.memory();
  }

 private:
  // The bytes of a key of up to 8 bytes, packed without loss (its length
  // is in the meta word); for a longer key its first 8 bytes.
  static std::uint64_t keyCode(std::string_view key) {
    return packedKeyBytes(key.data(), key.size() < 8 ? key.size() : 8);
  }
  static std::uint32_t metaOf(std::uint64_t hash, std::size_t length) {
    return static_cast<std::uint32_t>(hash >> 40) << 8 |
           static_cast<std::uint32_t>(length < 255 ? length : 255);
  }

  void grow() {
    const std::size_t size = slots_.size() * 2;
    releaseMemory(slots_);  // rebuilt from the entries: the old slots go first
    slots_.assign(size, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& entry = entries_[i];
      std::size_t slot = entry.hash & mask;
      while (slots_[slot].index) slot = (slot + 1) & mask;
      slots_[slot] = Slot{keyCode(entry.key), metaOf(entry.hash, entry.key.size()),
                          static_cast<std::uint32_t>(i + 1)};
    }
  }

  struct Slot {
    std::uint64_t code = 0;
    std::uint32_t meta = 0;
    std::uint32_t index = 0;  // entry number + 1; 0 is empty
  };
  std::vector<Slot> slots_;
  GrowingArray<Entry> entries_;
  KeyArena arena_;
};

}  // namespace quistrel::engine
