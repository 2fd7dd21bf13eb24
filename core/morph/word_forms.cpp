#include "core/morph/word_forms.h"

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <future>
#include <unordered_set>

#include <unicode/uchar.h>

#include "core/morph/english_endings.h"
#include "core/morph/file_text.h"
#include "core/morph/russian_endings.h"
#include "core/text/codepage.h"
#include "core/text/strings.h"

namespace quistrel::morph {

namespace {

// Hunspell refuses words over 100 characters; longer queries are not looked up.
constexpr std::size_t kLongestWordBytes = 400;

// Words in first-seen order, each once.
class WordList {
 public:
  void add(const std::string& word) {
    if (!word.empty() && seen_.insert(word).second) order_.push_back(word);
  }
  bool contains(const std::string& word) const { return seen_.contains(word); }
  std::vector<std::string>& words() { return order_; }

 private:
  std::vector<std::string> order_;
  std::unordered_set<std::string> seen_;
};

// A word as it stands and in lower case, the latter only where it differs.
std::vector<const std::string*> spellingsOf(const std::string& word, const std::string& lower) {
  if (word == lower) return {&word};
  return {&word, &lower};
}

// How a word stands for hunspell's spelling check: letters only, well short
// of the longest word it takes (100 characters), in lower case, or
// capitalized (only its first letter upper case); anything else it spells
// in ways of its own (other cases of capitals, parts between hyphens).
enum class PlainCase { None, Lower, Capitalized };

PlainCase plainCaseOf(const std::string& word) {
  if (word.empty() || word.size() > 100) return PlainCase::None;
  bool firstUpper = false;
  for (std::size_t pos = 0; pos < word.size();) {
    const bool first = pos == 0;
    const auto c = static_cast<UChar32>(decodeUtf8(word, pos));
    if (!u_isalpha(c)) return PlainCase::None;
    if (first) firstUpper = u_isupper(c);
  }
  if (!firstUpper) return lowerCased(word) == word ? PlainCase::Lower : PlainCase::None;
  std::size_t rest = 0;
  decodeUtf8(word, rest);
  const std::string_view tail = std::string_view(word).substr(rest);
  return lowerCased(tail) == tail ? PlainCase::Capitalized : PlainCase::None;
}

// The entries with capitals inside (КамАЗ, not ОВИРу, which takes no
// affixes) and affixes, as hunspell copies them: capitalized, as .dic text.
std::string capitalizedCopiesOf(const DictionaryWords& words) {
  std::string copies = "0\n";
  for (const DictionaryEntry& entry : words.entries()) {
    if (entry.flags.empty()) continue;
    std::size_t capitals = 0, pos = 0;
    bool laterCapital = false;
    while (pos < entry.word.size()) {
      const bool first = pos == 0;
      if (u_isupper(static_cast<UChar32>(decodeUtf8(entry.word, pos)))) {
        ++capitals;
        laterCapital = laterCapital || !first;
      }
    }
    if (capitals < 2 && !laterCapital) continue;
    const std::string lower = lowerCased(entry.word);
    std::size_t rest = 0;
    const char32_t first = decodeUtf8(lower, rest);
    appendUtf8(copies, static_cast<char32_t>(u_toupper(static_cast<UChar32>(first))));
    copies.append(lower, rest).append("/").append(entry.flags).append("\n");
  }
  return copies;
}

}  // namespace

void Alphabet::addText(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      seen_[static_cast<unsigned char>(utf8[pos++])] = true;
      continue;
    }
    const char32_t c = decodeUtf8(utf8, pos);
    if (c < seen_.size()) seen_[c] = true;
  }
}

void Alphabet::foldLetters() {
  std::vector<char32_t> letters;
  for (char32_t c = 0; c < seen_.size(); ++c)
    if (seen_[c]) letters.push_back(c);
  for (const char32_t c : letters) {
    std::string one;
    appendUtf8(one, c);
    for (const char32_t folded : caseFoldedKey(one))
      if (folded < seen_.size()) seen_[folded] = true;
  }
}

bool Alphabet::holds(std::string_view word) const {
  for (const char32_t c : caseFoldedKey(word))
    if (c < seen_.size() && !seen_[c]) return false;
  return true;
}

std::string lowerCased(std::string_view word) {
  std::string out;
  for (char32_t c : caseFoldedKey(word)) appendUtf8(out, c);
  return out;
}

WordFormsGenerator::~WordFormsGenerator() = default;
WordFormsGenerator::Dictionary::Speller::Speller() = default;
WordFormsGenerator::Dictionary::Speller::~Speller() = default;

std::string WordFormsGenerator::loadData(Dictionary& dictionary, const DictionaryFiles& files) {
  std::string error;
  if (files.inflectionFlags) {
    dictionary.inflectional = dictionary.rules.parseFlagList(*files.inflectionFlags);
    dictionary.flagsInflect = !dictionary.inflectional.empty();
  }
  for (const IrregularFile& file : files.irregular) {
    const auto text = readFileText(file.path, error);
    if (!text) return "cannot read irregular forms " + file.path.string() + ": " + error;
    dictionary.alphabet.addText(*text);
    dictionary.irregular.addList(*text, file.wordClass);
  }
  for (const std::filesystem::path& path : files.notForms) {
    const auto text = readFileText(path, error);
    if (!text) return "cannot read the list of forms that are not " + path.string() + ": " + error;
    dictionary.notForms.addList(*text, std::nullopt);
    dictionary.irregular.removeList(*text);
  }
  for (const WordClassFile& file : files.wordClasses) {
    const auto text = readFileText(file.path, error);
    if (!text) return "cannot read word list " + file.path.string() + ": " + error;
    dictionary.alphabet.addText(*text);
    dictionary.classes.addIndex(*text, file.wordClass);
  }
  return {};
}

// Hunspell, where it is needed from the start, reads the files on its own,
// on a thread beside the rest.
std::string WordFormsGenerator::loadDictionary(Dictionary& dictionary,
                                               const DictionaryFiles& files) {
  std::string error;
  const auto affText = readFileText(files.aff, error);
  if (!affText) return "cannot read dictionary " + files.aff.string() + ": " + error;
  auto dicText = readFileText(files.dic, error);
  if (!dicText) return "cannot read dictionary " + files.dic.string() + ": " + error;
  dictionary.name = files.name;
  dictionary.rules = AffixRules::parse(*affText);
  if (!equalsIgnoringCase(dictionary.rules.encoding(), "UTF-8")) {
    return files.aff.string() + ": dictionary encoding " + dictionary.rules.encoding() +
           " is not supported (UTF-8 dictionaries only)";
  }
  dictionary.speller->aff = files.aff;
  dictionary.speller->dic = files.dic;
  std::future<std::unique_ptr<Hunspell>> speller;
  if (!dictionary.rules.suffixesOnly())
    speller = std::async(std::launch::async, [&files] {
      return std::make_unique<Hunspell>(files.aff.c_str(), files.dic.c_str());
    });
  dictionary.alphabet.addText(*affText);
  dictionary.alphabet.addText(*dicText);
  dictionary.words = std::make_unique<DictionaryWords>(std::move(*dicText));
  if (dictionary.words->size() == 0) error = files.dic.string() + ": no words in the dictionary";
  if (error.empty()) error = loadData(dictionary, files);
  dictionary.alphabet.foldLetters();
  if (error.empty() && dictionary.flagsInflect)
    dictionary.inflections =
        std::make_unique<FormIndex>(*dictionary.words, dictionary.rules, dictionary.inflectional);
  if (error.empty() && dictionary.rules.suffixesOnly()) {
    dictionary.spelling =
        std::make_unique<FormIndex>(*dictionary.words, dictionary.rules, std::vector<Flag>{});
    dictionary.capitalizedCopies =
        std::make_unique<DictionaryWords>(capitalizedCopiesOf(*dictionary.words));
    dictionary.capitalizedCopyForms = std::make_unique<FormIndex>(
        *dictionary.capitalizedCopies, dictionary.rules, std::vector<Flag>{});
  }
  if (speller.valid()) dictionary.speller->hunspell = speller.get();
  return error;
}

// Dictionaries load side by side (the Russian one takes most of the time);
// an error is that of the first dictionary that failed.
std::unique_ptr<WordFormsGenerator> WordFormsGenerator::load(const DictionaryList& dictionaries,
                                                             std::string& error) {
  std::unique_ptr<WordFormsGenerator> generator(new WordFormsGenerator);
  generator->dictionaries_.resize(dictionaries.size());
  std::vector<std::future<std::string>> loading;
  for (std::size_t k = 0; k < dictionaries.size(); ++k) {
    loading.push_back(std::async(std::launch::async, [&, k] {
      return loadDictionary(generator->dictionaries_[k], dictionaries[k]);
    }));
  }
  error.clear();
  for (auto& dictionary : loading) {
    std::string loaded = dictionary.get();
    if (error.empty()) error = std::move(loaded);
  }
  if (!error.empty()) return nullptr;
  return generator;
}

bool WordFormsGenerator::spells(const Dictionary& dictionary, const std::string& word) {
  if (dictionary.spelling) {
    const PlainCase plain = plainCaseOf(word);
    const FormIndex& spelling = *dictionary.spelling;
    if (plain == PlainCase::Lower) return !spelling.rootsOf(word).empty();
    if (plain == PlainCase::Capitalized && dictionary.capitalizedCopyForms->rootsOf(word).empty())
      return !spelling.rootsOf(word).empty() || !spelling.rootsOf(lowerCased(word)).empty();
  }
  Dictionary::Speller& speller = *dictionary.speller;
  const std::lock_guard lock(speller.inUse);
  if (!speller.hunspell)
    speller.hunspell = std::make_unique<Hunspell>(speller.aff.c_str(), speller.dic.c_str());
  return speller.hunspell->spell(word);
}

// The lemma and the regular forms of its entries and word classes that the
// dictionary spells, less those its irregular forms stand in for.
// Without `spelledOnly` the candidates come unchecked: a caller that only asks
// whether a spelled word is among them gets the same answer sooner (the
// spelling checks take nine tenths of the time).
std::vector<std::string> WordFormsGenerator::regularFormsIn(const Dictionary& dictionary,
                                                            const std::string& lemma,
                                                            bool spelledOnly) const {
  const auto& notForms = dictionary.notForms.formsOf(lemma);
  const auto isForm = [&](const std::string& form) {
    return std::find(notForms.begin(), notForms.end(), form) == notForms.end();
  };
  const auto spelled = [&](const std::string& form) {
    return isForm(form) && (!spelledOnly || spells(dictionary, form));
  };
  WordList forms;
  // A NEEDAFFIX entry (pseudo/!S) is no word of its own.
  if (spelled(lemma) || !dictionary.irregular.formsOf(lemma).empty()) forms.add(lemma);
  if (dictionary.flagsInflect) {
    const std::vector<std::string> inflections = ruleFormsOf(dictionary, lemma);
    for (const std::string& form : inflections) {
      if (spelled(form)) forms.add(form);
    }
    for (const std::string& genitive : pluralOnlyGenitives(lemma, inflections)) {
      if (isForm(genitive) && isBareEntry(dictionary, genitive)) forms.add(genitive);
    }
    for (const DerivedVerbForm& derived : derivedVerbForms(lemma, inflections)) {
      if (isForm(derived.form) && madeHere(dictionary, lemma, derived, spelled))
        forms.add(derived.form);
    }
  }
  // A closed-class word (he) takes endings only from the classes seen in use:
  // not the plural "hes" of the rare noun.
  const bool closedClass = dictionary.irregular.hasFormsOfNoClass(lemma);
  const bool participle = isIrregularVerbForm(dictionary, lemma);
  for (WordClass wordClass : classesOf(dictionary, lemma, closedClass)) {
    std::vector<std::string> compared;
    bool comparative = false, superlative = false;
    for (const RegularForm& regular : regularEndings(lemma, wordClass)) {
      if (replacedByIrregular(dictionary, lemma, wordClass, regular) || !spelled(regular.form))
        continue;
      if (!regular.comparison) {
        forms.add(regular.form);
      } else if (!participle) {
        (regular.form.ends_with("st") ? superlative : comparative) = true;
        compared.push_back(regular.form);
      }
    }
    // A word is compared where the dictionary spells both degrees: opener is
    // a noun of its own, and "openest" no word.
    if (comparative && superlative) {
      for (const std::string& form : compared) forms.add(form);
    }
  }
  return std::move(forms.words());
}

// The word's classes seen in use (see WordClasses::classesOf), and its verb
// beside them where the word lists hold the verb's -ing or -ed form as a
// word of its own (leafing, leafed): a verb in use, if not in the tagged texts.
std::vector<WordClass> WordFormsGenerator::classesOf(const Dictionary& dictionary,
                                                     const std::string& lemma, bool closedClass) {
  std::vector<WordClass> classes = dictionary.classes.classesOf(lemma, closedClass);
  if (closedClass || std::find(classes.begin(), classes.end(), WordClass::Verb) != classes.end() ||
      !dictionary.classes.hasClass(lemma, WordClass::Verb))
    return classes;
  for (const RegularForm& regular : regularEndings(lemma, WordClass::Verb)) {
    if (!regular.thirdPerson && dictionary.classes.contains(regular.form)) {
      classes.push_back(WordClass::Verb);
      break;
    }
  }
  return classes;
}

// An adjective that is an irregular form of a verb (left, lost, broken) is
// compared with more, most: no "lefter".
bool WordFormsGenerator::isIrregularVerbForm(const Dictionary& dictionary,
                                             const std::string& word) {
  const auto& lemmas = dictionary.irregular.lemmasOf(word);
  return std::any_of(lemmas.begin(), lemmas.end(), [&](const std::string& lemma) {
    return dictionary.irregular.hasFormsOfClass(lemma, WordClass::Verb);
  });
}

// Whether the word is an entry without flags that no other entry's rules
// make: a form hunspell-ru keeps apart from its lemma (ножниц of ножницы).
bool WordFormsGenerator::isBareEntry(const Dictionary& dictionary, const std::string& word) {
  const auto entries = dictionary.words->entriesOf(word);
  if (entries.empty() || std::any_of(entries.begin(), entries.end(),
                                     [](const auto& entry) { return !entry.flags.empty(); }))
    return false;
  const auto roots = dictionary.inflections->rootsOf(word);
  return std::all_of(roots.begin(), roots.end(),
                     [&](std::string_view root) { return root == word; });
}

// The nouns in the plural only whose genitive the bare entry `word` is.
std::vector<std::string> WordFormsGenerator::pluralOnlyNouns(const Dictionary& dictionary,
                                                             const std::string& word) {
  std::vector<std::string> nouns;
  if (!isBareEntry(dictionary, word)) return nouns;
  for (const std::string& noun : pluralOnlyNounsOf(word)) {
    if (dictionary.words->entriesOf(noun).empty()) continue;
    const auto genitives = pluralOnlyGenitives(noun, ruleFormsOf(dictionary, noun));
    if (std::find(genitives.begin(), genitives.end(), word) != genitives.end())
      nouns.push_back(noun);
  }
  return nouns;
}

// The forms the suffix rules of the lemma's own entries make.
std::vector<std::string> WordFormsGenerator::ruleFormsOf(const Dictionary& dictionary,
                                                         const std::string& lemma) {
  std::vector<std::string> forms;
  for (const DictionaryEntry& entry : dictionary.words->entriesOf(lemma)) {
    for (std::string& form :
         dictionary.rules.inflect(entry.word, entry.flags, dictionary.inflectional))
      forms.push_back(std::move(form));
  }
  return forms;
}

// Whether a derived form is one of the verb: the dictionary spells what it
// must, and no other word's rules make the form (буди, будя of будить, not
// of быть, whose future is будут).
template <typename Spelled>
bool WordFormsGenerator::madeHere(const Dictionary& dictionary, const std::string& verb,
                                  const DerivedVerbForm& derived, const Spelled& spelled) {
  if (!std::all_of(derived.spelled.begin(), derived.spelled.end(), spelled)) return false;
  if (derived.spelled.empty()) return true;
  const auto roots = dictionary.inflections->rootsOf(derived.form);
  return std::all_of(roots.begin(), roots.end(), [&](std::string_view root) {
    // An imperative may be an entry of its own: пей makes пейте.
    return root == verb ||
           std::find(derived.spelled.begin(), derived.spelled.end(), root) != derived.spelled.end();
  });
}

// The verbs `word` may be a derived form of (derivedVerbForms): found from
// the infinitives and, `ofPresent`, the third persons it points to, checked
// forwards.
std::vector<std::string> WordFormsGenerator::derivedVerbLemmas(const Dictionary& dictionary,
                                                               const std::string& word,
                                                               bool ofPresent) {
  const VerbSources sources = verbSourcesOf(word);
  WordList lemmas;
  const auto addIfMade = [&](const std::string& verb, const std::vector<std::string>& forms) {
    if (lemmas.contains(verb)) return;
    const auto spelled = [&](const std::string& form) { return spells(dictionary, form); };
    for (const DerivedVerbForm& derived : derivedVerbForms(verb, forms)) {
      if (derived.form == word && madeHere(dictionary, verb, derived, spelled)) {
        lemmas.add(verb);
        return;
      }
    }
  };
  for (const std::string& infinitive : sources.infinitives) {
    if (!dictionary.words->entriesOf(infinitive).empty())
      addIfMade(infinitive, ruleFormsOf(dictionary, infinitive));
  }
  // A form made of a present stem is one the dictionary must spell itself
  // (DerivedVerbForm::spelled): a word it does not is none, whatever the
  // third persons it points to.
  if (!ofPresent || sources.thirdPersons.empty() || !spells(dictionary, word))
    return std::move(lemmas.words());
  // The forms of one present stem need only the third person they are made
  // of, not all the verb's forms.
  for (const std::string& third : sources.thirdPersons) {
    for (std::string_view root : dictionary.inflections->rootsOf(third))
      addIfMade(std::string(root), {third});
  }
  return std::move(lemmas.words());
}

// Whether the verb's irregular forms hold a past that stands in for the
// regular one (flew, left, paid: no "flied", "leaved", "payed"); not the
// -ing and -s forms, a participle in -n beside a regular past (shown, proven,
// molten), a spelling of the regular past (cancelled, biassed), nor a past
// in -t of the same stem that English keeps beside it (dreamt, burnt, spelt).
// The verbs with both pasts in use (lie: lay and lied; hang: hung and
// hanged) have the regular one in a list.
bool WordFormsGenerator::hasIrregularPast(const Dictionary& dictionary, const std::string& lemma) {
  const auto& forms = dictionary.irregular.formsOfClass(lemma, WordClass::Verb);
  const std::string_view stem = std::string_view(lemma).substr(0, lemma.size() - 1);
  return std::any_of(forms.begin(), forms.end(), [&](const std::string& form) {
    const bool sameStem = lemma.size() >= 3 && form.starts_with(stem);
    return !form.ends_with("ing") && !form.ends_with('s') && !form.ends_with('n') &&
           !(form.ends_with("ed") && form.starts_with(lemma)) && !(form.ends_with('t') && sameStem);
  });
}

// Where a list of the class gives the lemma irregular forms, they stand in
// for its regular comparison (bad: no "badder"), for a regular past where
// they hold an irregular one (see hasIrregularPast: "bed" is no form of "be",
// nor "seed" of "see") or a doubled -ing but no doubled -ed (put: putting, no
// "putted"), and for the third person of a verb (has, not "haves").
bool WordFormsGenerator::replacedByIrregular(const Dictionary& dictionary, const std::string& lemma,
                                             WordClass wordClass, const RegularForm& regular) {
  const IrregularForms& irregular = dictionary.irregular;
  // An adjective and the adverb of the same spelling share their comparison.
  const bool comparison = wordClass == WordClass::Adjective || wordClass == WordClass::Adverb;
  const bool hasIrregular =
      irregular.hasFormsOfClass(lemma, wordClass) ||
      (comparison && (irregular.hasFormsOfClass(lemma, WordClass::Adjective) ||
                      irregular.hasFormsOfClass(lemma, WordClass::Adverb)));
  if (!hasIrregular) return false;
  // The irregular plural stands in for the regular one (mice, not "mouses"),
  // unless the word is a noun only, and the dictionary, spelling its regular
  // plural, lists both (pennies and pence, formulas and formulae): a verb's
  // third person would spell the same. A compound takes the plural of its
  // head only (mothers-in-law, runners-up: the dictionary spells each part of
  // "mother-in-laws").
  if (regular.plural)
    return dictionary.classes.hasClass(lemma, WordClass::Verb) ||
           lemma.find('-') != std::string::npos;
  if (regular.thirdPerson) {
    const auto& known = irregular.formsOf(lemma);
    return std::any_of(known.begin(), known.end(),
                       [](const std::string& form) { return form.ends_with('s'); });
  }
  if (!regular.replaceable) return false;
  if (wordClass != WordClass::Verb) return true;
  // The list spells a verb's forms with the last consonant doubled (putting,
  // stopped); one that has -ing so but no -ed keeps its past as it stands
  // (put, not "putted", a word of putt).
  const auto& verbForms = irregular.formsOfClass(lemma, WordClass::Verb);
  const auto listed = [&](const std::string& form) {
    return std::find(verbForms.begin(), verbForms.end(), form) != verbForms.end();
  };
  const std::string doubled = lemma + lemma.back();
  if (regular.form == doubled + "ed" && listed(doubled + "ing") && !listed(regular.form))
    return true;
  return hasIrregularPast(dictionary, lemma);
}

std::vector<std::string> WordFormsGenerator::formsIn(const Dictionary& dictionary,
                                                     const std::string& lemma) const {
  std::vector<std::string> forms = regularFormsIn(dictionary, lemma);
  for (const std::string& form : dictionary.irregular.formsOf(lemma)) {
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  }
  return forms;
}

// The words `word` may be an inflection of: the entries whose own
// inflectional suffix rules make it (found backwards from its ending), and
// for English the bases whose regular endings make it, where the dictionary
// spells the word (the endings overshoot: no "stoped" of stop).
std::vector<std::string> WordFormsGenerator::candidateLemmas(const Dictionary& dictionary,
                                                             const std::string& word,
                                                             const std::string& lower) const {
  WordList candidates;
  if (dictionary.flagsInflect) {
    // The genitive of a noun in the plural only (ножниц) kept as an entry is
    // that noun's form, not a word of its own.
    const std::vector<std::string> nouns = pluralOnlyNouns(dictionary, lower);
    for (const std::string& noun : nouns) candidates.add(noun);
    for (const std::string* spelling : spellingsOf(word, lower)) {
      for (std::string_view root : dictionary.inflections->rootsOf(*spelling)) {
        if (nouns.empty() || root != lower) candidates.add(std::string(root));
      }
    }
    // A verb form the rules leave out made of the present (пей, живя) is
    // looked for only where no other word's rules make it, but an imperative
    // kept as an entry (пей: пейте): моя is the pronoun's, if also мыть's
    // participle, and counting stays as quick as it was.
    const auto& roots = candidates.words();
    const bool present = std::all_of(roots.begin(), roots.end(), [&](const std::string& root) {
      return root == word || root == lower || lower == root + "те";
    });
    for (const std::string& verb : derivedVerbLemmas(dictionary, lower, present))
      candidates.add(verb);
  } else {
    // A word of the word lists the dictionary spells is a lemma of its own,
    // whether or not it is an entry (scissors, not only a form of scissor).
    for (const std::string* spelling : spellingsOf(word, lower)) {
      if (!dictionary.words->entriesOf(*spelling).empty() ||
          (dictionary.classes.contains(*spelling) && spells(dictionary, *spelling)))
        candidates.add(*spelling);
    }
  }
  if (dictionary.classes.empty()) return std::move(candidates.words());
  std::vector<std::string> bases;
  for (std::string& base : possibleBases(lower)) {
    if (!dictionary.classes.contains(base) || candidates.contains(base)) continue;
    const auto forms = regularFormsIn(dictionary, base, false);
    if (std::find(forms.begin(), forms.end(), lower) != forms.end())
      bases.push_back(std::move(base));
  }
  if (!bases.empty() && spells(dictionary, word)) {
    for (const std::string& base : bases) candidates.add(base);
  }
  return std::move(candidates.words());
}

WordFormsGenerator::IrregularLink WordFormsGenerator::linkOf(
    const Dictionary& dictionary, const std::string& entry,
    const std::vector<std::string>& lemmas) const {
  Dictionary::KnownLinks& known = *dictionary.knownLinks;
  {
    const std::lock_guard lock(known.mutex);
    if (const auto found = known.links.find(entry); found != known.links.end())
      return found->second;
  }
  const auto isIrregularForm = [&](const std::string& form) {
    return std::any_of(lemmas.begin(), lemmas.end(), [&](const auto& lemma) {
      const auto& forms = dictionary.irregular.formsOf(lemma);
      return form == lemma || std::find(forms.begin(), forms.end(), form) != forms.end();
    });
  };
  const auto own = regularFormsIn(dictionary, entry);
  const auto linked =
      static_cast<std::size_t>(std::count_if(own.begin(), own.end(), isIrregularForm));
  const bool allLinked = linked == own.size();
  // есть is a form of быть, and a verb of its own with forms of its own (ем).
  const IrregularLink link{allLinked || 2 * linked > own.size(),
                           allLinked && dictionary.irregular.formsOf(entry).empty()};
  const std::lock_guard lock(known.mutex);
  known.links.emplace(entry, link);
  return link;
}

// A candidate that is an irregular form (люди, went) stands for its lemmas,
// and for itself only where it has inflections of its own (saw: saws). The
// word goes with the candidate's lemmas only where most of the candidate's
// forms do (людей, a form of люди, is a form of человек as well), not where
// the candidate is a word of its own that shares one spelling with a form
// (saws is no form of see, nor жгута, of the noun жгут, one of жечь). A
// word the dictionary knows but derives (rehousing) is its own lemma.
std::vector<std::string> WordFormsGenerator::lemmasIn(const Dictionary& dictionary,
                                                      const std::string& word,
                                                      bool derivedIsOwnLemma) const {
  if (!dictionary.alphabet.holds(word)) return {};
  // A capital is folded only where the word is no entry as it stands: "I"
  // is not "i".
  const std::string lower =
      dictionary.words->entriesOf(word).empty() ? lowerCased(word) : std::string(word);
  WordList lemmas;
  for (const std::string* spelling : spellingsOf(word, lower)) {
    for (const std::string& lemma : dictionary.irregular.lemmasOf(*spelling)) lemmas.add(lemma);
  }
  const std::vector<const std::string*> spellings = spellingsOf(word, lower);
  const auto isNotAFormOf = [&](const std::string& candidate) {
    return std::any_of(spellings.begin(), spellings.end(), [&](const std::string* spelling) {
      const auto& entries = dictionary.notForms.lemmasOf(*spelling);
      return std::find(entries.begin(), entries.end(), candidate) != entries.end();
    });
  };
  for (const std::string& candidate : candidateLemmas(dictionary, word, lower)) {
    if (isNotAFormOf(candidate)) continue;
    const auto& irregularLemmas = dictionary.irregular.lemmasOf(candidate);
    if (!irregularLemmas.empty()) {
      const IrregularLink link = linkOf(dictionary, candidate, irregularLemmas);
      if (link.formsAreTheirs) {
        for (const std::string& lemma : irregularLemmas) lemmas.add(lemma);
      }
      if (link.noLemmaOfItsOwn) continue;
    }
    lemmas.add(candidate);
  }
  if (derivedIsOwnLemma && lemmas.words().empty() && spells(dictionary, word)) lemmas.add(lower);
  return std::move(lemmas.words());
}

std::vector<std::string> WordFormsGenerator::lemmasInAll(std::string_view word,
                                                         bool derivedIsOwnLemma) const {
  if (word.empty() || word.size() > kLongestWordBytes) return {};
  const std::string query(word);
  WordList lemmas;
  for (const Dictionary& dictionary : dictionaries_) {
    for (const std::string& lemma : lemmasIn(dictionary, query, derivedIsOwnLemma))
      lemmas.add(lemma);
  }
  return std::move(lemmas.words());
}

std::vector<std::string> WordFormsGenerator::lemmasOf(std::string_view word) const {
  return lemmasInAll(word, true);
}

std::vector<std::string> WordFormsGenerator::countingLemmasOf(std::string_view word) const {
  return lemmasInAll(word, false);
}

// The sources of lemmasIn(), each for the words it may answer: irregular
// forms, entries (plural-only genitives among them), every inflection of an
// entry and the verb forms derived of them, and for the word classes the
// regular endings of each class word.
void WordFormsGenerator::addWordsWithLemmas(const Dictionary& dictionary,
                                            std::vector<std::string>& words) {
  const auto add = [&](std::string_view word) { words.push_back(lowerCased(word)); };
  dictionary.irregular.forEachForm(add);
  std::unordered_set<std::string_view> entries;
  for (const DictionaryEntry& entry : dictionary.words->entries()) {
    if (!entries.insert(entry.word).second) continue;
    add(entry.word);
    if (!dictionary.flagsInflect) continue;
    const std::string lemma(entry.word);
    const std::vector<std::string> forms = ruleFormsOf(dictionary, lemma);
    for (const std::string& form : forms) add(form);
    for (const DerivedVerbForm& derived : derivedVerbForms(lemma, forms)) add(derived.form);
  }
  dictionary.classes.forEachWord([&](std::string_view word) {
    add(word);
    for (const WordClass wordClass :
         {WordClass::Noun, WordClass::Verb, WordClass::Adjective, WordClass::Adverb}) {
      for (const RegularForm& regular : regularEndings(word, wordClass)) add(regular.form);
    }
  });
}

std::vector<std::string> WordFormsGenerator::wordsWithLemmas() const {
  std::vector<std::string> words;
  for (const Dictionary& dictionary : dictionaries_) addWordsWithLemmas(dictionary, words);
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

std::vector<std::string> WordFormsGenerator::formsOf(std::string_view word) const {
  if (word.empty()) return {};
  if (word.size() > kLongestWordBytes) return {std::string(word)};
  const std::string query(word);
  bool known = false;
  std::vector<std::pair<const Dictionary*, std::string>> lemmas;
  for (const Dictionary& dictionary : dictionaries_) {
    if (spells(dictionary, query)) known = true;
    for (std::string& lemma : lemmasIn(dictionary, query)) lemmas.emplace_back(&dictionary, lemma);
  }
  // A word that is a dictionary form stands for the lemmas of its spelling
  // only: мой is the pronoun, not also the imperative of мыть, and стекло the
  // noun, not the past of стечь; стали, a form only, stands for both its lemmas.
  const std::string key = lowerCased(query);
  const auto isTheWord = [&](const auto& lemma) { return lowerCased(lemma.second) == key; };
  const bool dictionaryForm = std::any_of(lemmas.begin(), lemmas.end(), isTheWord);
  WordList forms;
  for (const auto& lemma : lemmas) {
    if (dictionaryForm && !isTheWord(lemma)) continue;
    for (const std::string& form : formsIn(*lemma.first, lemma.second)) forms.add(form);
  }
  std::vector<std::string>& list = forms.words();
  if ((known || list.empty()) && !forms.contains(query)) list.insert(list.begin(), query);
  return std::move(list);
}

std::string WordFormsGenerator::summary() const {
  std::string text;
  for (const Dictionary& dictionary : dictionaries_) {
    if (!text.empty()) text += ", ";
    text += dictionary.name + " " + std::to_string(dictionary.words->size()) + " words";
  }
  return text;
}

}  // namespace quistrel::morph
