// Word forms from hunspell dictionaries: a word's dictionary forms (lemmas)
// are found, and each lemma is turned into its inflections: the suffix rules
// of its own entry that make inflections, the regular English endings of its
// word classes, and its irregular forms from word lists. Every regular form is
// checked back against the dictionary: one it does not spell is dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/morph/affix_rules.h"
#include "core/morph/dictionary_words.h"
#include "core/morph/irregular_forms.h"
#include "core/morph/qsm_settings.h"

class Hunspell;

namespace quistrel::morph {

class WordFormsGenerator {
 public:
  // Loads every dictionary and data file; an error text names the file that failed.
  static std::variant<std::unique_ptr<WordFormsGenerator>, std::string> load(
      const DictionaryList& dictionaries);
  ~WordFormsGenerator();

  // All forms of every lemma of `word` (UTF-8), each once, dictionary by
  // dictionary and lemma by lemma. A word the dictionaries know is always
  // among them, first when its own spelling is not a generated form (as
  // "Дом" beside "дом"); an unknown word gives itself alone.
  std::vector<std::string> formsOf(std::string_view word) const;

  // The lemmas `word` is a form of, from every dictionary, each once; empty
  // when no dictionary knows the word. A word that is an irregular form only
  // (went, меня) is not a lemma of its own.
  std::vector<std::string> lemmasOf(std::string_view word) const;

  // For the start-up line: "ru_RU 146269 words, en_US 79013 words".
  std::string summary() const;

 private:
  struct Dictionary {
    std::string name;
    std::unique_ptr<Hunspell> speller;
    AffixRules rules;
    std::unique_ptr<DictionaryWords> words;
    std::vector<Flag> inflectional;  // empty: every suffix flag
    bool flagsInflect = true;        // false: no flag makes inflections
    IrregularForms irregular;
    WordClasses classes;
  };
  WordFormsGenerator() = default;
  static std::string loadData(Dictionary& dictionary, const DictionaryFiles& files);
  std::vector<std::string> lemmasIn(const Dictionary& dictionary, const std::string& word) const;
  std::vector<std::string> regularFormsIn(const Dictionary& dictionary, const std::string& lemma,
                                          bool spelledOnly = true) const;
  std::vector<std::string> formsIn(const Dictionary& dictionary, const std::string& lemma) const;
  std::vector<Dictionary> dictionaries_;
};

}  // namespace quistrel::morph
