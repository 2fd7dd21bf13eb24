// The pieces that decide what an inflection is: suffix rules limited to the
// inflectional flags, the regular English endings and their bases, and the
// word lists of irregular forms and word classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/morph/affix_rules.h"
#include "core/morph/dictionary_words.h"
#include "core/morph/english_endings.h"
#include "core/morph/file_text.h"
#include "core/morph/form_index.h"
#include "core/morph/irregular_forms.h"

namespace quistrel::morph {
namespace {

std::vector<std::string> sorted(std::vector<std::string> forms) {
  std::sort(forms.begin(), forms.end());
  return forms;
}

TEST(InflectTest, AppliesOnlyTheInflectionalSuffixesAndNoPrefix) {
  const AffixRules rules = AffixRules::parse(
      "SFX S Y 1\nSFX S 0 s .\n"
      "SFX R Y 1\nSFX R 0 er .\n"
      "SFX X Y 1\nSFX X 0 able/S .\n"
      "PFX U Y 1\nPFX U 0 un .\n");
  const auto flags = rules.parseFlagList("SX");
  // R (an agent noun) is not among the flags; the prefix U never applies.
  EXPECT_EQ(sorted(rules.inflect("walk", "SRU", flags)), sorted({"walk", "walks"}));
  // A continuation applies only when its flag is inflectional too.
  EXPECT_EQ(sorted(rules.inflect("drink", "X", rules.parseFlagList("X"))),
            sorted({"drink", "drinkable"}));
  EXPECT_EQ(sorted(rules.inflect("drink", "X", flags)),
            sorted({"drink", "drinkable", "drinkables"}));
  // No flag list: every suffix, still no prefix.
  EXPECT_EQ(sorted(rules.inflect("walk", "SRU", {})), sorted({"walk", "walks", "walker"}));
}

struct EndingsCase {
  const char* word;
  WordClass wordClass;
  std::vector<std::string> forms;  // in any order
};

void PrintTo(const EndingsCase& c, std::ostream* os) { *os << c.word; }

class RegularEndingsTest : public testing::TestWithParam<EndingsCase> {};

TEST_P(RegularEndingsTest, FollowTheSpellingRules) {
  std::vector<std::string> forms;
  for (const RegularForm& regular : regularEndings(GetParam().word, GetParam().wordClass))
    forms.push_back(regular.form);
  EXPECT_EQ(sorted(forms), sorted(GetParam().forms));
  // Every candidate leads back to its word.
  for (const std::string& form : forms) {
    const auto bases = possibleBases(form);
    EXPECT_NE(std::find(bases.begin(), bases.end(), GetParam().word), bases.end()) << form;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, RegularEndingsTest,
    testing::Values(EndingsCase{"walk", WordClass::Verb, {"walks", "walked", "walking"}},
                    // One syllable: the consonant doubles; two: either may be right.
                    EndingsCase{"stop", WordClass::Verb, {"stops", "stopped", "stopping"}},
                    EndingsCase{"visit",
                                WordClass::Verb,
                                {"visits", "visited", "visitted", "visiting", "visitting"}},
                    EndingsCase{"try", WordClass::Verb, {"tries", "tried", "trying"}},
                    EndingsCase{"make", WordClass::Verb, {"makes", "maked", "making"}},
                    EndingsCase{"see", WordClass::Verb, {"sees", "seed", "seeing"}},
                    EndingsCase{"die", WordClass::Verb, {"dies", "died", "dying"}},
                    EndingsCase{"be", WordClass::Verb, {"bes", "bed", "being"}},
                    EndingsCase{"go", WordClass::Verb, {"goes", "goed", "going"}},
                    EndingsCase{"panic",
                                WordClass::Verb,
                                {"panics", "paniced", "panicked", "panicing", "panicking"}},
                    EndingsCase{"box", WordClass::Noun, {"boxes"}},
                    EndingsCase{"church", WordClass::Noun, {"churches"}},
                    EndingsCase{"city", WordClass::Noun, {"cities"}},
                    EndingsCase{"day", WordClass::Noun, {"days"}},
                    EndingsCase{"potato", WordClass::Noun, {"potatoes", "potatos"}},
                    // -man: a compound of man or not (human); the dictionary decides.
                    EndingsCase{"woman", WordClass::Noun, {"women", "womans"}},
                    EndingsCase{"human", WordClass::Noun, {"humen", "humans"}},
                    EndingsCase{"big", WordClass::Adjective, {"bigger", "biggest"}},
                    EndingsCase{"happy", WordClass::Adjective, {"happier", "happiest"}},
                    EndingsCase{"late", WordClass::Adjective, {"later", "latest"}},
                    EndingsCase{"fast", WordClass::Adverb, {"faster", "fastest"}},
                    // Two syllables take -er, -est after y, -ow, -le, -er only;
                    // longer words none (more open, most modern).
                    EndingsCase{"narrow", WordClass::Adjective, {"narrower", "narrowest"}},
                    EndingsCase{"simple", WordClass::Adjective, {"simpler", "simplest"}},
                    EndingsCase{"unhappy", WordClass::Adjective, {"unhappier", "unhappiest"}},
                    EndingsCase{"open", WordClass::Adjective, {}},
                    EndingsCase{"modern", WordClass::Adjective, {}},
                    EndingsCase{"beautiful", WordClass::Adjective, {}}),
    [](const testing::TestParamInfo<EndingsCase>& info) { return std::string(info.param.word); });

TEST(IrregularFormsTest, ReadsWordNetListsAndOurs) {
  IrregularForms irregular;
  irregular.addList(
      "went go\r\nbetter good well\nages_of_man age_of_man\n# a comment line\nlonely\n"
      "children child\n",
      WordClass::Verb);
  irregular.addList("me I\nwent wend\n", std::nullopt);
  EXPECT_EQ(irregular.lemmasOf("went"), (std::vector<std::string>{"go", "wend"}));
  EXPECT_EQ(irregular.lemmasOf("better"), (std::vector<std::string>{"good", "well"}));
  EXPECT_EQ(irregular.formsOf("I"), std::vector<std::string>{"me"});
  EXPECT_TRUE(irregular.lemmasOf("ages_of_man").empty());
  EXPECT_TRUE(irregular.lemmasOf("lonely").empty());
  EXPECT_TRUE(irregular.lemmasOf("#").empty());
  EXPECT_TRUE(irregular.hasFormsOfClass("go", WordClass::Verb));
  EXPECT_FALSE(irregular.hasFormsOfClass("go", WordClass::Noun));
  EXPECT_FALSE(irregular.hasFormsOfClass("wend", WordClass::Verb));  // from the list of no class
  EXPECT_TRUE(irregular.hasFormsOfNoClass("I"));
  EXPECT_FALSE(irregular.hasFormsOfNoClass("go"));
}

// An archaic form taken out: the lemma keeps its other forms, and a lemma
// left with no past of its class has no irregular forms of that class.
TEST(IrregularFormsTest, ForgetsTheLinksOfAListOfFormsThatAreNone) {
  IrregularForms irregular;
  irregular.addList("wrought work\nwent go\nbetter good well\n", WordClass::Verb);
  irregular.addList("me I\nmy I\n", std::nullopt);
  irregular.removeList("# a comment\nwrought work\nbetter well\nmy I\nmissing word\nalone\n");
  EXPECT_TRUE(irregular.lemmasOf("wrought").empty());
  EXPECT_TRUE(irregular.formsOf("work").empty());
  EXPECT_FALSE(irregular.hasFormsOfClass("work", WordClass::Verb));
  EXPECT_EQ(irregular.lemmasOf("better"), std::vector<std::string>{"good"});
  EXPECT_TRUE(irregular.hasFormsOfClass("good", WordClass::Verb));
  EXPECT_EQ(irregular.lemmasOf("went"), std::vector<std::string>{"go"});
  EXPECT_EQ(irregular.formsOf("I"), std::vector<std::string>{"me"});
  EXPECT_TRUE(irregular.hasFormsOfNoClass("I"));
}

TEST(WordClassesTest, KeepsTheClassesSeenInTaggedTextsWhereThereAreAny) {
  WordClasses classes;
  // The licence lines begin with blanks; the tagged-sense count follows the
  // pointer symbols.
  classes.addIndex(
      "  1 This software and database is being provided\n"
      "have n 1 3 @ ~ + 1 0 10529231\n"
      "rare n 1 1 @ 1 0 00000001\n"
      "a_cappella n 1 1 @ 1 1 00000002\n",
      WordClass::Noun);
  classes.addIndex("have v 19 6 ! @ ~ * $ + 19 18 02203362\nrare v 1 0 1 0 00000003\n",
                   WordClass::Verb);
  EXPECT_EQ(classes.classesOf("have"), std::vector<WordClass>{WordClass::Verb});
  EXPECT_EQ(classes.classesOf("rare"), (std::vector<WordClass>{WordClass::Noun, WordClass::Verb}));
  // Asked for the classes seen in use only: none.
  EXPECT_TRUE(classes.classesOf("rare", true).empty());
  EXPECT_EQ(classes.classesOf("have", true), std::vector<WordClass>{WordClass::Verb});
  EXPECT_TRUE(classes.classesOf("a_cappella").empty());
  EXPECT_TRUE(classes.classesOf("1").empty());
  EXPECT_TRUE(classes.contains("have"));
}

// The index of forms is the inverse of inflect(): every form of every entry
// leads back to it, whether the forms are hashed without being made (rules
// without continuations) or made, and read back through one suffix or two
// (the fixture's twofold suffix).
void expectEveryFormLeadsBack(const AffixRules& rules, const DictionaryWords& words,
                              const std::vector<Flag>& inflectional) {
  const FormIndex index(words, rules, inflectional);
  for (const DictionaryEntry& entry : words.entries()) {
    for (const std::string& form : rules.inflect(entry.word, entry.flags, inflectional)) {
      const auto roots = index.rootsOf(form);
      EXPECT_NE(std::find(roots.begin(), roots.end(), entry.word), roots.end())
          << form << " of " << entry.word;
    }
  }
}

TEST(FormIndexTest, FindsTheEntriesWhoseOwnSuffixesMakeTheForm) {
  const AffixRules rules = AffixRules::parse(
      "NEEDAFFIX !\nSFX N Y 3\nSFX N 0 а [^ь]\nSFX N ь и ь\nSFX N ь ью ь\n"
      "SFX S Y 1\nSFX S 0 s .\n");
  const DictionaryWords words("4\nстали/S\nсталь/N\nдом/N\nпсевдо/!N\n");
  const FormIndex onlyN(words, rules, rules.parseFlagList("N"));
  using Roots = std::vector<std::string_view>;
  EXPECT_EQ(onlyN.rootsOf("стали"), (Roots{"стали", "сталь"}));  // in file order
  EXPECT_EQ(onlyN.rootsOf("дома"), Roots{"дом"});
  EXPECT_EQ(onlyN.rootsOf("псевдоа"), Roots{"псевдо"});
  for (const char* noForm : {"псевдо", "домы", "доми", "сталиs", "Дома", ""})
    EXPECT_TRUE(onlyN.rootsOf(noForm).empty()) << noForm;
  EXPECT_EQ(FormIndex(words, rules, {}).rootsOf("сталиs"), Roots{"стали"});
  expectEveryFormLeadsBack(rules, words, {});

  // A rule may replace the whole root; no root is read out of broken UTF-8.
  const AffixRules whole =
      AffixRules::parse("FULLSTRIP\nSFX I Y 2\nSFX I идти шёл идти\nSFX I 0 ём .\n");
  const DictionaryWords irregular("1\nидти/I\n");
  const FormIndex wholeRoots(irregular, whole, {});
  EXPECT_EQ(wholeRoots.rootsOf("шёл"), Roots{"идти"});
  EXPECT_EQ(wholeRoots.rootsOf("идтиём"), Roots{"идти"});
  for (const char* broken : {"\xff", "\xd1", "шё\xd0", "\x91ёл"})
    EXPECT_TRUE(wholeRoots.rootsOf(broken).empty()) << broken;
  expectEveryFormLeadsBack(whole, irregular, {});

  std::string error;
  const std::string fixture = std::string(QUISTREL_SOURCE_DIR) + "/tests/qsm/fixture/tiny";
  const auto aff = readFileText(fixture + ".aff", error);
  const auto dic = readFileText(fixture + ".dic", error);
  ASSERT_TRUE(aff && dic) << error;
  const AffixRules twofold = AffixRules::parse(*aff);
  const DictionaryWords fixtureWords(*dic);
  expectEveryFormLeadsBack(twofold, fixtureWords, {});
  expectEveryFormLeadsBack(twofold, fixtureWords, twofold.parseFlagList("NSX"));
  EXPECT_EQ(FormIndex(fixtureWords, twofold, {}).rootsOf("drinkables"), Roots{"drink"});
}

}  // namespace
}  // namespace quistrel::morph
