// The Russian verb forms made from others: which candidates each verb gets,
// what the dictionary must spell for each, and the way back from a form to
// the words it was made of.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/morph/russian_endings.h"

namespace quistrel::morph {
namespace {

struct VerbCase {
  const char* lemma;
  std::vector<std::string> forms;  // what the suffix rules give
  // Each expected candidate with the words that must be spelled for it.
  std::map<std::string, std::vector<std::string>> derived;
};

void PrintTo(const VerbCase& c, std::ostream* os) { *os << c.lemma; }

class DerivedVerbFormsTest : public testing::TestWithParam<VerbCase> {};

TEST_P(DerivedVerbFormsTest, MadeFromThePastAndThePresent) {
  const VerbCase& c = GetParam();
  std::map<std::string, std::vector<std::string>> derived;
  for (const DerivedVerbForm& form : derivedVerbForms(c.lemma, c.forms))
    derived[form.form] = form.spelled;
  EXPECT_EQ(derived, c.derived);
  // Each leads back to the verb: its infinitive, or a third person plural of it.
  for (const auto& [form, spelled] : derived) {
    const VerbSources sources = verbSourcesOf(form);
    const auto& inf = sources.infinitives;
    const bool found = std::find(inf.begin(), inf.end(), c.lemma) != inf.end() ||
                       std::any_of(c.forms.begin(), c.forms.end(), [&](const std::string& own) {
                         const auto& third = sources.thirdPersons;
                         return std::find(third.begin(), third.end(), own) != third.end();
                       });
    EXPECT_TRUE(found) << form;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Verbs, DerivedVerbFormsTest,
    testing::Values(
        // A vowel stem: -й, -я; the past participle needs no spelling.
        VerbCase{"читать",
                 {"читать", "читают", "читал"},
                 {{"читав", {}},
                  {"читай", {"читай", "читайте"}},
                  {"читайте", {"читай", "читайте"}},
                  {"читая", {"читая"}}}},
        // A stem in ь: пей; no participle.
        VerbCase{"пить",
                 {"пить", "пьют", "пил"},
                 {{"пив", {}}, {"пей", {"пей", "пейте"}}, {"пейте", {"пей", "пейте"}}}},
        // A consonant: -и or -ь, the dictionary decides; -а after ч.
        VerbCase{"учиться",
                 {"учиться", "учатся", "учился"},
                 {{"учившись", {}},
                  {"учись", {"учись", "учитесь"}},
                  {"учитесь", {"учись", "учитесь"}},
                  {"учься", {"учься", "учьтесь"}},
                  {"учьтесь", {"учься", "учьтесь"}},
                  {"учась", {"учась"}}}},
        // -авать: of the infinitive's stem, not of дают.
        VerbCase{"давать",
                 {"давать", "дают", "давал"},
                 {{"давав", {}},
                  {"давай", {"давай", "давайте"}},
                  {"давайте", {"давай", "давайте"}},
                  {"давая", {"давая"}}}},
        // No past in -л: no past participle (лёгши is out of use).
        VerbCase{"лечь",
                 {"лечь", "лягут", "легла"},
                 {{"ляги", {"ляги", "лягите"}},
                  {"лягите", {"ляги", "лягите"}},
                  {"лягь", {"лягь", "лягьте"}},
                  {"лягьте", {"лягь", "лягьте"}},
                  {"ляга", {"ляга"}}}},
        // Not a verb: nothing, whatever its forms end in.
        VerbCase{"ребёнок", {"ребёнок", "ребят"}, {}},
        VerbCase{"мать", {"мать", "матери", "матерей", "матерям"}, {}}),
    [](const testing::TestParamInfo<VerbCase>& info) {
      return "case" + std::to_string(info.index);
    });

// Short words and bare endings give no source without a stem.
TEST(VerbSourcesTest, ShortWordsGiveNothingWithoutAStem) {
  for (const char* word : {"", "и", "те", "ся", "сь", "й", "в", "вши", "тесь"}) {
    const VerbSources sources = verbSourcesOf(word);
    for (const auto& list : {sources.infinitives, sources.thirdPersons}) {
      for (const std::string& source : list)
        EXPECT_GT(source.size(), std::string_view("ут").size()) << word << ": " << source;
    }
  }
}

// A noun in the plural only: its genitive's possible spellings, each of
// which leads back to it; nothing for a noun with a singular.
TEST(PluralOnlyGenitivesTest, SpellingsAndTheWayBack) {
  struct Case {
    const char* lemma;
    std::vector<std::string> forms;
    std::vector<std::string> genitives;
  };
  const std::vector<Case> cases{
      {"ножницы",
       {"ножницы", "ножницам", "ножницами", "ножницах"},
       {"ножниц", "ножницов", "ножницей"}},
      {"сутки",
       {"сутки", "суткам", "сутками", "сутках"},
       {"сутк", "сутков", "суткей", "суток", "сутек"}},
      {"обои", {"обои", "обоям", "обоями", "обоях"}, {"обоев"}},
      {"дрова", {"дрова", "дровам", "дровами", "дровах"}, {"дров", "дровов", "дровей"}},
      // A singular among the forms, or no case at all: not plural only.
      {"вода", {"вода", "воды", "водам", "водами", "водах"}, {}},
      {"такси", {"такси"}, {}},
      {"стол", {"стол", "столам"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pluralOnlyGenitives(c.lemma, c.forms), c.genitives) << c.lemma;
    for (const std::string& genitive : c.genitives) {
      const auto nouns = pluralOnlyNounsOf(genitive);
      EXPECT_NE(std::find(nouns.begin(), nouns.end(), c.lemma), nouns.end()) << genitive;
    }
  }
}

}  // namespace
}  // namespace quistrel::morph
