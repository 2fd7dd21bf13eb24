// The affix rule engine: conditions, stripping, cross products, twofold
// suffixes and the four flag notations, each on a few lines of .aff text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/morph/affix_rules.h"

namespace quistrel::morph {
namespace {

// Takes a copy and returns it sorted, because expand's order does not matter in these cases.
std::vector<std::string> sorted(std::vector<std::string> forms) {
  std::sort(forms.begin(), forms.end());
  return forms;
}

struct ExpansionCase {
  const char* name;
  const char* aff;
  const char* word;
  const char* flags;
  std::vector<std::string> forms;  // in any order
};

// S changes y to ies after a consonant and adds s otherwise; D adds ed; R and U are prefixes, only
// R with cross product (Y).
const char* const kEnglish =
    "SET UTF-8\n"
    "SFX S Y 3\n"
    "SFX S y ies [^aeiou]y\n"
    "SFX S 0 s [aeiou]y\n"
    "SFX S 0 s [^y]\n"
    "SFX D N 1\n"
    "SFX D 0 ed [^ey]\n"
    "PFX R Y 1\n"
    "PFX R 0 re .\n"
    "PFX U N 1\n"
    "PFX U 0 un .\n";

// N adds endings to a hard stem, and replaces the final ь on a soft one; Y swaps the ending ать,
// except after щ.
const char* const kRussian =
    "SET UTF-8\n"
    "SFX N Y 4\n"
    "SFX N 0 а [бвгдзклмнпрстфх]\n"
    "SFX N 0 ами [бвгдзклмнпрстфх]\n"
    "SFX N ь и ь\n"
    "SFX N ь ью ь\n"
    "SFX Y Y 2\n"
    "SFX Y ать аю [^щ]ать\n"
    "SFX Y ать ал тать\n";

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const ExpansionCase& c, std::ostream* os) { *os << c.name; }

class QsmExpansionTest : public testing::TestWithParam<ExpansionCase> {};

// Both sides are sorted, so only the set of forms counts here; order is checked in
// RootComesFirstThenSuffixesInRuleOrder.
TEST_P(QsmExpansionTest, GivesExactlyTheFormsTheRulesAllow) {
  const ExpansionCase& c = GetParam();
  const AffixRules rules = AffixRules::parse(c.aff);
  EXPECT_EQ(sorted(rules.expand(c.word, c.flags)), sorted(c.forms));
}

// For example, walk with SDR gives walks (S), walked (D), rewalk (R) and rewalks, because R and S
// both allow cross products, while D does not, so there is no "rewalked". In CrLfLineEnds, "flys"
// comes from the catch-all "." rule and "flies" from the y rule, which matches only if the \r is
// cut from the line. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Rules, QsmExpansionTest,
    testing::Values(
        ExpansionCase{"ConsonantYChangesToIes", kEnglish, "fly", "S", {"fly", "flies"}},
        ExpansionCase{"VowelYKeepsIt", kEnglish, "day", "S", {"day", "days"}},
        ExpansionCase{"NoFlagsGiveTheWordAlone", kEnglish, "day", "", {"day"}},
        ExpansionCase{"UnknownFlagIsIgnored", kEnglish, "day", "Sq", {"day", "days"}},
        ExpansionCase{"CrossProductCombinesBothSides",
                      kEnglish,
                      "walk",
                      "SDR",
                      {"walk", "walks", "walked", "rewalk", "rewalks"}},
        ExpansionCase{"PrefixWithoutCrossProductStaysAlone",
                      kEnglish,
                      "lock",
                      "SU",
                      {"lock", "locks", "unlock"}},
        ExpansionCase{"HardStemTakesEndings", kRussian, "дом", "N", {"дом", "дома", "домами"}},
        ExpansionCase{"SoftSignIsStripped", kRussian, "сталь", "N", {"сталь", "стали", "сталью"}},
        ExpansionCase{
            "ConditionCoversTheStrip", kRussian, "читать", "Y", {"читать", "читаю", "читал"}},
        ExpansionCase{"NegatedSetRefuses", kRussian, "щать", "Y", {"щать"}},
        ExpansionCase{"StripNeverTakesTheWholeWord",
                      "SET UTF-8\nSFX A Y 1\nSFX A ab x ab\n",
                      "ab",
                      "A",
                      {"ab"}},
        ExpansionCase{"FullStripAllowsIt",
                      "SET UTF-8\nFULLSTRIP\nSFX A Y 1\nSFX A ab x ab\n",
                      "ab",
                      "A",
                      {"ab", "x"}},
        ExpansionCase{"ConditionLongerThanWordFails",
                      "SET UTF-8\nSFX A Y 1\nSFX A 0 x abc\n",
                      "bc",
                      "A",
                      {"bc"}},
        ExpansionCase{"PrefixStripAndCondition",
                      "SET UTF-8\nPFX P Y 2\nPFX P a o a\nPFX P 0 x [^a]\n",
                      "ab",
                      "P",
                      {"ab", "ob"}},
        ExpansionCase{"TwofoldSuffix",
                      "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\nSFX X Y 1\nSFX X 0 able/S .\n",
                      "drink",
                      "X",
                      {"drink", "drinkable", "drinkables"}},
        ExpansionCase{"NeedAffixHidesTheRoot",
                      "SET UTF-8\nNEEDAFFIX !\nSFX S Y 1\nSFX S 0 s .\n",
                      "pseudo",
                      "!S",
                      {"pseudos"}},
        ExpansionCase{"PrefixNeedingASuffix",
                      "SET UTF-8\nNEEDAFFIX !\nPFX P Y 1\nPFX P 0 un/! .\nSFX S Y 1\nSFX S 0 s .\n",
                      "do",
                      "PS",
                      {"do", "dos", "undos"}},
        ExpansionCase{"OnlyInCompoundIsNoForm",
                      "SET UTF-8\nONLYINCOMPOUND c\nSFX S Y 1\nSFX S 0 s .\n",
                      "1th",
                      "cS",
                      {}},
        ExpansionCase{"LongFlags",
                      "SET UTF-8\nFLAG long\nSFX Aa Y 1\nSFX Aa 0 s .\nSFX Bb Y 1\nSFX Bb 0 ed .\n",
                      "walk",
                      "AaBb",
                      {"walk", "walks", "walked"}},
        ExpansionCase{"LongFlagsAreNotSingleBytes",
                      "SET UTF-8\nFLAG long\nSFX Aa Y 1\nSFX Aa 0 s .\nSFX a Y 1\nSFX a 0 ed .\n",
                      "walk",
                      "aA",
                      {"walk"}},
        ExpansionCase{"NumberFlags",
                      "SET UTF-8\nFLAG num\nSFX 101 Y 1\nSFX 101 0 s .\nSFX 7 Y 1\nSFX 7 0 ed .\n",
                      "walk",
                      "101,7",
                      {"walk", "walks", "walked"}},
        ExpansionCase{"Utf8Flags",
                      "SET UTF-8\nFLAG UTF-8\nSFX Ж Y 1\nSFX Ж 0 а .\nSFX ж Y 1\nSFX ж 0 у .\n",
                      "дом",
                      "Жж",
                      {"дом", "дома", "дому"}},
        ExpansionCase{
            "AliasFlags",
            "SET UTF-8\nAF 2\nAF SR\nAF D\nSFX S Y 1\nSFX S 0 s .\nSFX D N 1\nSFX D 0 ed .\n"
            "PFX R Y 1\nPFX R 0 re .\n",
            "walk",
            "1",
            {"walk", "walks", "rewalk", "rewalks"}},
        ExpansionCase{"CrLfLineEnds",
                      "SET UTF-8\r\nSFX S Y 2\r\nSFX S y ies [^aeiou]y\r\nSFX S 0 s .\r\n",
                      "fly",
                      "S",
                      {"fly", "flies", "flys"}},
        ExpansionCase{"CommentsAndMorphFieldsIgnored",
                      "# comment\nSET UTF-8\nSFX S Y 1 # one rule\nSFX S 0 s . po:plural\n",
                      "cat",
                      "S",
                      {"cat", "cats"}}),
    [](const testing::TestParamInfo<ExpansionCase>& info) { return std::string(info.param.name); });

// The expected order is the root, then the suffix forms in the order the flags appear in "RDS" (D,
// then S, although kEnglish declares S first), then the prefixed forms.
TEST(QsmAffixRulesTest, RootComesFirstThenSuffixesInRuleOrder) {
  const AffixRules rules = AffixRules::parse(kEnglish);
  EXPECT_EQ(rules.expand("walk", "RDS"),
            (std::vector<std::string>{"walk", "walked", "walks", "rewalk", "rewalks"}));
}

TEST(QsmAffixRulesTest, ReadsEncodingAndFlagMode) {
  // The encoding and flag notation are read from SET and FLAG even when the file has no rules.
  const AffixRules koi = AffixRules::parse("SET KOI8-R\nFLAG num\n");
  EXPECT_EQ(koi.encoding(), "KOI8-R");
  EXPECT_EQ(koi.flagMode(), FlagMode::Number);
  // With no SET or FLAG, the defaults are UTF-8 and one byte per flag.
  EXPECT_EQ(AffixRules::parse("").encoding(), "UTF-8");
  EXPECT_EQ(AffixRules::parse("").flagMode(), FlagMode::Byte);
}

// Only a file of plain suffix rules lets the entries answer for hunspell's
// spelling: anything that makes words otherwise or spells them otherwise
// leaves it to hunspell.
TEST(QsmAffixRulesTest, SuffixesOnlyWhereNothingElseMakesWords) {
  // A single plain suffix rule; each case adds one directive to it, or replaces it.
  const std::string suffix = "SFX S Y 1\nSFX S 0 s .\n";
  const struct {
    std::string aff;
    bool suffixesOnly;
  } cases[] = {
      {suffix, true},
      {"SET UTF-8\nFLAG long\nTRY abc\nREP 1\nREP a b\nKEY qwe\nWORDCHARS -\n" + suffix, true},
      {suffix + "PFX R Y 1\nPFX R 0 re .\n", false},
      {"SFX S Y 1\nSFX S 0 s/T .\nSFX T Y 1\nSFX T 0 x .\n", false},
      {suffix + "COMPOUNDRULE 1\nCOMPOUNDRULE n*\n", false},
      {suffix + "ONLYINCOMPOUND c\n", false},
      {suffix + "NEEDAFFIX n\n", false},
      {suffix + "FORBIDDENWORD !\n", false},
      {suffix + "ICONV 1\nICONV a b\n", false},
      {suffix + "IGNORE a\n", false},
      {suffix + "BREAK 0\n", false},
      {suffix + "KEEPCASE k\n", false},
      {suffix + "CHECKSHARPS\n", false},
  };
  // The .aff text is printed on failure to show which case broke.
  for (const auto& c : cases)
    EXPECT_EQ(AffixRules::parse(c.aff).suffixesOnly(), c.suffixesOnly) << c.aff;
}

// The hashes of the inflections (what the lemma index is built from) are
// those of the made forms, whatever bytes a rule appends.
TEST(QsmAffixRulesTest, InflectionHashesAreThoseOfTheMadeForms) {
  struct Case {
    const char* name;
    const char* aff;
    const char* word;
    const char* flags;
  };
  const std::vector<Case> cases{
      {"Cyrillic", kRussian, "стать", "Y"},
      {"StrayByte", "SFX A Y 1\nSFX A 0 \xff .\n", "cat", "A"},
      {"CutSequence", "SFX A Y 1\nSFX A 0 s\xd0 .\n", "cat", "A"},
      {"StrippedThenBadByte", "SFX A Y 1\nSFX A ь \x80я ь\n", "стать", "A"},
      {"Continuation", "SFX A Y 1\nSFX A 0 x\xfe/B .\nSFX B Y 1\nSFX B 0 \xc3 .\n", "cat", "A"},
  };
  for (const Case& c : cases) {
    const AffixRules rules = AffixRules::parse(c.aff);
    std::vector<std::uint64_t> made, hashed;
    // One hash per made form, with no deduplication, so the equality below also requires the made
    // forms to hash apart.
    for (const std::string& form : rules.inflect(c.word, c.flags, {}))
      made.push_back(FormHash::of(form));
    rules.inflectionHashes(c.word, c.flags, {}, hashed);
    std::sort(made.begin(), made.end());
    std::sort(hashed.begin(), hashed.end());
    // inflectionHashes may give a hash more than once; only the set of hashes is compared.
    hashed.erase(std::unique(hashed.begin(), hashed.end()), hashed.end());
    EXPECT_EQ(hashed, made) << c.name;
    // At least two forms must be made, so the check covers a form a rule actually changed.
    EXPECT_GT(made.size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace quistrel::morph
