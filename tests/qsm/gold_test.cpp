// The word-forms generator with the installed dictionaries and word lists
// (qsm.ini of tools/qsm) against the hand-written gold tables, one table test
// per language, and the round trip word -> forms -> each form's lemmas.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/morph/word_forms.h"
#include "shared_generator.h"

namespace quistrel::morph {
namespace {

const std::string kSource = QUISTREL_SOURCE_DIR;

using GoldTable = std::map<std::string, std::vector<std::string>>;

GoldTable readGold(const std::string& language) {
  GoldTable table;
  std::ifstream in(kSource + "/tests/qsm/gold/" + language + ".tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    std::string word, wordClass, forms, form;
    std::getline(fields, word, '\t');
    std::getline(fields, wordClass, '\t');
    std::getline(fields, forms);
    std::istringstream each(forms);
    while (each >> form) table[word].push_back(form);
  }
  return table;
}

// ё and е are one letter in the comparison, as Russian print writes either.
std::string folded(std::string word) {
  for (std::size_t at; (at = word.find("ё")) != std::string::npos;) word.replace(at, 2, "е");
  return word;
}

class QsmGoldTest : public SharedGenerator<testing::TestWithParam<const char*>> {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    const auto settings = readQsmSettings(kSource + "/tools/qsm/qsm.ini", error);
    ASSERT_TRUE(settings) << error;
    loadGenerator(*settings);
  }
};

// The figures bench/morph_gold.sh prints; the bounds are the targets, so
// that a change that loses forms or lets wrong ones in is caught.
TEST_P(QsmGoldTest, FormsMatchTheGoldTable) {
  const std::string language = GetParam();
  const GoldTable gold = readGold(language);
  ASSERT_EQ(gold.size(), 40u);
  std::size_t right = 0, given = 0, wanted = 0;
  std::ostringstream differences;
  for (const auto& [word, forms] : gold) {
    std::set<std::string> want, got;
    for (const auto& form : forms) want.insert(folded(form));
    for (const auto& form : generator().formsOf(word)) got.insert(folded(form));
    for (const auto& form : got) {
      if (want.contains(form))
        ++right;
      else
        differences << word << ": extra " << form << "\n";
    }
    for (const auto& form : want) {
      if (!got.contains(form)) differences << word << ": missing " << form << "\n";
    }
    given += got.size();
    wanted += want.size();
  }
  const double precision = double(right) / given, recall = double(right) / wanted;
  EXPECT_GE(precision, 0.98) << differences.str();
  EXPECT_GE(recall, 0.95) << differences.str();
}

// Both ways of finding lemmas: the one qsm answers with, and the one
// counting by dictionary form uses.
TEST_P(QsmGoldTest, EveryFormLeadsBackToItsWord) {
  int failures = 0;
  for (const auto& [word, forms] : readGold(GetParam())) {
    for (const std::string& form : generator().formsOf(word)) {
      for (const auto& lemmas : {generator().lemmasOf(form), generator().countingLemmasOf(form)}) {
        if (std::find(lemmas.begin(), lemmas.end(), word) == lemmas.end() && ++failures <= 10)
          ADD_FAILURE() << word << " gives " << form << ", whose lemmas do not hold " << word;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, QsmGoldTest, testing::Values("en", "ru"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

bool has(const std::vector<std::string>& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

class QsmFormsTest : public QsmGoldTest {};

// The faults users met: unrelated words, derivations and missing irregular forms.
TEST_F(QsmFormsTest, GivesInflectionsOfTheSameEntryOnly) {
  struct Case {
    const char* word;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases{
      {"be", {"am", "is", "are", "was", "were", "been", "being"}, {"bed", "beth", "best"}},
      {"go", {"goes", "went", "gone", "going"}, {"goth", "goer", "goers", "goings", "go's"}},
      {"house", {"houses", "housed", "housing"}, {"rehouse", "rehoused", "house's"}},
      {"child", {"children"}, {"child's"}},
      {"идти", {"иду", "идёшь", "идёт", "шёл", "шла", "шли"}, {}},
      // Z makes adverbs: винно is no form of винный (red's красно is its short form).
      {"винный", {"винного", "винными"}, {"винно"}},
      {"красный", {"красного", "красна", "красно", "краснее"}, {}},
      // ребёнок takes the rules of котёнок, but ребята is a word of its own.
      {"ребёнок", {"ребёнка", "дети", "детьми"}, {"ребята", "ребятами"}},
      // An irregular third person stands in for the regular one.
      {"have", {"has", "had", "having"}, {"haves"}},
      // A pronoun takes no endings of a class it is not used in (the noun he).
      {"he", {"him", "his", "himself"}, {"hes"}},
      // A pronoun's plural that the word lists, knowing an adjective only, lack.
      {"other", {"others"}, {}},
      // An irregular past stands in for the regular one (no "flied",
      // "leaved", "payed"), not a participle in -n (showed, melted), a -t
      // past of the same stem (dreamt) nor the verbs with both in use (lied,
      // of another sense, and lay).
      {"fly", {"flew", "flown"}, {"flied"}},
      {"leave", {"left", "leaves"}, {"leaved"}},
      {"pay", {"paid"}, {"payed"}},
      {"show", {"showed", "shown"}, {}},
      // A past as the verb stands: WordNet spells putting, not putted.
      {"put", {"puts", "putting"}, {"putted"}},
      {"stop", {"stopped", "stopping"}, {}},
      {"melt", {"melted", "molten"}, {}},
      {"dream", {"dreamed", "dreamt"}, {}},
      {"hang", {"hung", "hanged"}, {}},
      {"lie", {"lies", "lay", "lain", "lied", "lying"}, {}},
      // An irregular plural stands in for the regular one of a word that is
      // a verb as well (mouses would be the verb's); a noun only keeps both.
      {"mouse", {"mice"}, {"mouses"}},
      {"penny", {"pence", "pennies"}, {}},
      {"mother-in-law", {"mothers-in-law"}, {"mother-in-laws"}},
      // A verb not in the tagged texts whose -ing form is a word of its own.
      {"leaf", {"leaves", "leafs", "leafed", "leafing"}, {}},
      // Comparison by endings: short words, not participles (left) nor words
      // of two syllables the endings do not suit (opener is a noun).
      {"open", {"opens", "opened"}, {"opener", "openest"}},
      {"left", {}, {"lefter", "leftest"}},
      {"narrow", {"narrower", "narrowest"}, {}},
      // -man: men of a compound of man only.
      {"human", {"humans"}, {"humen"}},
      // A word of the word lists that no entry holds, only a spelling.
      {"scissors", {"scissors"}, {"scissor", "scissored"}},
      // A dictionary form gives its own lemma's forms, not those of a word
      // it is a form of (the imperative of мыть, the past of стечь).
      {"мой", {"моего", "моя", "мои"}, {"мыть", "моет"}},
      {"стекло", {"стёкла", "стекол"}, {"стечь", "стекли"}},
      // Forms of a rarer word of the same spelling merged into the entry:
      // пи́сать, and весь (village) beside the pronoun.
      {"писать", {"пишу", "пишет", "писал"}, {"писаю", "писает"}},
      {"весь", {"всего", "всё", "все"}, {"веси", "весью"}},
      // One pronoun with its feminine, neuter and plural, and the
      // possessives the analyser does not know.
      {"он", {"она", "её", "оно", "они", "ими"}, {}},
      {"наш", {"нашего", "наша", "наши"}, {}},
      // Forms the analyser gives to a numbered word of its spelling (есть¹,
      // eat; год²); есть is a verb of its own beside the form of быть.
      {"есть", {"ем", "ест", "едят", "ел"}, {"был", "будет"}},
      {"год", {"года", "лет"}, {}},
      // Made of the past and the present: past and present adverbial
      // participles, imperatives the dictionary spells in both numbers and
      // no other word's rules make (буди is будить's, not быть's).
      {"пить", {"пив", "пей", "пейте"}, {"пья"}},
      {"учиться", {"учившись", "учась", "учись", "учитесь"}, {}},
      {"давать", {"давай", "давая"}, {"дай"}},
      {"хотеть", {"хотев", "хотя"}, {"хоть"}},
      {"быть", {"быв", "будь"}, {"буди", "будите", "будя"}},
      // Forms of another stem, kept as entries: лечь, the numerals.
      {"лечь", {"лёг", "легла", "ляг", "лягте"}, {}},
      {"три", {"трёх", "тремя"}, {"трите"}},
      {"восемь", {"восьми", "восемью"}, {}},
      {"пятьдесят", {"пятидесяти", "пятьюдесятью"}, {}},
      // нёбо (palate) is a word of its own; вы no short form of высокий.
      {"небо", {"неба", "небеса"}, {"нёба", "нёбо"}},
      {"высокий", {"высок", "выше"}, {"вы"}},
      // The genitive of a noun in the plural only, an entry of its own.
      {"сани", {"санями", "саней"}, {}},
      {"обои", {"обоям", "обоев"}, {"обо"}},
      // An archaic past of the lists is no form, and the regular one stays
      // (worked, not wrought); the modal verbs keep their pasts; the
      // archaic present of быть is none.
      {"work", {"worked", "works"}, {"wrought"}},
      {"can", {"could", "cans"}, {}},
      {"will", {"would"}, {}},
      {"быть", {"есть", "будут"}, {"есмь", "суть"}},
      // Verbs whose present and past hunspell-ru keeps as entries of their
      // own, and those of a prefix, taken over from the same stem with
      // another prefix or none (сотру of стереть, выйду of зайти's зайду).
      {"тереть", {"тру", "трёт", "тёр", "тёрла", "три"}, {}},
      {"стереть", {"сотру", "сотрёт", "стёр", "стёрли", "сотри"}, {}},
      {"нести", {"нёс", "несла"}, {}},
      {"унести", {"унёс", "унесла", "унесут"}, {}},
      {"выйти", {"выйду", "выйдет", "вышел", "вышла", "вышли", "выйди"}, {}},
      {"уйти", {"уйду", "ушёл", "ушла"}, {}},
      {"выслать", {"вышлю", "вышлет", "вышли", "выслал"}, {"вышел"}},
      {"класть", {"клади", "кладут"}, {}},
      // Short forms hunspell-ru keeps as entries of their own, but not a
      // pronoun's for an adjective that looks like its full form (самый).
      {"пьяный", {"пьян", "пьяна", "пьяно", "пьяны"}, {}},
      {"чёрный", {"чёрен", "черна", "черны", "чернее"}, {}},
      {"самый", {"самого"}, {"сам", "сама"}},
      // The past of a verb in -нуть or -сти kept as an entry of its own.
      {"гаснуть", {"гас", "гасла", "гасли", "гаснет"}, {}},
      {"трясти", {"тряс", "трясла", "трясут"}, {}},
      // A noun that looks like a verb with a prefix (в-есть) takes none of
      // the forms of another verb (вёл).
      {"весть", {"вести", "вестью"}, {"вел", "вела"}},
  };
  for (const Case& c : cases) {
    const auto forms = generator().formsOf(c.word);
    for (const auto& form : c.present) EXPECT_TRUE(has(forms, form)) << c.word << ": " << form;
    for (const auto& form : c.absent) EXPECT_FALSE(has(forms, form)) << c.word << ": " << form;
  }
}

TEST_F(QsmFormsTest, AWordOfTwoEntriesGivesTheFormsOfBoth) {
  const auto lemmas = generator().lemmasOf("стали");
  EXPECT_EQ(std::set<std::string>(lemmas.begin(), lemmas.end()),
            (std::set<std::string>{"сталь", "стать"}));
  const auto forms = generator().formsOf("стали");
  for (const char* form : {"сталью", "сталях", "стал", "станет"}) EXPECT_TRUE(has(forms, form));
  // An irregular form is no lemma of its own; an unknown word has none.
  EXPECT_EQ(generator().lemmasOf("went"), std::vector<std::string>{"go"});
  EXPECT_EQ(generator().lemmasOf("людьми"), std::vector<std::string>{"человек"});
  EXPECT_EQ(generator().lemmasOf("Домами"), std::vector<std::string>{"дом"});
  EXPECT_TRUE(generator().lemmasOf("qwzxv").empty());
  // A word of its own that shares one spelling with an irregular form keeps
  // its inflections to itself.
  EXPECT_EQ(generator().lemmasOf("saws"), std::vector<std::string>{"saw"});
  EXPECT_EQ(generator().lemmasOf("жгута"), std::vector<std::string>{"жгут"});
  // A form made of others leads back to its verb.
  EXPECT_EQ(generator().lemmasOf("учившись"), std::vector<std::string>{"учиться"});
  EXPECT_EQ(generator().lemmasOf("давая"), std::vector<std::string>{"давать"});
  EXPECT_TRUE(has(generator().lemmasOf("пейте"), "пить"));
  EXPECT_EQ(generator().lemmasOf("ножниц"), std::vector<std::string>{"ножницы"});
  // A form taken over from the verb of another prefix leads back to its own.
  EXPECT_EQ(generator().lemmasOf("выйду"), std::vector<std::string>{"выйти"});
  EXPECT_EQ(generator().lemmasOf("сотру"), std::vector<std::string>{"стереть"});
  EXPECT_EQ(generator().lemmasOf("пьяна"), std::vector<std::string>{"пьяный"});
  EXPECT_EQ(generator().countingLemmasOf("вышел"), std::vector<std::string>{"выйти"});
}

}  // namespace
}  // namespace quistrel::morph
