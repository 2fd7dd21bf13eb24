// The affix engine against the installed Russian and English dictionaries,
// with libhunspell as the oracle: every form we generate is a word hunspell
// accepts and stems back to its entry, and every word of a real text that
// hunspell knows is among the forms we generate for its stems.
#include <hunspell/hunspell.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/morph/affix_rules.h"
#include "core/morph/dictionary_words.h"
#include "core/morph/file_text.h"
#include "core/morph/form_index.h"
#include "core/text/codepage.h"

namespace quistrel::morph {
namespace {

struct LoadedDictionary {
  std::string dicText;
  AffixRules rules;
  std::unique_ptr<DictionaryWords> words;
  std::unique_ptr<Hunspell> speller;
};

LoadedDictionary loadDictionary(const std::string& base) {
  std::string error;
  const auto aff = readFileText(base + ".aff", error);
  auto dic = readFileText(base + ".dic", error);
  EXPECT_TRUE(aff && dic) << base << ": " << error;
  LoadedDictionary d;
  if (!aff || !dic) return d;
  d.dicText = *dic;
  d.rules = AffixRules::parse(*aff);
  d.words = std::make_unique<DictionaryWords>(std::move(*dic));
  d.speller = std::make_unique<Hunspell>((base + ".aff").c_str(), (base + ".dic").c_str());
  return d;
}

// Lower-case runs of Latin or Cyrillic letters; words with a capital are left
// out, as their entries may be capitalised.
std::set<std::string> lowerCaseWordsOf(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  bool hasCapital = false;
  auto finish = [&] {
    if (!word.empty() && !hasCapital) words.insert(word);
    word.clear();
    hasCapital = false;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decodeUtf8(text, pos);
    const bool lower = (c >= U'a' && c <= U'z') || (c >= U'а' && c <= U'я') || c == U'ё';
    const bool upper = (c >= U'A' && c <= U'Z') || (c >= U'А' && c <= U'Я') || c == U'Ё';
    if (!lower && !upper) {
      finish();
      continue;
    }
    hasCapital = hasCapital || upper;
    appendUtf8(word, c);
  }
  finish();
  return words;
}

class QsmRealDictionaryTest : public testing::TestWithParam<const char*> {};

TEST_P(QsmRealDictionaryTest, EveryGeneratedFormIsAWordOfItsEntry) {
  const LoadedDictionary d = loadDictionary(std::string("/usr/share/hunspell/") + GetParam());
  ASSERT_TRUE(d.speller);
  int failures = 0;
  std::size_t lineNumber = 0, forms = 0, pos = d.dicText.find('\n') + 1;
  std::string unescaped;
  while (pos < d.dicText.size() && failures < 10) {
    std::size_t end = d.dicText.find('\n', pos);
    if (end == std::string::npos) end = d.dicText.size();
    const std::string_view line(d.dicText.data() + pos, end - pos);
    pos = end + 1;
    if (++lineNumber % 37 != 0) continue;  // a spread sample keeps this quick
    const DictionaryEntry entry = splitDictionaryLine(line, unescaped);
    for (const std::string& form : d.rules.expand(entry.word, entry.flags)) {
      ++forms;
      const auto stems = d.speller->stem(form);
      const bool stemsBack = std::find(stems.begin(), stems.end(), entry.word) != stems.end();
      if (!d.speller->spell(form) || !stemsBack) {
        ADD_FAILURE() << line << " gives " << form
                      << ", which hunspell does not take for a form of it";
        ++failures;
      }
    }
  }
  EXPECT_GT(forms, lineNumber / 37);
}

TEST_P(QsmRealDictionaryTest, EveryKnownWordOfATextIsAmongItsStemsForms) {
  const std::string base = std::string("/usr/share/hunspell/") + GetParam();
  const LoadedDictionary d = loadDictionary(base);
  ASSERT_TRUE(d.speller);
  const std::string textPath =
      std::string(GetParam()) == "ru_RU"
          ? std::string(QUISTREL_CORPUS_DIR) + "/ru/Пушкин-проза/Дубровский.txt"
          : std::string(QUISTREL_CORPUS_DIR) + "/en/kjv-genesis-exodus.txt";
  std::string error;
  auto text = readFileText(textPath, error);
  ASSERT_TRUE(text) << textPath << ": " << error;
  text->resize(std::min<std::size_t>(text->size(), 300000));
  int known = 0, failures = 0;
  for (const std::string& word : lowerCaseWordsOf(*text)) {
    if (!d.speller->spell(word)) continue;
    ++known;
    bool found = false;
    for (const std::string& stem : d.speller->stem(word)) {
      for (const DictionaryEntry& entry : d.words->entriesOf(stem)) {
        const auto forms = d.rules.expand(entry.word, entry.flags);
        found = found || std::find(forms.begin(), forms.end(), word) != forms.end();
      }
    }
    if (!found && ++failures <= 10)
      ADD_FAILURE() << word << " is missing from the forms of its stems";
  }
  EXPECT_GT(known, 1000);
}

// A dictionary of suffix rules only has the spelling of its lower-case and
// capitalized words answered by its entries (a FormIndex over every suffix
// flag), not by hunspell: a lower-case word is spelled where the entries
// make it, a capitalized one where they make it or its lower case. The
// answers must be hunspell's, for a text's words and what is left of them
// less a last letter (many no words), as they stand and capitalized.
TEST_P(QsmRealDictionaryTest, EntriesSpellAsHunspellDoesWhereRulesAreSuffixesOnly) {
  const std::string base = std::string("/usr/share/hunspell/") + GetParam();
  const LoadedDictionary d = loadDictionary(base);
  ASSERT_TRUE(d.speller);
  if (!d.rules.suffixesOnly()) GTEST_SKIP() << GetParam() << " is spelled by hunspell itself";
  const FormIndex spelling(*d.words, d.rules, {});
  const auto made = [&](const std::u32string& word) {
    return !spelling.rootsOf(utf8Of(word)).empty();
  };
  std::string error;
  auto text =
      readFileText(std::string(QUISTREL_CORPUS_DIR) + "/ru/Пушкин-проза/Дубровский.txt", error);
  ASSERT_TRUE(text) << error;
  int spelled = 0, unspelled = 0, failures = 0;
  const auto check = [&](const std::u32string& asked, bool ours) {
    const bool theirs = d.speller->spell(utf8Of(asked));
    ++(theirs ? spelled : unspelled);
    if (theirs != ours && ++failures <= 10)
      ADD_FAILURE() << utf8Of(asked) << (theirs ? " is" : " is not") << " spelled by hunspell";
  };
  for (const std::string& word : lowerCaseWordsOf(*text)) {
    const std::u32string whole = codePointsOf(word);
    for (const std::u32string& lower : {whole, whole.substr(0, whole.size() - 1)}) {
      if (lower.empty() || lower[0] < U'а' || lower[0] > U'я') continue;
      check(lower, made(lower));
      std::u32string capitalized = lower;
      capitalized[0] = capitalized[0] - U'а' + U'А';
      check(capitalized, made(capitalized) || made(lower));
    }
  }
  EXPECT_GT(spelled, 1000);
  EXPECT_GT(unspelled, 1000);
}

INSTANTIATE_TEST_SUITE_P(Installed, QsmRealDictionaryTest, testing::Values("ru_RU", "en_US"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace quistrel::morph
