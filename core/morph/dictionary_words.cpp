#include "core/morph/dictionary_words.h"

#include <algorithm>
#include <array>
#include <functional>

#include "core/text/strings.h"

namespace quistrel::morph {

namespace {

// The two bits of a word in a filter of `bits` bits.
std::array<std::size_t, 2> filterBits(std::string_view word, std::size_t bits) {
  const std::size_t hash = std::hash<std::string_view>{}(word);
  return {hash % bits, (hash >> 32 ^ hash * 0x9E3779B97F4A7C15ull) % bits};
}

bool isMorphFieldStart(std::string_view rest) {
  // Hunspell's morphological fields look like "po:noun" or "st:house".
  return rest.size() >= 3 && rest[2] == ':' && rest[0] > ' ' && rest[1] > ' ';
}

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
  index_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::string unescaped;
  bool firstLine = true;
  std::size_t lineNumber = 0;
  for (const std::string_view line : TextLines(text)) {
    ++lineNumber;
    if (firstLine) {
      firstLine = false;
      if (isCountLine(line)) continue;
    }
    DictionaryEntry entry = splitDictionaryLine(line, unescaped);
    if (entry.word.empty()) continue;
    if (entry.word.data() == unescaped.data()) entry.word = unescaped_.emplace_back(unescaped);
    index_.emplace(entry.word, Flagged{entry.flags, lineNumber});
    entries_.push_back(entry);
  }
  filter_.assign(index_.size() / 4 + 1, 0);  // 16 bits a word
  for (const auto& [word, flagged] : index_) {
    for (const std::size_t bit : filterBits(word, filter_.size() * 64))
      filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool DictionaryWords::mayHold(std::string_view word) const {
  for (const std::size_t bit : filterBits(word, filter_.size() * 64))
    if (!(filter_[bit / 64] >> (bit % 64) & 1)) return false;
  return true;
}

std::vector<DictionaryEntry> DictionaryWords::entriesOf(std::string_view word) const {
  if (!mayHold(word)) return {};
  const auto [first, last] = index_.equal_range(word);
  std::vector<std::pair<std::size_t, DictionaryEntry>> found;
  for (auto it = first; it != last; ++it)
    found.push_back({it->second.lineNumber, {it->first, it->second.flags}});
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DictionaryEntry> entries;
  for (const auto& [line, entry] : found) entries.push_back(entry);
  return entries;
}

}  // namespace quistrel::morph
