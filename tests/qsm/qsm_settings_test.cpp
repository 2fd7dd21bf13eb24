// qsm.ini: dictionary lines, relative paths and the errors a user can make.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "core/morph/qsm_settings.h"

namespace quistrel::morph {
namespace {

TEST(QsmSettingsTest, ReadsDictionariesInOrderWithRelativePathsAgainstTheFolder) {
  const auto parsed = parseQsmSettings(
      "\xEF\xBB\xBF; comment\r\n# another\r\n[Dictionaries]\r\n ru_RU = /usr/share/hunspell/ru_RU "
      "\r\n"
      "mine=dicts/mine.aff\r\nplain=plain.dic\r\n",
      "/opt/q");
  const auto* list = std::get_if<DictionaryList>(&parsed);
  ASSERT_NE(list, nullptr) << std::get<std::string>(parsed);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "ru_RU");
  EXPECT_EQ((*list)[0].aff, "/usr/share/hunspell/ru_RU.aff");
  EXPECT_EQ((*list)[0].dic, "/usr/share/hunspell/ru_RU.dic");
  EXPECT_EQ((*list)[1].aff, "/opt/q/dicts/mine.aff");
  EXPECT_EQ((*list)[1].dic, "/opt/q/dicts/mine.dic");
  EXPECT_EQ((*list)[2].aff, "/opt/q/plain.aff");
}

struct BadSettingsCase {
  const char* name;
  const char* text;
  const char* messagePart;
};

void PrintTo(const BadSettingsCase& c, std::ostream* os) { *os << c.name; }

class QsmBadSettingsTest : public testing::TestWithParam<BadSettingsCase> {};

TEST_P(QsmBadSettingsTest, IsRefusedWithAReason) {
  const auto parsed = parseQsmSettings(GetParam().text, "/opt/q");
  const auto* message = std::get_if<std::string>(&parsed);
  ASSERT_NE(message, nullptr);
  EXPECT_NE(message->find(GetParam().messagePart), std::string::npos) << *message;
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
        BadSettingsCase{"OtherSection", "[Other]\nru=/x/ru\n", "line 1: unknown section"}),
    [](const testing::TestParamInfo<BadSettingsCase>& info) {
      return std::string(info.param.name);
    });

TEST(QsmSettingsTest, MissingFileNamesThePathAndTheReason) {
  const auto parsed = readQsmSettings("/nonexistent/qsm.ini");
  const auto* message = std::get_if<std::string>(&parsed);
  ASSERT_NE(message, nullptr);
  EXPECT_NE(message->find("/nonexistent/qsm.ini"), std::string::npos);
  EXPECT_NE(message->find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace quistrel::morph
