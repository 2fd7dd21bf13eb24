#include "core/morph/word_forms.h"

#include <hunspell/hunspell.hxx>

#include <unordered_set>

#include "core/morph/file_text.h"
#include "core/text/strings.h"

namespace quistrel::morph {

namespace {

// Hunspell refuses words over 100 characters; longer queries are not looked up.
constexpr std::size_t kLongestWordBytes = 400;

}  // namespace

WordFormsGenerator::~WordFormsGenerator() = default;

std::variant<std::unique_ptr<WordFormsGenerator>, std::string> WordFormsGenerator::load(
    const DictionaryList& dictionaries) {
  std::unique_ptr<WordFormsGenerator> generator(new WordFormsGenerator);
  for (const DictionaryFiles& files : dictionaries) {
    std::string error;
    const auto affText = readFileText(files.aff, error);
    if (!affText) return "cannot read dictionary " + files.aff.string() + ": " + error;
    auto dicText = readFileText(files.dic, error);
    if (!dicText) return "cannot read dictionary " + files.dic.string() + ": " + error;

    Dictionary dictionary;
    dictionary.name = files.name;
    dictionary.rules = AffixRules::parse(*affText);
    if (!equalsIgnoringCase(dictionary.rules.encoding(), "UTF-8")) {
      return files.aff.string() + ": dictionary encoding " + dictionary.rules.encoding() +
             " is not supported (UTF-8 dictionaries only)";
    }
    dictionary.words = std::make_unique<DictionaryWords>(std::move(*dicText));
    if (dictionary.words->size() == 0) return files.dic.string() + ": no words in the dictionary";
    dictionary.speller = std::make_unique<Hunspell>(files.aff.c_str(), files.dic.c_str());
    generator->dictionaries_.push_back(std::move(dictionary));
  }
  return generator;
}

std::vector<std::string> WordFormsGenerator::formsOf(std::string_view word) const {
  if (word.empty()) return {};
  if (word.size() > kLongestWordBytes) return {std::string(word)};
  const std::string query(word);
  std::vector<std::string> forms;
  std::unordered_set<std::string> seen;
  bool known = false;
  for (const Dictionary& dictionary : dictionaries_) {
    if (dictionary.speller->spell(query)) known = true;
    for (const std::string& stem : dictionary.speller->stem(query)) {
      for (const DictionaryEntry& entry : dictionary.words->entriesOf(stem)) {
        for (std::string& form : dictionary.rules.expand(entry.word, entry.flags)) {
          if (seen.insert(form).second) forms.push_back(std::move(form));
        }
      }
    }
  }
  if ((known || forms.empty()) && !seen.contains(query)) forms.insert(forms.begin(), query);
  return forms;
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
