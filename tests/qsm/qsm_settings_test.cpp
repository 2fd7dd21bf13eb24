// qsm.ini: dictionary lines, relative paths and the errors a user can make.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/morph/qsm_settings.h"

namespace quistrel::morph {
namespace {

// Comment lines of either kind and "\r\n" endings are skipped, spaces around name and path are
// trimmed, and a path with or without .aff or .dic yields both files; relative paths join
// "/opt/q", absolute ones stay, and the list keeps the file's order.
TEST(QsmSettingsTest, ReadsDictionariesInOrderWithRelativePathsAgainstTheFolder) {
  std::string error;
  const auto list = parseQsmSettings(
      "\xEF\xBB\xBF; comment\r\n# another\r\n[Dictionaries]\r\n ru_RU = /usr/share/hunspell/ru_RU "
      "\r\n"
      "mine=dicts/mine.aff\r\nplain=plain.dic\r\n",
      "/opt/q", error);
  ASSERT_TRUE(list) << error;
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "ru_RU");
  EXPECT_EQ((*list)[0].aff, "/usr/share/hunspell/ru_RU.aff");
  EXPECT_EQ((*list)[0].dic, "/usr/share/hunspell/ru_RU.dic");
  EXPECT_EQ((*list)[1].aff, "/opt/q/dicts/mine.aff");
  EXPECT_EQ((*list)[1].dic, "/opt/q/dicts/mine.dic");
  EXPECT_EQ((*list)[2].aff, "/opt/q/plain.aff");
}

// A section named after a dictionary gives it extra keys, and key names match regardless of case,
// as "Inflections" shows; "irregular verbs" sets WordClass::Verb, plain "irregular" leaves no
// class, and relative list paths are joined to the folder.
TEST(QsmSettingsTest, ReadsEachDictionarysOwnSection) {
  std::string error;
  const auto list = parseQsmSettings(
      "[Dictionaries]\nru=/d/ru\nen=/d/en\n"
      "[ru]\ninflections=ABZ\nirregular=ru.irregular\nnot forms=ru.notforms\n"
      "[en]\nInflections=\nirregular verbs=/w/verb.exc\nirregular=/w/own\n"
      "verbs=/w/index.verb\n adjectives = /w/index.adj\n",
      "/opt/q", error);
  ASSERT_TRUE(list) << error;
  ASSERT_EQ(list->size(), 2u);
  const DictionaryFiles& ru = (*list)[0];
  EXPECT_EQ(ru.inflectionFlags, "ABZ");
  ASSERT_EQ(ru.irregular.size(), 1u);
  EXPECT_EQ(ru.irregular[0].path, "/opt/q/ru.irregular");
  EXPECT_FALSE(ru.irregular[0].wordClass);
  EXPECT_EQ(ru.notForms, std::vector<std::filesystem::path>{"/opt/q/ru.notforms"});
  const DictionaryFiles& en = (*list)[1];
  EXPECT_EQ(en.inflectionFlags, "");  // given empty: no flag inflects
  ASSERT_EQ(en.irregular.size(), 2u);
  EXPECT_EQ(en.irregular[0].wordClass, WordClass::Verb);
  EXPECT_EQ(en.irregular[1].path, "/w/own");
  ASSERT_EQ(en.wordClasses.size(), 2u);
  EXPECT_EQ(en.wordClasses[1].wordClass, WordClass::Adjective);
  EXPECT_EQ(en.wordClasses[1].path, "/w/index.adj");
  // Without a section of its own, every suffix flag inflects.
  const auto plain = parseQsmSettings("[Dictionaries]\nru=/d/ru\n", "/opt/q", error);
  ASSERT_TRUE(plain) << error;
  // inflectionFlags is optional: absent without a section, which differs from being given empty.
  EXPECT_FALSE((*plain)[0].inflectionFlags);
}

struct BadSettingsCase {
  const char* name;
  const char* text;
  const char* messagePart;
};

// Makes gtest show a failing case by its name.
void PrintTo(const BadSettingsCase& c, std::ostream* os) { *os << c.name; }

class QsmBadSettingsTest : public testing::TestWithParam<BadSettingsCase> {};

TEST_P(QsmBadSettingsTest, IsRefusedWithAReason) {
  std::string message;
  // A refusal returns a value that tests false and puts a line-numbered reason in message.
  EXPECT_FALSE(parseQsmSettings(GetParam().text, "/opt/q", message));
  EXPECT_NE(message.find(GetParam().messagePart), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, QsmBadSettingsTest,
    testing::Values(
        BadSettingsCase{"Empty", "", "no dictionary"},
        BadSettingsCase{"NoDictionaryLine", "; only a comment\n[Dictionaries]\n", "no dictionary"},
        BadSettingsCase{"NoSection", "ru=/x/ru\n", "line 1: dictionary line before"},
        BadSettingsCase{"NoEquals", "[Dictionaries]\nru /x/ru\n", "line 2: expected name=path"},
        BadSettingsCase{"NoName", "[Dictionaries]\n=/x/ru\n", "line 2: expected name=path"},
        BadSettingsCase{"NoPath", "[Dictionaries]\nru=\n", "line 2: expected name=path"},
        BadSettingsCase{"OtherSection", "[Other]\nru=/x/ru\n", "line 1: unknown section"},
        // A dictionary's section comes after the line that names it.
        BadSettingsCase{"SectionBeforeDictionary", "[ru]\nirregular=a\n[Dictionaries]\nru=/x\n",
                        "line 1: unknown section [ru]"},
        BadSettingsCase{"UnknownKey", "[Dictionaries]\nru=/x/ru\n[ru]\nexceptions=a\n",
                        "line 4: unknown key exceptions"},
        BadSettingsCase{"UnknownClass", "[Dictionaries]\nru=/x/ru\n[ru]\nirregular pronouns=a\n",
                        "line 4: unknown key"},
        BadSettingsCase{"EmptyList", "[Dictionaries]\nru=/x/ru\n[ru]\nirregular=\n",
                        "line 4: expected name=path"}),
    [](const testing::TestParamInfo<BadSettingsCase>& info) {
      // Each case is named after its name field.
      return std::string(info.param.name);
    });

// readQsmSettings reads the file itself, and its error names the path and the system's reason.
TEST(QsmSettingsTest, MissingFileNamesThePathAndTheReason) {
  std::string message;
  EXPECT_FALSE(readQsmSettings("/nonexistent/qsm.ini", message));
  EXPECT_NE(message.find("/nonexistent/qsm.ini"), std::string::npos);
  EXPECT_NE(message.find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace quistrel::morph
