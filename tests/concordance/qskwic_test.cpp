// The built qskwic: one tab-separated line per occurrence, the project's
// rules and texts, and a clear refusal of what it cannot do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace {

using quistrel::test::projectText;
using quistrel::test::TempFolder;
using Outcome = quistrel::test::ToolRun;

// Runs qskwic with `arguments` (split by the shell) in `folder`.
Outcome runTool(const TempFolder& folder, const std::string& arguments) {
  return quistrel::test::runTool("qskwic", folder.path(), arguments);
}

TEST(QskwicTool, PrintsOneTabSeparatedLinePerOccurrence) {
  TempFolder folder;
  folder.file("a.txt", "First the cat,\nthen a CAT and\tthe cat.");
  folder.file("odd\tname.txt", "cat");
  const Outcome outcome = runTool(folder, "-w 8 cat a.txt 'odd\tname.txt'");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "a.txt\t3\trst the \tcat\t, then a\n"
            "a.txt\t6\t then a \tCAT\t and the\n"
            "a.txt\t9\tand the \tcat\t.\n"
            "odd\\tname.txt\t1\t\tcat\t\n");
  EXPECT_EQ(outcome.err, "");
}

// The project's code page and word rules decide, and its input set is
// searched when no text is named.
TEST(QskwicTool, TakesRulesAndTextsFromTheProject) {
  TempFolder folder;
  const std::string koi8 =
      folder.file("koi8.txt", "\xE4\xCF\xCD co-op \xC4\xCF\xCD");  // Дом co-op дом
  folder.file("p.qs", projectText({koi8}, {},
                                  "CodePage=KOI8\r\nIgnoreCase=FALSE\r\nExtendedSymbols=-\r\n"));
  Outcome outcome = runTool(folder, "--project p.qs дом");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, koi8 + "\t3\tДом co-op \tдом\t\n");
  outcome = runTool(folder, "-p p.qs -e co-op -e Дом -w 0");
  EXPECT_EQ(outcome.out, koi8 + "\t1\t\tДом\t\n" + koi8 + "\t2\t\tco-op\t\n");
}

TEST(QskwicTool, RefusesWhatItCannotDo) {
  TempFolder folder;
  folder.file("a.txt", "word");
  folder.file("empty.qs", projectText({}, {}, ""));
  struct Case {
    const char* arguments;
    int exitCode;
    const char* message;  // a part of the message on standard error
  };
  const std::vector<Case> cases = {
      {"", 2, "no item to find"},
      {"word", 2, "no texts"},
      {"-w", 2, "-w needs a number"},
      {"-w -3 word a.txt", 2, "the width must be a number from 0 to 10000"},
      {"-w 10001 word a.txt", 2, "the width must be"},
      {"--colour word a.txt", 2, "unknown option \"--colour\""},
      {"-e war -e 'war and peace' a.txt", 2, "differ in their number of words"},
      {"-p missing.qs word", 1, "cannot read the project file missing.qs"},
      {"-p empty.qs word", 2, "the project's input set holds no texts"},
      {"word missing.txt . a.txt", 1, "missing.txt: not read"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = runTool(folder, c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.arguments << ": " << outcome.err;
  }
  // The texts that can be read are still searched.
  const Outcome partly = runTool(folder, "word missing.txt . a.txt");
  EXPECT_EQ(partly.out, "a.txt\t1\t\tword\t\n");
  EXPECT_NE(partly.err.find(".: not read: it is a folder"), std::string::npos) << partly.err;
}

TEST(QskwicTool, HelpSaysWhatALineHolds) {
  TempFolder folder;
  const Outcome outcome = runTool(folder, "--help");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_NE(outcome.out.find("TEXT <tab> POSITION <tab> LEFT <tab> ITEM <tab> RIGHT"),
            std::string::npos);
}

}  // namespace
