// Alphabetical order of items in the Russian and English alphabets, with
// "ё" a letter of its own right after "е".
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quistrel::engine {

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

 private:
  struct Collator;
  std::unique_ptr<Collator> collator_;
};

}  // namespace quistrel::engine
