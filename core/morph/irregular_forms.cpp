/*
 * Loads plain word lists into look-up maps. forEachLine splits each line into blank-separated
 * words and passes both the line and its words. IrregularForms::addList links the first word, a
 * form, to each following word, a lemma, in both directions and per class; it also sets two bits
 * per form in a filter that lets lemmasOf reject most words without a map look-up. removeList
 * takes such links out again and recomputes the lemma's class bits from what remains.
 * WordClasses::addIndex records for each index lemma every class it has, and those classes whose
 * senses were seen in tagged texts.
 */
#include "core/morph/irregular_forms.h"

#include <algorithm>
#include <charconv>

#include "core/text/strings.h"

namespace quistrel::morph {

namespace {

// Calls `each` with every line's blank-separated words.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
  // One vector is reused for all lines; the views in it point into `text`, so `each` must not keep
  // them.
  std::vector<std::string_view> words;
  for (const std::string_view line : TextLines(text)) {
    words.clear();
    std::size_t at = 0;
    while (at < line.size()) {
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
      const std::size_t start = at;
      while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
      if (at > start) words.push_back(line.substr(start, at - start));
    }
    // The whole line is passed along as well, so callers can test for '_' or a leading blank; an
    // empty line gives an empty words list.
    each(line, words);
  }
}

void addOnce(std::vector<std::string>& list, std::string_view word) {
  if (std::find(list.begin(), list.end(), word) == list.end()) list.emplace_back(word);
}

// An empty list that the accessors can return by reference when nothing is found.
const std::vector<std::string> kNone;

std::uint8_t bitOf(WordClass wordClass) {
  // Each class takes the bit at its enum value; kNoClass uses the top bit, which stays clear of
  // them.
  return static_cast<std::uint8_t>(1u << static_cast<int>(wordClass));
}

constexpr std::uint8_t kNoClass = 0x80;

}  // namespace

void IrregularForms::addList(std::string_view text, std::optional<WordClass> wordClass) {
  forEachLine(text, [&](std::string_view line, const std::vector<std::string_view>& words) {
    if (words.size() < 2 || words[0].starts_with('#') || line.find('_') != std::string_view::npos)
      return;
    for (std::size_t i = 1; i < words.size(); ++i) {
      // A word listed as its own lemma adds nothing, so "go go" leaves every map unchanged.
      if (words[i] == words[0]) continue;
      addOnce(lemmas_[std::string(words[0])], words[i]);
      // Two bits of the form's hash are set; see filterBits for how they are chosen.
      for (const std::size_t bit : filterBits(words[0]))
        formFilter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
      addOnce(forms_[std::string(words[i])], words[0]);
      if (wordClass)
        addOnce(formsByClass_[static_cast<int>(*wordClass)][std::string(words[i])], words[0]);
      // A list of no class marks the lemma with kNoClass, which hasFormsOfNoClass reads.
      lemmaClasses_[std::string(words[i])] |= wordClass ? bitOf(*wordClass) : kNoClass;
    }
  });
}

void IrregularForms::removeList(std::string_view text) {
  const auto remove = [](std::vector<std::string>& list, std::string_view word) {
    list.erase(std::remove(list.begin(), list.end(), word), list.end());
  };
  forEachLine(text, [&](std::string_view, const std::vector<std::string_view>& words) {
    if (words.size() < 2 || words[0].starts_with('#')) return;
    const auto lemmas = lemmas_.find(words[0]);
    // A form that was never added has nothing to remove.
    if (lemmas == lemmas_.end()) return;
    for (std::size_t i = 1; i < words.size(); ++i) {
      remove(lemmas->second, words[i]);
      const auto forms = forms_.find(words[i]);
      if (forms == forms_.end()) continue;
      remove(forms->second, words[0]);
      std::uint8_t classes = 0;
      for (std::size_t c = 0; c < formsByClass_.size(); ++c) {
        const auto ofClass = formsByClass_[c].find(words[i]);
        if (ofClass == formsByClass_[c].end()) continue;
        remove(ofClass->second, words[0]);
        if (!ofClass->second.empty()) classes |= bitOf(static_cast<WordClass>(c));
      }
      // A lemma keeps the classes it still has forms of (the filter bits of
      // the form may stay: they only spare look-ups).
      if (const auto found = lemmaClasses_.find(words[i]); found != lemmaClasses_.end()) {
        // forms_ does not record which list a form came from, so kNoClass is kept while it was set
        // and the lemma still has any form left.
        const bool noClass = (found->second & kNoClass) && !forms->second.empty();
        found->second = classes | (noClass ? kNoClass : 0);
      }
    }
  });
}

std::array<std::size_t, 2> IrregularForms::filterBits(std::string_view form) {
  // Both bits are 16-bit slices of the hash, the low and the top sixteen, so each is below 65536,
  // the 1024 × 64 bits of formFilter_. For a hash whose low bits give 65, the bit is bit 1 of word
  // 1.
  const std::size_t hash = WordHash{}(form);
  return {hash & 0xffff, hash >> 48};
}

const std::vector<std::string>& IrregularForms::lemmasOf(std::string_view form) const {
  // One unset bit proves the form was never added; when both are set the map still decides, since
  // other forms can share the bits.
  for (const std::size_t bit : filterBits(form))
    if (!(formFilter_[bit / 64] >> (bit % 64) & 1)) return kNone;
  const auto found = lemmas_.find(form);
  return found == lemmas_.end() ? kNone : found->second;
}

const std::vector<std::string>& IrregularForms::formsOfClass(std::string_view lemma,
                                                             WordClass wordClass) const {
  const auto& forms = formsByClass_[static_cast<int>(wordClass)];
  const auto found = forms.find(lemma);
  return found == forms.end() ? kNone : found->second;
}

bool IrregularForms::hasFormsOfClass(std::string_view lemma, WordClass wordClass) const {
  const auto found = lemmaClasses_.find(lemma);
  return found != lemmaClasses_.end() && (found->second & bitOf(wordClass));
}

bool IrregularForms::hasFormsOfNoClass(std::string_view lemma) const {
  const auto found = lemmaClasses_.find(lemma);
  return found != lemmaClasses_.end() && (found->second & kNoClass);
}

const std::vector<std::string>& IrregularForms::formsOf(std::string_view lemma) const {
  const auto found = forms_.find(lemma);
  return found == forms_.end() ? kNone : found->second;
}

void WordClasses::addIndex(std::string_view text, WordClass wordClass) {
  forEachLine(text, [&](std::string_view line, const std::vector<std::string_view>& words) {
    // Lines starting with a blank are skipped, and so are phrases, whose first field holds '_'.
    if (words.empty() || line.front() == ' ' || words[0].find('_') != std::string_view::npos)
      return;
    Bits& bits = classes_[std::string(words[0])];
    bits.all |= bitOf(wordClass);
    std::size_t pointers = 0;
    // The fourth field counts the pointer symbols that follow; the sense count then sits at 4 +
    // pointers and the tagged count one after it. With "dog n 7 5 @ ~ #m #p %p 7 1", pointers is
    // 5, so the tagged count is words[10], "1", and the noun class is marked seen. If the count
    // cannot be parsed, it stays 0.
    if (words.size() > 3)
      std::from_chars(words[3].data(), words[3].data() + words[3].size(), pointers);
    const std::size_t tagged = 4 + pointers + 1;
    if (tagged < words.size() && words[tagged] != "0") bits.seen |= bitOf(wordClass);
  });
}

std::vector<WordClass> WordClasses::classesOf(std::string_view word, bool seenOnly) const {
  std::vector<WordClass> out;
  const auto found = classes_.find(word);
  if (found == classes_.end()) return out;
  // Seen classes win whenever there are any; with seenOnly they are used even when there are none,
  // and the result is then empty. For a word whose index lines give noun and verb but only verb
  // senses were seen, the result is [Verb].
  const std::uint8_t bits =
      found->second.seen != 0 || seenOnly ? found->second.seen : found->second.all;
  for (WordClass c : {WordClass::Noun, WordClass::Verb, WordClass::Adjective, WordClass::Adverb}) {
    if (bits & bitOf(c)) out.push_back(c);
  }
  return out;
}

bool WordClasses::hasClass(std::string_view word, WordClass wordClass) const {
  const auto found = classes_.find(word);
  return found != classes_.end() && (found->second.all & bitOf(wordClass));
}

}  // namespace quistrel::morph
