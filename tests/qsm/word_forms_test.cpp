// Word forms and answers from the hand-made fixture dictionary, through
// libhunspell's lookup and our affix expansion.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/morph/dialogue.h"
#include "core/morph/word_forms.h"
#include "shared_generator.h"

namespace quistrel::morph {
namespace {

const std::string kFixture = std::string(QUISTREL_SOURCE_DIR) + "/tests/qsm/fixture/tiny";

class QsmWordFormsTest : public SharedGenerator<testing::Test> {
 protected:
  static void SetUpTestSuite() {
    loadGenerator({{"tiny", kFixture + ".aff", kFixture + ".dic", {}, {}, {}, {}}});
  }
};

struct FormsCase {
  const char* name;
  const char* query;
  std::vector<std::string> forms;  // exact list, in order
};

void PrintTo(const FormsCase& c, std::ostream* os) { *os << c.name; }

class QsmFormsOfTest : public QsmWordFormsTest, public testing::WithParamInterface<FormsCase> {};

TEST_P(QsmFormsOfTest, GivesTheEntryForms) {
  EXPECT_EQ(generator().formsOf(GetParam().query), GetParam().forms);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, QsmFormsOfTest,
    testing::Values(
        // Any form finds its entry; the entry's forms come in rule order.
        FormsCase{"Dom",
                  "дом",
                  {"дом", "дома", "дому", "домом", "доме", "домов", "домам", "домами", "домах"}},
        FormsCase{"DomInstrumental",
                  "домами",
                  {"дом", "дома", "дому", "домом", "доме", "домов", "домам", "домами", "домах"}},
        // Another case finds the lower-case entry and keeps the query first.
        FormsCase{
            "UpperCase",
            "ДОМ",
            {"ДОМ", "дом", "дома", "дому", "домом", "доме", "домов", "домам", "домами", "домах"}},
        FormsCase{"Flies", "flies", {"fly", "flies"}},
        // Prefixes make other words, not forms: walk's forms hold no rewalk,
        // and rewalks, a word hunspell knows, stands alone.
        FormsCase{"NoPrefixedForms", "walked", {"walk", "walks", "walked"}},
        FormsCase{"PrefixedWord", "rewalks", {"rewalks"}},
        FormsCase{"Twofold", "drinkables", {"drink", "drinkable", "drinkables"}},
        FormsCase{"NeedAffix", "pseudos", {"pseudos"}},
        // Unknown words, and words hunspell never looks up, come back alone.
        FormsCase{"MixedScripts", "дoм", {"дoм"}}, FormsCase{"NoSuchPrefix", "unwalk", {"unwalk"}},
        FormsCase{"Blank", "two words", {"two words"}}),
    [](const testing::TestParamInfo<FormsCase>& info) { return std::string(info.param.name); });

TEST_F(QsmWordFormsTest, OverlongQueryComesBackAlone) {
  const std::string longWord(5000, 'a');
  EXPECT_EQ(generator().formsOf(longWord), std::vector<std::string>{longWord});
  EXPECT_TRUE(generator().formsOf("").empty());
}

struct AnswerCase {
  const char* name;
  const char* input;
  const char* answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class QsmAnswerTest : public QsmWordFormsTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(QsmAnswerTest, IsOneCompleteAnswer) {
  EXPECT_EQ(answerQuery(generator(), GetParam().input), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, QsmAnswerTest,
    testing::Values(AnswerCase{"CarriageReturn", "flies\r", "? flies\r\nfly\r\nflies\r\n>\r\n"},
                    AnswerCase{"Blanks", " \t day  ", "? day\r\nday\r\ndays\r\n>\r\n"},
                    AnswerCase{"Empty", "", "? \r\n>\r\n"},
                    AnswerCase{"OnlyBlanks", "   \r", "? \r\n>\r\n"},
                    AnswerCase{"Punctuation", "zzz, zz!", "? zzz, zz!\r\nzzz, zz!\r\n>\r\n"},
                    // A form that would read as the end of the answer is held back.
                    AnswerCase{"EndMarker", ">", "? >\r\n>\r\n"},
                    AnswerCase{"EndMarkerWord", ">day", "? >day\r\n>\r\n"},
                    // Invalid UTF-8 is shown as U+FFFD in the first line and gets no form.
                    AnswerCase{"InvalidUtf8", "d\xFF\xFEy",
                               "? d\xEF\xBF\xBD\xEF\xBF\xBDy\r\n>\r\n"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quistrel::morph
