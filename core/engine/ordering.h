// Alphabetical order of items in the Russian and English alphabets, with
// "ё" a letter of its own right after "е".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quistrel::engine {

// The collation, for items with characters beyond plain Russian and
// English letters, digits and blanks.
class Alphabet {
 public:
  // The tailoring that makes "ё" a letter of its own costs more to build
  // than whole runs over English texts; without any "ё" the common Russian
  // collation gives the same order.
  explicit Alphabet(bool withYo = true);
  ~Alphabet();
  Alphabet(const Alphabet&) = delete;
  Alphabet& operator=(const Alphabet&) = delete;

  // A byte string whose plain comparison gives the alphabetical order.
  std::string sortKey(std::string_view utf8) const;

  // The order of two items: negative, 0 (the same text) or positive.
  int compare(std::string_view a, std::string_view b) const;

 private:
  struct Collator;
  std::unique_ptr<Collator> collator_;
};

// For an item made only of Russian and English letters, digits and blanks:
// appends a short key (one byte per letter, then the case of each letter
// when any is upper case) whose plain comparison gives the same order as
// Alphabet::sortKey() among such items, made without a collator. False
// (and nothing appended) for other items.
bool appendPlainKey(std::string_view utf8, std::string& key);

// The indices of `texts` in alphabetical order or, with `frequencies`,
// highest frequency first and equal frequencies alphabetical.
std::vector<std::uint32_t> orderItems(std::span<const std::string_view> texts,
                                      std::span<const std::uint64_t> frequencies);

// The same for `count` items whose texts and frequencies (no frequencies:
// alphabetical) are asked for by number: no array of them beside the
// caller's own.
std::vector<std::uint32_t> orderItems(std::size_t count,
                                      const std::function<std::string_view(std::size_t)>& textOf,
                                      const std::function<std::uint64_t(std::size_t)>* frequencyOf);

}  // namespace quistrel::engine
