// Word forms from hunspell dictionaries: libhunspell finds the dictionary
// entries (stems) of a word, and the affix rules expand every entry into all
// of its forms.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/morph/affix_rules.h"
#include "core/morph/dictionary_words.h"
#include "core/morph/qsm_settings.h"

class Hunspell;

namespace quistrel::morph {

class WordFormsGenerator {
 public:
  // Loads every dictionary; an error text names the file that failed.
  static std::variant<std::unique_ptr<WordFormsGenerator>, std::string> load(
      const DictionaryList& dictionaries);
  ~WordFormsGenerator();

  // All forms of `word` (UTF-8) from every dictionary, each once, dictionary
  // by dictionary and stem by stem. A word the dictionaries know is always
  // among them, first when its own spelling is not a generated form (as
  // "Дом" beside "дом"); an unknown word gives itself alone.
  std::vector<std::string> formsOf(std::string_view word) const;

  // For the start-up line: "ru_RU 146269 words, en_US 79013 words".
  std::string summary() const;

 private:
  struct Dictionary {
    std::string name;
    std::unique_ptr<Hunspell> speller;
    AffixRules rules;
    std::unique_ptr<DictionaryWords> words;
  };
  WordFormsGenerator() = default;
  std::vector<Dictionary> dictionaries_;
};

}  // namespace quistrel::morph
