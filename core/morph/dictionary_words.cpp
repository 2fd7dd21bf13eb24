/*
 * Loads a .dic file's text, splits each line into views of its word and flag field, and indexes
 * the entries by the FormHash of the word. The constructor keeps the text behind a unique_ptr and
 * unescaped words in a deque, so the views in entries_ stay valid, then fills an open-addressing
 * table with linear probing and a small bit filter. entriesOf() asks forEachHashed() for hash
 * matches, drops hash collisions by comparing the words, and returns the entries in file order.
 */
#include "core/morph/dictionary_words.h"

#include <algorithm>
#include <bit>

#include "core/text/strings.h"

namespace quistrel::morph {

namespace {

bool isMorphFieldStart(std::string_view rest) {
  // Hunspell's morphological fields look like "po:noun" or "st:house".
  return rest.size() >= 3 && rest[2] == ':' && rest[0] > ' ' && rest[1] > ' ';
}

// After trailing blanks and control characters are cut, the line must be all digits: "146269\r" is
// a count line, while "abc" is kept as an entry.
bool isCountLine(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
  return !line.empty() && line.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

DictionaryEntry splitDictionaryLine(std::string_view line, std::string& unescaped) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  // The entry ends at a tab, or at a blank that starts a morphological field.
  std::size_t end = line.find('\t');
  if (end == std::string_view::npos) end = line.size();
  // Only blanks before the tab are tried: "house po:noun" ends at 5, leaving "house".
  for (std::size_t blank = line.find(' '); blank < end; blank = line.find(' ', blank + 1)) {
    if (isMorphFieldStart(line.substr(blank + 1))) {
      end = blank;
      break;
    }
  }
  line = line.substr(0, end);

  // The first slash not escaped and not leading separates the flags.
  std::size_t slash = std::string_view::npos;
  bool escaped = false;
  // Starting at 1 keeps a leading slash in the word; in "km\/h/AB" the escaped slash sets escaped
  // and the next one splits, giving word "km/h" after unescaping and flags "AB".
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '/' && line[i - 1] != '\\') {
      slash = i;
      break;
    }
    if (line[i] == '/') escaped = true;
  }
  DictionaryEntry entry{line.substr(0, slash), slash == std::string_view::npos
                                                   ? std::string_view()
                                                   : line.substr(slash + 1)};
  if (escaped) {
    unescaped.clear();
    for (std::size_t i = 0; i < entry.word.size(); ++i) {
      if (entry.word[i] == '\\' && i + 1 < entry.word.size() && entry.word[i + 1] == '/') continue;
      unescaped.push_back(entry.word[i]);
    }
    entry.word = unescaped;
  }
  return entry;
}

DictionaryWords::DictionaryWords(std::string dicText)
    : text_(std::make_unique<const std::string>(std::move(dicText))) {
  const std::string_view text = *text_;
  entries_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::string unescaped;
  bool firstLine = true;
  for (const std::string_view line : TextLines(text)) {
    if (firstLine) {
      firstLine = false;
      if (isCountLine(line)) continue;
    }
    DictionaryEntry entry = splitDictionaryLine(line, unescaped);
    if (entry.word.empty()) continue;
    // The reused buffer is overwritten by the next escaped line, so the word is copied into the
    // deque, whose elements keep their address as it grows.
    if (entry.word.data() == unescaped.data()) entry.word = unescaped_.emplace_back(unescaped);
    entries_.push_back(entry);
  }
  // The size is the power of two at least 1.5n + 16, so probing always reaches an empty slot: 1000
  // entries give 1516, rounded up to 2048.
  slots_.resize(std::bit_ceil(entries_.size() + entries_.size() / 2 + 16));
  const std::size_t mask = slots_.size() - 1;
  filter_.assign(entries_.size() / 4 + 1, 0);  // 16 bits a word
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    const std::uint64_t hash = FormHash::of(entries_[k].word);
    filter_[hash % filter_.size()] |= filterBits(hash);
    std::size_t slot = hash & mask;
    while (slots_[slot].entry != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = Link{hash, static_cast<std::uint32_t>(k)};
  }
}

std::vector<DictionaryEntry> DictionaryWords::entriesOf(std::string_view word) const {
  std::vector<std::uint32_t> found;
  forEachHashed(FormHash::of(word), [&](std::uint32_t k) {
    if (entries_[k].word == word) found.push_back(k);
  });
  std::sort(found.begin(), found.end());  // homonyms in file order
  std::vector<DictionaryEntry> entries;
  entries.reserve(found.size());
  for (const std::uint32_t k : found) entries.push_back(entries_[k]);
  return entries;
}

}  // namespace quistrel::morph
