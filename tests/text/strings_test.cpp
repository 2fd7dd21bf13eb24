/*
 * Tests small text helpers, mostly as tables of inputs and expected results: a one-based character
 * search, trimming, case-insensitive file masks with * and ?, splitting text into lines, joining
 * paths, and comparing text while ignoring letter case.
 */
#include "core/text/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quistrel {
namespace {

TEST(CharPos, FirstOccurrenceOneBased) {
  // The colon is at zero-based index 2, so the one-based result is 3. A result of 0 means the
  // character was not found.
  EXPECT_EQ(CharPos("{1:C:\\texts}", ':'), 3);
  EXPECT_EQ(CharPos("abc", 'x'), 0);
  EXPECT_EQ(CharPos("", ':'), 0);
}

TEST(TrimBlanks, RemovesBlanksAndControlsAtBothEnds) {
  EXPECT_EQ(trimBlanks(" \t Top \r\n"), "Top");
  EXPECT_EQ(trimBlanks("a b"), "a b");
  // Control bytes such as 0x01 count as blanks, so a text made only of them trims to empty.
  EXPECT_EQ(trimBlanks(" \x01 "), "");
}

TEST(MatchesFileMask, CaseInsensitiveWildcards) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  // A mask must cover the whole name, so *.htm misses a.html. *.* also matches a name with no dot,
  // ? needs exactly one character, and Cyrillic letters compare without case.
  const Case cases[] = {
      {"A.HTM", "*.htm", true},
      {"a.html", "*.htm", false},
      {"a.html", "*.htm*", true},
      {"Война.TXT", "*.txt", true},
      {"ВОЙНА.txt", "война.*", true},
      {"file", "*.*", true},
      {"readme", "read*.*", true},
      {"file.txt", "*.htm", false},
      {"file.", "*.*", true},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"abc", "*", true},
      {"", "*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchesFileMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
  }
}

TEST(TextLines, SplitAtLineFeedsWithALastLineWithoutOne) {
  const struct {
    std::string_view text;
    std::vector<std::string> lines;
  } kCases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a\r", "b"}},
      {"\n\nc\n\n", {"", "", "c", ""}},
  };
  // A trailing line feed ends the last line without starting an empty one, a \r stays part of its
  // line, and empty text gives no lines at all.
  for (const auto& c : kCases) {
    std::vector<std::string> lines;
    for (const std::string_view line : TextLines(c.text)) lines.emplace_back(line);
    EXPECT_EQ(lines, c.lines) << testing::PrintToString(std::string(c.text));
  }
}

TEST(JoinPath, NoDoubledSlash) {
  EXPECT_EQ(joinPath("/tmp", "qs$proj.qs"), "/tmp/qs$proj.qs");
  EXPECT_EQ(joinPath("/tmp/", "qs$proj.qs"), "/tmp/qs$proj.qs");
  EXPECT_EQ(joinPath("/", "a"), "/a");
}

TEST(EqualsIgnoringCase, CyrillicAndLatin) {
  EXPECT_TRUE(equalsIgnoringCase("ДОМ*", "дом*"));
  EXPECT_TRUE(equalsIgnoringCase("House", "hOUSE"));
  EXPECT_TRUE(equalsIgnoringCase("Ёлка", "ёлка"));
  // Е and Ё are different letters here, since only letter case is ignored.
  EXPECT_FALSE(equalsIgnoringCase("елка", "ёлка"));
}

}  // namespace
}  // namespace quistrel
