// Reading .dic files: splitting entries into word and flags, and finding
// homonyms in file order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/morph/dictionary_words.h"

namespace quistrel::morph {
namespace {

// One table row: the raw .dic line and the word and flags it is expected to split into; name
// labels the generated test.
struct LineCase {
  const char* name;
  const char* line;
  const char* word;
  const char* flags;
};

// gtest calls this for the parameter, so a failing case prints only its name rather than the raw
// bytes of its Cyrillic fields.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class QsmDictionaryLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(QsmDictionaryLineTest, SplitsWordAndFlags) {
  std::string unescaped;
  const DictionaryEntry entry = splitDictionaryLine(GetParam().line, unescaped);
  EXPECT_EQ(entry.word, GetParam().word);
  EXPECT_EQ(entry.flags, GetParam().flags);
}

// A slash escaped with a backslash stays in the word, and a slash in first place starts no flags.
INSTANTIATE_TEST_SUITE_P(
    Lines, QsmDictionaryLineTest,
    testing::Values(LineCase{"Flags", "дом/N", "дом", "N"}, LineCase{"NoFlags", "ЧПУ", "ЧПУ", ""},
                    LineCase{"CarriageReturn", "house/ASGD\r", "house", "ASGD"},
                    LineCase{"MorphFields", "house/AS po:noun st:house", "house", "AS"},
                    LineCase{"Tab", "word/AB\tmorph data", "word", "AB"},
                    LineCase{"BlankInWord", "New York/M", "New York", "M"},
                    LineCase{"EscapedSlash", "and\\/or/S", "and/or", "S"},
                    LineCase{"LeadingSlash", "/etc", "/etc", ""}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(QsmDictionaryWordsTest, FindsEveryHomonymInFileOrder) {
  // The leading 5 is the count line; стали occurs three times, once without flags, and each
  // occurrence is kept in file order.
  const DictionaryWords words("5\nстали/A\nсталь/N\nстали/B\nстать/L\nстали\n");
  EXPECT_EQ(words.size(), 5u);
  const auto entries = words.entriesOf("стали");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].flags, "A");
  EXPECT_EQ(entries[1].flags, "B");
  EXPECT_EQ(entries[2].flags, "");
  // Lookup is case-sensitive: the capitalised Сталь matches no entry.
  EXPECT_TRUE(words.entriesOf("Сталь").empty());
}

TEST(QsmDictionaryWordsTest, CountLineIsNoWordButAWordIsKeptWithoutOne) {
  EXPECT_TRUE(DictionaryWords("2\nfly/S\nday/S\n").entriesOf("2").empty());
  // With no count line the first line is a word, and a last line with no newline is kept too.
  const DictionaryWords noCount("fly/S\nday/S");
  EXPECT_EQ(noCount.size(), 2u);
  EXPECT_EQ(noCount.entriesOf("day").size(), 1u);
}

TEST(QsmDictionaryWordsTest, EscapedWordsSurviveMoves) {
  DictionaryWords words("1\nand\\/or/S\n");
  // The unescaped and/or must still be found after the move.
  const DictionaryWords moved(std::move(words));
  ASSERT_EQ(moved.entriesOf("and/or").size(), 1u);
  EXPECT_EQ(moved.entriesOf("and/or")[0].word, "and/or");
}

}  // namespace
}  // namespace quistrel::morph
