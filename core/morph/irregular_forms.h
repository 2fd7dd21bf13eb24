// Irregular forms and word classes from plain word lists: WordNet's exception
// lists ("went go": a form, then its lemmas) and index files (a lemma at the
// start of each line), and lists in the same format of our own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/morph/qsm_settings.h"

namespace quistrel::morph {

// Maps keyed by words that are looked up by a view, without a copy.
struct WordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view word) const {
    return std::hash<std::string_view>{}(word);
  }
};
template <typename Value>
using WordMap = std::unordered_map<std::string, Value, WordHash, std::equal_to<>>;

class IrregularForms {
 public:
  // Adds the lines "form lemma [lemma...]" of a list, of a word class or
  // none; a line holding "_" (a phrase in WordNet) or fewer than two words,
  // and a "#" comment, are passed over.
  void addList(std::string_view text, std::optional<WordClass> wordClass);
  // Takes out the links "form lemma [lemma...]" of a list in the same format:
  // forms a list gives that are no forms of the lemma (wrought, archaic, of
  // work), whose regular forms are then left in place (worked).
  void removeList(std::string_view text);

  // The lemmas of a form, and the forms of a lemma, in list order.
  const std::vector<std::string>& lemmasOf(std::string_view form) const;
  const std::vector<std::string>& formsOf(std::string_view lemma) const;
  bool empty() const { return lemmas_.empty(); }
  // The forms the lists of the class give the lemma.
  const std::vector<std::string>& formsOfClass(std::string_view lemma, WordClass wordClass) const;
  // Whether a list of the class gives the lemma a form.
  bool hasFormsOfClass(std::string_view lemma, WordClass wordClass) const;
  // Whether a list of no class gives the lemma a form: a word of a closed
  // class (he: him, his), whose paradigm the list holds whole.
  bool hasFormsOfNoClass(std::string_view lemma) const;
  // Calls each(form) for every form listed, in no particular order.
  template <typename Each>
  void forEachForm(Each&& each) const {
    for (const auto& [form, lemmas] : lemmas_) each(std::string_view(form));
  }

 private:
  WordMap<std::uint8_t> lemmaClasses_;  // a bit per WordClass, and kNoClass
  WordMap<std::vector<std::string>> lemmas_;
  // Two bits for each form of lemmas_: most words asked for are no
  // irregular form, and the filter answers them without a look at the map.
  std::vector<std::uint64_t> formFilter_ = std::vector<std::uint64_t>(1024);
  static std::array<std::size_t, 2> filterBits(std::string_view form);
  WordMap<std::vector<std::string>> forms_;
  std::array<WordMap<std::vector<std::string>>, 4> formsByClass_;  // by WordClass
};

class WordClasses {
 public:
  // Adds the lemmas of an index file: the first field of each line that does
  // not begin with a blank (WordNet's licence text does), phrases passed over.
  // The count of the word's senses seen in WordNet's sense-tagged texts
  // follows the pointer symbols ("lemma pos synsets pointers [symbols...]
  // senses tagged ...").
  void addIndex(std::string_view text, WordClass wordClass);

  // The classes of the word; where its senses of some class were seen in the
  // tagged texts, those classes only: "have" is a verb, not the rare noun
  // whose plural "haves" would be. With `seenOnly`, a word none of whose
  // senses were seen has no class.
  std::vector<WordClass> classesOf(std::string_view word, bool seenOnly = false) const;
  bool contains(std::string_view word) const { return classes_.contains(word); }
  // Whether the word has senses of the class, seen in use or not.
  bool hasClass(std::string_view word, WordClass wordClass) const;
  bool empty() const { return classes_.empty(); }
  // Calls each(word) for every word of the index files, in no particular order.
  template <typename Each>
  void forEachWord(Each&& each) const {
    for (const auto& [word, bits] : classes_) each(std::string_view(word));
  }

 private:
  struct Bits {
    std::uint8_t all = 0;
    std::uint8_t seen = 0;  // with a sense in the tagged texts
  };
  WordMap<Bits> classes_;  // a bit per WordClass
};

}  // namespace quistrel::morph
