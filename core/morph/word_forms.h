// Word forms from hunspell dictionaries: a word's dictionary forms (lemmas)
// are found, and each lemma is turned into its inflections: the suffix rules
// of its own entry that make inflections, the regular English endings of its
// word classes, and its irregular forms from word lists. Every regular form is
// checked back against the dictionary: one it does not spell is dropped.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/morph/affix_rules.h"
#include "core/morph/dictionary_words.h"
#include "core/morph/english_endings.h"
#include "core/morph/form_index.h"
#include "core/morph/irregular_forms.h"
#include "core/morph/qsm_settings.h"
#include "core/morph/russian_endings.h"

class Hunspell;

namespace quistrel::morph {

// The letters, case folded, of all the words a dictionary's data holds: a
// word with any other letter is no form of its entries and is not looked up
// there (a Russian word in the English dictionary).
class Alphabet {
 public:
  void addText(std::string_view utf8);
  // Adds the folded form of every letter seen; once all texts are added.
  void foldLetters();
  bool holds(std::string_view word) const;

 private:
  std::vector<bool> seen_ = std::vector<bool>(0x10000);  // code points beyond: always held
};

// The word with every letter in lower case (full case folding), as the
// dictionaries are searched for a word in another case.
std::string lowerCased(std::string_view word);

class WordFormsGenerator {
 public:
  // Loads every dictionary and data file; without them, `error` names the file
  // that failed.
  static std::unique_ptr<WordFormsGenerator> load(const DictionaryList& dictionaries,
                                                  std::string& error);
  ~WordFormsGenerator();

  // All forms of every lemma of `word` (UTF-8), each once, dictionary by
  // dictionary and lemma by lemma. A word the dictionaries know is always
  // among them, first when its own spelling is not a generated form (as
  // "Дом" beside "дом"); an unknown word gives itself alone.
  std::vector<std::string> formsOf(std::string_view word) const;

  // The lemmas `word` is a form of, from every dictionary, each once; empty
  // when no dictionary knows the word. A word that is an irregular form only
  // (went, меня) is not a lemma of its own. Safe to call from several
  // threads at once (the spelling checks take turns).
  std::vector<std::string> lemmasOf(std::string_view word) const;

  // For counting by lemma: the lemmas of lemmasOf(), except that a word no
  // lemma gives as a form (unknown, or known but derived: rehousing) gets
  // none, as it is counted as it stands either way; that spares the
  // spelling check, the costliest step.
  std::vector<std::string> countingLemmasOf(std::string_view word) const;

  // Every word that countingLemmasOf() may give lemmas for, in lower case
  // (lowerCased()): a word whose lower case is not among them has none in
  // any letter case. Sorted, each once. The lemma index (lemma_index.h) is
  // made of their answers, so a new way of finding lemmas in lemmasIn()
  // must add the words it answers here.
  std::vector<std::string> wordsWithLemmas() const;

  // For the start-up line: "ru_RU 146269 words, en_US 79013 words".
  std::string summary() const;

 private:
  // How an entry that is an irregular form of other lemmas (люди of
  // человек) stands to them: whether a form of it is a form of those lemmas
  // too, and whether it is no lemma of its own.
  struct IrregularLink {
    bool formsAreTheirs;
    bool noLemmaOfItsOwn;
  };
  struct Dictionary {
    std::string name;
    // Hunspell, for the spelling checks the entries cannot answer: loaded
    // on first use when they answer most (see spelling).
    struct Speller {
      Speller();
      ~Speller();
      std::mutex inUse;  // hunspell keeps state while it checks
      std::unique_ptr<Hunspell> hunspell;
      std::filesystem::path aff, dic;
    };
    std::unique_ptr<Speller> speller = std::make_unique<Speller>();
    // Where the affix file has suffix rules only: every entry by the forms
    // of all its suffix flags, which answers the spelling of a word in lower
    // case or capitalized as hunspell would; but for the capitalized copies
    // hunspell keeps of the entries with capitals inside and affixes (КамАЗ:
    // Камаз), whose forms are left to it.
    std::unique_ptr<FormIndex> spelling;
    std::unique_ptr<DictionaryWords> capitalizedCopies;
    std::unique_ptr<FormIndex> capitalizedCopyForms;
    AffixRules rules;
    std::unique_ptr<DictionaryWords> words;
    std::unique_ptr<FormIndex> inflections;  // when flags inflect
    std::vector<Flag> inflectional;          // empty: every suffix flag
    bool flagsInflect = true;                // false: no flag makes inflections
    IrregularForms irregular;
    IrregularForms notForms;  // forms the rules make that are no forms of the entry
    Alphabet alphabet;
    WordClasses classes;
    // The links worked out so far (each takes spelling checks), by entry.
    struct KnownLinks {
      std::mutex mutex;
      WordMap<IrregularLink> links;
    };
    std::unique_ptr<KnownLinks> knownLinks = std::make_unique<KnownLinks>();
  };
  WordFormsGenerator() = default;
  static std::string loadDictionary(Dictionary& dictionary, const DictionaryFiles& files);
  static std::string loadData(Dictionary& dictionary, const DictionaryFiles& files);
  static bool spells(const Dictionary& dictionary, const std::string& word);
  std::vector<std::string> candidateLemmas(const Dictionary& dictionary, const std::string& word,
                                           const std::string& lower) const;
  IrregularLink linkOf(const Dictionary& dictionary, const std::string& entry,
                       const std::vector<std::string>& lemmas) const;
  std::vector<std::string> lemmasIn(const Dictionary& dictionary, const std::string& word,
                                    bool derivedIsOwnLemma = true) const;
  std::vector<std::string> lemmasInAll(std::string_view word, bool derivedIsOwnLemma) const;
  std::vector<std::string> regularFormsIn(const Dictionary& dictionary, const std::string& lemma,
                                          bool spelledOnly = true) const;
  static std::vector<WordClass> classesOf(const Dictionary& dictionary, const std::string& lemma,
                                          bool closedClass);
  static std::vector<std::string> ruleFormsOf(const Dictionary& dictionary,
                                              const std::string& lemma);
  static std::vector<std::string> derivedVerbLemmas(const Dictionary& dictionary,
                                                    const std::string& word, bool ofPresent);
  template <typename Spelled>
  static bool madeHere(const Dictionary& dictionary, const std::string& verb,
                       const DerivedVerbForm& derived, const Spelled& spelled);
  static bool hasIrregularPast(const Dictionary& dictionary, const std::string& lemma);
  static bool isBareEntry(const Dictionary& dictionary, const std::string& word);
  static std::vector<std::string> pluralOnlyNouns(const Dictionary& dictionary,
                                                  const std::string& word);
  static bool isIrregularVerbForm(const Dictionary& dictionary, const std::string& word);
  static bool replacedByIrregular(const Dictionary& dictionary, const std::string& lemma,
                                  WordClass wordClass, const RegularForm& regular);
  std::vector<std::string> formsIn(const Dictionary& dictionary, const std::string& lemma) const;
  static void addWordsWithLemmas(const Dictionary& dictionary, std::vector<std::string>& words);
  std::vector<Dictionary> dictionaries_;
};

}  // namespace quistrel::morph
