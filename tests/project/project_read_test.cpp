// Reading project files: option lines, placement of tree lines, legacy
// Windows-1251 files and files that cannot be read.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "core/project/projectfile.h"
#include "core/text/codepage.h"
#include "project_test_support.h"

namespace quistrel {
namespace {

using test::crlfLines;
using test::renderTree;

// One case: the lines placed after "[Options]" and the change they should make to a default
// Options.
struct OptionCase {
  const char* name;
  std::vector<std::string> lines;        // the body of "[Options]"
  // Applied to a default-built Options to form the expected value.
  std::function<void(Options&)> expect;  // applied to the defaults
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class OptionLines : public ::testing::TestWithParam<OptionCase> {};

// Adds the section header, parses into defaults and compares the whole Options, so touching any
// field other than the expected ones fails.
TEST_P(OptionLines, SetExactlyTheFieldsTheyName) {
  const OptionCase& c = GetParam();
  std::vector<std::string> lines{"[Options]"};
  lines.insert(lines.end(), c.lines.begin(), c.lines.end());
  Options read;
  parseProject(crlfLines(lines), read);
  Options expected;
  c.expect(expected);
  EXPECT_EQ(read, expected);
}

// Keys match ignoring case and surrounding blanks and tabs, while values are not trimmed. A
// boolean is true only for "true" in any case with no blank before it. Numbers use the program's
// syntax and give 0 on failure, so "7 " and "x" give 0. Top splits at its first comma, and each
// part that fails, like "5 " or "2,3", gives 0. A later line wins, and OutputIndexType also sets
// Order. Lines without a known key, including ";" lines, change nothing.
const OptionCase kOptionCases[] = {
    {"SpacedCapitalTopKey", {" TOP = 5,100"}, [](Options& o) { o.TopMode = 5, o.TopCount = 100; }},
    {"TopWithoutCommaClearsCount",
     {"Top=3,4", "Top=7"},
     [](Options& o) { o.TopMode = 7, o.TopCount = 0; }},
    {"TopNumberFollowedByBlank",
     {"Top=5 ,100"},
     [](Options& o) { o.TopMode = 0, o.TopCount = 100; }},
    {"TopOnlyFirstCommaSplits", {"Top=1,2,3"}, [](Options& o) { o.TopMode = 1, o.TopCount = 0; }},
    {"TrueInAnyLetterCase",
     {"IgnoreCase=FALSE", "SubDirSearch=FALSE", "XQuery=True", "SubDirSearch=true",
      "IgnoreCase=TRUE"},
     [](Options& o) { o.XQuery = true; }},
    {"BlankBeforeTrueIsFalse", {"IgnoreCase= TRUE"}, [](Options& o) { o.IgnoreCase = false; }},
    {"OtherWordsAreFalse",
     {"IgnoreCase=yes", "SubDirSearch=1"},
     [](Options& o) { o.IgnoreCase = false, o.SubDirSearch = false; }},
    {"OrderAndItsOlderKey", {"Order=2"}, [](Options& o) { o.Order = 2; }},
    {"DictionaryForms", {"DictionaryForms=TRUE"}, [](Options& o) { o.DictionaryForms = true; }},
    {"OutputIndexTypeSetsOrder", {"OutputIndexType=2"}, [](Options& o) { o.Order = 2; }},
    {"LastOccurrenceWins",
     {"MinWordLen=3", "minwordlen=4", "Order=2", "OutputIndexType=3"},
     [](Options& o) { o.MinWordLen = 4, o.Order = 3; }},
    {"SearchQueryAddsTemplates",
     {"SearchQuery=дом*", "SearchQuery= house"},
     [](Options& o) {
       // Each SearchQuery line appends a template in file order, keeping a leading blank.
       o.SearchTemplates = {"дом*", " house"};
     }},
    {"NumbersByTheProgramsSyntax",
     {"MinWordFreq= 7", "MinWordLen=7 ", "WordType=$10", "XOperation=x"},
     [](Options& o) { o.MinWordFreq = 7, o.MinWordLen = 0, o.WordType = 16, o.XOperation = 0; }},
    {"TextValuesVerbatim",
     {"Delimeters= .,", "ExtendedSymbols=-'", "codepage=KOI8", "UnicodeFont=Arial Unicode MS ",
      "Language=RU", "FileFilter=*.htm=x", "OutputFile=/tmp/Выход.htm"},
     [](Options& o) {
       // Text values are taken exactly, blanks included. Only the first "=" splits key from value,
       // so "*.htm=x" stays whole.
       o.Delimeters = " .,", o.ExtendedSymbols = "-'", o.CodePage = "KOI8";
       o.UnicodeFont = "Arial Unicode MS ", o.Language = "RU", o.FileFilter = "*.htm=x";
       o.OutputFile = "/tmp/Выход.htm";
     }},
    {"EmptyValueClearsText", {"FileFilter="}, [](Options& o) { o.FileFilter.clear(); }},
    {"LinesWithoutKeyOrUnknownKey",
     {"Order", "=5", "Colour=red", "Or der=4", ";Order=9"},
     [](Options&) {}},
    {"ControlCharactersAroundKey", {"\tMinWordLen\t=5"}, [](Options& o) { o.MinWordLen = 5; }},
};

// Names each instance after its case, so a failure names the rule it broke.
INSTANTIATE_TEST_SUITE_P(ProjectRead, OptionLines, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Templates are appended on each read, not replaced, so reading one file twice doubles them.
// Options a later file lacks keep their earlier values.
TEST(ProjectRead, SecondReadDoublesTemplatesAndKeepsMissingOptions) {
  const std::string first = crlfLines({"[SearchTemplates]", "house*", "[Options]", "MinWordLen=3"});
  const std::string second = crlfLines({"[SearchTemplates]", "дом", "[Options]", "Order=2"});
  Options options;
  parseProject(first, options);
  parseProject(first, options);
  EXPECT_EQ(options.SearchTemplates, (std::vector<std::string>{"house*", "house*"}));
  parseProject(second, options);
  EXPECT_EQ(options.SearchTemplates, (std::vector<std::string>{"house*", "house*", "дом"}));
  EXPECT_EQ(options.MinWordLen, 3);
  EXPECT_EQ(options.Order, 2);
}

struct TreeCase {
  const char* name;
  std::vector<std::string> lines;  // the whole file
  // renderTree shows each node's children in parentheses and file lines with a leading "=".
  const char* tree;                // as renderTree shows it
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

class TreePlacement : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreePlacement, BuildsTheTreeTheLinesDescribe) {
  Options options;
  const ProjectContents contents = parseProject(crlfLines(GetParam().lines), options);
  // Only treeLines from the parse feed the tree; the options are not checked here.
  EXPECT_EQ(renderTree(buildProjectTree(contents.treeLines)), GetParam().tree);
}

// A node line "{level:name}" sits at depth level, capped at one deeper than the node before, so
// "{5:A}" after "{0:In}" sits at depth 1. Negative or non-numeric levels, blanks included, start a
// new root. A line without a colon is a file, and a node name is split at the first colon. The
// line's last character is dropped, so "{1:abc" gives "ab". File lines attach without changing the
// current node and are roots before any node. Only the two word-set sections count, their header's
// last character is ignored, and a new section starts no new root.
const TreeCase kTreeCases[] = {
    {"LevelsClimbToTheParent",
     {"[InputWordsSet]", "{0:In}", "{1:A}", "{2:B}", "/t/b.txt", "{1:C}", "/t/c.txt",
      "[ExcludedWordsSet]", "{0:Ex}", "/t/x.txt"},
     "In(A(B(=/t/b.txt)) C(=/t/c.txt)) Ex(=/t/x.txt)"},
    {"LevelDeeperThanNextBecomesChild",
     {"[InputWordsSet]", "{0:In}", "{5:A}", "{2:B}", "{2:C}"},
     "In(A(B C))"},
    {"NegativeLevelStartsRoot",
     {"[InputWordsSet]", "{0:In}", "{1:A}", "{-3:N}", "{1:B}"},
     "In(A) N(B)"},
    {"NonNumericLevelStartsRoot",
     {"[InputWordsSet]", "{0:In}", "{1:A}", "{x:N}", "{ 1 :B}"},
     "In(A) N B"},
    {"BraceWithoutColonIsFile", {"[InputWordsSet]", "{0:In}", "{1 A}"}, "In(={1 A})"},
    {"DriveLetterPathInNodeLine",
     {"[InputWordsSet]", "{0:In}", "{1:C:\\texts\\gone.txt}"},
     "In(C:\\texts\\gone.txt)"},
    {"LastCharacterDroppedWhateverItIs",
     {"[InputWordsSet]", "{0:In}", "{1:abc", "{1:", "{2:x}}"},
     "In(ab (x}))"},
    {"FileLineWithoutNodeIsRoot",
     {"[InputWordsSet]", "/t/a.txt", "/t/b.txt", "{1:A}"},
     "=/t/a.txt =/t/b.txt A"},
    {"FileLineLeavesCurrentNode",
     {"[InputWordsSet]", "{0:In}", "{1:A}", "/t/a.txt", "{2:B}"},
     "In(A(=/t/a.txt B))"},
    {"SkippedLinesAndSections",
     {"{0:Before}", "[InputWordsSet]", "{0:In}", "", ";{1:Comment}", "[Notes]", "{1:Hidden}",
      "[ExcludedWordsSet]", "{1:A}"},
     "In(A)"},
    {"SectionNameLosesLastCharacterAndCase",
     {"[INPUTWORDSSET!", "{0:In}", "[inputwordsset", "{1:Lost}"},
     "In"},
    {"CarriageReturnsDroppedAnywhere", {"[InputWordsSet]\r", "{0:I\rn}", "\r", "{1:A}"}, "In(A)"},
};

INSTANTIATE_TEST_SUITE_P(ProjectRead, TreePlacement, ::testing::ValuesIn(kTreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lone line feeds end lines, and a last line without an ending still counts. Lines under
// "[SearchWordForms]" go to wordForms.
TEST(ProjectRead, LoneLineFeedsAndMissingLastLineEnd) {
  Options options;
  const ProjectContents contents =
      parseProject("[InputWordsSet]\n{0:In}\n/t/a.txt\n[SearchWordForms]\nдома", options);
  EXPECT_EQ(renderTree(buildProjectTree(contents.treeLines)), "In(=/t/a.txt)");
  EXPECT_EQ(contents.wordForms, std::vector<std::string>{"дома"});
}

TEST(ProjectRead, NestingIsBoundedSoHugeTreesStayUsable) {
  // Each line nests one level deeper than the last without a bound.
  std::string text = "[InputWordsSet]\n{0:In}\n";
  // Each line asks for depth 99999, so every node nests one below the one before.
  for (int i = 0; i < 100000; ++i) text += "{99999:x}\n";
  Options options;
  std::vector<ProjectNode> roots = buildProjectTree(parseProject(text, options).treeLines);
  int depth = 0;
  // Follows the last child downward, counting one step per level below the first root.
  for (const ProjectNode* node = &roots.at(0); !node->children.empty();
       node = &node->children.back()) {
    ++depth;
  }
  // Nesting stops at 2048 levels below the root, however deep the lines ask.
  EXPECT_EQ(depth, 2048);
  // Writing the tree back with a predicate that answers false for every path still emits the
  // deepest node at level 2048.
  const WriteResult written =
      formatProject(roots, options, {}, "/tmp", [](const std::string&) { return false; });
  EXPECT_NE(written.bytes.find("{2048:x}\r\n"), std::string::npos);
}

// Only files under the first input root and the first exclusion root are collected, in tree order,
// nodes between included. "/t/6" under the third root is not collected.
TEST(ProjectRead, CollectsFilesOfTheTwoRootSetsInTreeOrder) {
  Options options;
  const ProjectContents contents = parseProject(
      crlfLines({"[InputWordsSet]", "{0:In}", "/t/1", "{1:A}", "/t/2", "{2:B}", "/t/3", "{1:C}",
                 "/t/4", "[ExcludedWordsSet]", "{0:Ex}", "{1:gone}", "/t/5", "{0:Third}", "/t/6"}),
      options);
  const ProjectTexts texts = collectProjectTexts(buildProjectTree(contents.treeLines));
  EXPECT_EQ(texts.inputFiles, (std::vector<std::string>{"/t/1", "/t/2", "/t/3", "/t/4"}));
  EXPECT_EQ(texts.exclusionFiles, (std::vector<std::string>{"/t/5"}));
}

// A file that is not valid UTF-8 is read as Windows-1251 and comes out as UTF-8 in the tree,
// templates, word forms and options.
TEST(ProjectRead, LegacyWindows1251FileComesOutAsUtf8) {
  const std::string utf8 =
      crlfLines({"[InputWordsSet]", "{0:Входные тексты}", "{1:Романы}", "C:\\Тексты\\Анна.txt",
                 "[ExcludedWordsSet]", "{0:Исключения}", "[SearchTemplates]", "дом*", "ёлка",
                 "[SearchWordForms]", "дома", "[Options]", "Language=RU", "ExtendedSymbols=№"});
  const std::string legacy = fromUtf8(utf8, CodePage::Windows1251);
  // Guards that the encoded bytes really fail UTF-8 checking, so the test exercises the
  // Windows-1251 reading.
  ASSERT_FALSE(isValidUtf8(legacy));
  test::TempFolder folder;
  const std::string path = folder.file("old.qs", legacy);

  Options options;
  std::string error;
  const std::optional<ProjectContents> contents = readProjectFile(path, options, error);
  ASSERT_TRUE(contents) << error;
  EXPECT_EQ(renderTree(buildProjectTree(contents->treeLines)),
            "Входные тексты(Романы(=C:\\Тексты\\Анна.txt)) Исключения");
  EXPECT_EQ(options.SearchTemplates, (std::vector<std::string>{"дом*", "ёлка"}));
  EXPECT_EQ(contents->wordForms, std::vector<std::string>{"дома"});
  EXPECT_EQ(options.Language, "RU");
  EXPECT_EQ(options.ExtendedSymbols, "№");
}

// decodeProjectBytes drops a UTF-8 byte order mark, so the first header is still recognized.
TEST(ProjectRead, ByteOrderMarkDoesNotHideFirstSection) {
  Options options;
  const ProjectContents contents =
      parseProject(decodeProjectBytes("\xEF\xBB\xBF[InputWordsSet]\r\n{0:In}\r\n"), options);
  EXPECT_EQ(renderTree(buildProjectTree(contents.treeLines)), "In");
}

// A missing file or a folder yields no contents and the system's error text. Options, including
// existing templates, stay exactly as before.
TEST(ProjectRead, UnreadableFileLeavesOptionsAlone) {
  test::TempFolder folder;
  const struct {
    std::string path;
    const char* error;
  } cases[] = {{folder.path().string() + "/missing.qs", "No such file or directory"},
               {folder.path().string(), "Is a directory"}};
  for (const auto& c : cases) {
    Options options;
    options.SearchTemplates = {"kept"};
    const Options before = options;
    std::string error;
    EXPECT_FALSE(readProjectFile(c.path, options, error)) << c.path;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(options, before);
  }
}

}  // namespace
}  // namespace quistrel
