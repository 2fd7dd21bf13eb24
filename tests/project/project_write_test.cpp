// Writing project files: the exact bytes, save-load-save round trips and
// replacing a file without ever damaging the one already there.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "core/project/projectfile.h"
#include "project_test_support.h"

namespace quistrel {
namespace {

using test::crlfLines;
using test::isRegularFile;
using test::readFile;
using test::renderTree;
using test::TempFolder;

// The second field marks a file: node() gives folder-type nodes, and file() gives file nodes
// without children.
ProjectNode node(std::string text, std::vector<ProjectNode> children = {}) {
  return ProjectNode{std::move(text), false, std::move(children)};
}
ProjectNode file(std::string path) { return ProjectNode{std::move(path), true, {}}; }

// The [Options] lines that a default Options produces, in the writer's fixed order. Only
// OutputFile varies, pointing into the temporary folder passed to formatProject.
std::vector<std::string> defaultOptionLines(const std::string& tempDir) {
  return {"Order=1",
          "Top=0,0",
          "MinWordFreq=1",
          "MinWordLen=1",
          "WordType=1",
          "ExtendedSymbols=",
          "Delimeters=.,!?:;+=/'\"(){}[]<>\\",
          "CodePage=WIN",
          "UnicodeFont=",
          "Language=EN",
          "IgnoreCase=TRUE",
          "SubDirSearch=TRUE",
          "XQuery=FALSE",
          "XOperation=0",
          "FileFilter=*.htm",
          "OutputFile=" + tempDir + "/qs$index.htm"};
}

// Two roots: the first becomes [InputWordsSet] and the second [ExcludedWordsSet]. Each folder node
// is written as {depth:caption} and each existing file as its bare path.
TEST(ProjectWrite, NovelsExampleByteForByte) {
  TempFolder texts;
  TempFolder tempDir;
  const std::string a = texts.file("a.txt", "a");
  const std::string b = texts.file("b.htm", "b");
  Options options;
  options.SearchTemplates = {"house*"};
  const std::vector<ProjectNode> roots{
      node("Input Texts Set", {node("Novels", {file(a), file(b)})}), node("Exclusions Set")};

  // isRegularFile decides which file nodes count. Both files exist on disk, so inputFiles is 2,
  // and no word forms leaves [SearchWordForms] empty.
  const WriteResult written =
      formatProject(roots, options, {}, tempDir.path().string(), isRegularFile);

  std::vector<std::string> lines{"[InputWordsSet]",
                                 "{0:Input Texts Set}",
                                 "{1:Novels}",
                                 a,
                                 b,
                                 "[ExcludedWordsSet]",
                                 "{0:Exclusions Set}",
                                 "[SearchTemplates]",
                                 "house*",
                                 "[SearchWordForms]",
                                 "[Options]"};
  // The option lines follow directly after the [Options] header.
  for (const std::string& line : defaultOptionLines(tempDir.path().string())) lines.push_back(line);
  EXPECT_EQ(written.bytes, crlfLines(lines));
  EXPECT_EQ(written.inputFiles, 2);
  EXPECT_EQ(written.exclusionFiles, 0);
}

// Every field is set away from its default to pin order and format: TopMode and TopCount share one
// Top= line, booleans become TRUE/FALSE, and non-ASCII text is written as given.
TEST(ProjectWrite, OptionsInTheirFixedOrderWithWordForms) {
  Options options;
  options.Order = 2;
  options.TopMode = -1;
  options.TopCount = 100;
  options.MinWordFreq = 3;
  options.MinWordLen = 4;
  options.WordType = 5;
  options.ExtendedSymbols = "-";
  options.Delimeters = ".,";
  options.CodePage = "UTF8";
  options.UnicodeFont = "Arial";
  options.Language = "RU";
  options.IgnoreCase = false;
  options.SubDirSearch = false;
  options.XQuery = true;
  options.XOperation = 3;
  options.FileFilter = "*.txt";
  options.OutputFile = "/home/u/Индекс.htm";
  // With no roots, neither tree section is written, so the output starts at [SearchTemplates]; the
  // word forms follow [SearchWordForms] in the given order.
  const WriteResult written =
      formatProject({}, options, {"дома", "дом"}, "/tmp", [](const std::string&) { return true; });
  EXPECT_EQ(written.bytes, crlfLines({"[SearchTemplates]",
                                      "[SearchWordForms]",
                                      "дома",
                                      "дом",
                                      "[Options]",
                                      "Order=2",
                                      "Top=-1,100",
                                      "MinWordFreq=3",
                                      "MinWordLen=4",
                                      "WordType=5",
                                      "ExtendedSymbols=-",
                                      "Delimeters=.,",
                                      "CodePage=UTF8",
                                      "UnicodeFont=Arial",
                                      "Language=RU",
                                      "IgnoreCase=FALSE",
                                      "SubDirSearch=FALSE",
                                      "XQuery=TRUE",
                                      "XOperation=3",
                                      "FileFilter=*.txt",
                                      "OutputFile=/home/u/Индекс.htm"}));
}

// Counting by dictionary form is a key of its own, written only when set:
// a reader that does not know it still reads the file and counts word forms.
TEST(ProjectWrite, DictionaryFormsRoundTripAndAreAbsentUnlessSet) {
  const auto isFile = [](const std::string&) { return true; };
  for (const bool byForm : {true, false}) {
    Options options;
    options.DictionaryForms = byForm;
    const WriteResult written = formatProject({}, options, {}, "/tmp", isFile);
    // When set, the key sits directly before FileFilter=.
    EXPECT_EQ(written.bytes.find("DictionaryForms=TRUE\r\nFileFilter=") != std::string::npos,
              byForm);
    if (!byForm) {
      // When unset, the key is left out altogether rather than written as FALSE.
      EXPECT_EQ(written.bytes.find("DictionaryForms"), std::string::npos);
    }
    Options reread;
    // The returned contents are not needed; only the options filled into reread are checked.
    parseProject(written.bytes, reread);
    EXPECT_EQ(reread.DictionaryForms, byForm) << "written " << byForm;
  }
}

// Only the first two roots are written, so Third and /yes/6 vanish. A file node failing the check
// (/no/2) becomes the node line {1:/no/2}, while the folder node /yes/3 passes the check and is
// written and counted as a file: 2 inputs (/yes/1, /yes/3), 2 exclusions.
TEST(ProjectWrite, StopsAtThirdRootAndCountsExistingFilesPerSet) {
  const auto exists = [](const std::string& text) { return text.starts_with("/yes"); };
  const std::vector<ProjectNode> roots{
      node("In", {file("/yes/1"), file("/no/2"), node("/yes/3")}),
      node("Ex", {node("F", {file("/yes/4"), file("/yes/5")})}),
      node("Third", {file("/yes/6")}),
  };
  const WriteResult written = formatProject(roots, Options{}, {}, "/tmp", exists);
  // Cuts the output before the templates section so that only the tree lines are compared.
  const std::string tree = written.bytes.substr(0, written.bytes.find("[SearchTemplates]"));
  EXPECT_EQ(tree, crlfLines({"[InputWordsSet]", "{0:In}", "/yes/1", "{1:/no/2}", "/yes/3",
                             "[ExcludedWordsSet]", "{0:Ex}", "{1:F}", "/yes/4", "/yes/5"}));
  EXPECT_EQ(written.inputFiles, 2);
  EXPECT_EQ(written.exclusionFiles, 2);
}

// A root stays a {0:…} line even though the check accepts every text. With a single root, no
// [ExcludedWordsSet] header is written.
TEST(ProjectWrite, RootCaptionNamingAFileStaysNodeLine) {
  const WriteResult written =
      formatProject({node("In")}, Options{}, {}, "/tmp", [](const std::string&) { return true; });
  EXPECT_TRUE(
      written.bytes.starts_with(crlfLines({"[InputWordsSet]", "{0:In}", "[SearchTemplates]"})));
}

// Save, load, save again: the second file must equal the first.
TEST(ProjectWrite, RoundTripKeepsBytesAndTurnsMissingFilesIntoNodes) {
  TempFolder texts;
  TempFolder tempDir;
  const std::string anna = texts.file("Романы/Анна Каренина.txt", "x");
  const std::string war = texts.file("Романы/Война и мир/Том 1.htm", "x");
  const std::string noise = texts.file("Шум/реклама.txt", "x");
  // This file is never created, so it is written as a node line and read back as a non-file node.
  const std::string gone = texts.path().string() + "/Романы/пропал.txt";
  Options options;
  options.SearchTemplates = {"дом*", "house", "  blanks kept  "};
  options.Language = "RU";
  options.Order = 2;
  const std::vector<ProjectNode> roots{
      node("Набор входных текстов",
           {node(texts.path().string() + "/Романы",
                 {file(anna), file(gone),
                  node(texts.path().string() + "/Романы/Война и мир", {file(war)})})}),
      node("Набор исключений", {file(noise)}),
  };
  const WriteResult first =
      formatProject(roots, options, {"дома"}, tempDir.path().string(), isRegularFile);
  // anna and war count as inputs; gone does not.
  EXPECT_EQ(first.inputFiles, 2);
  EXPECT_EQ(first.exclusionFiles, 1);

  Options reread;
  const ProjectContents contents = parseProject(first.bytes, reread);
  // buildProjectTree rebuilds nodes from the parsed tree lines. In the rendering, gone lacks the
  // '=' mark because it is now a plain node.
  const std::vector<ProjectNode> tree = buildProjectTree(contents.treeLines);
  EXPECT_EQ(renderTree(tree), "Набор входных текстов(" + texts.path().string() +
                                  "/Романы(=" + anna + " " + gone + " " + texts.path().string() +
                                  "/Романы/Война и мир(=" + war + "))) Набор исключений(=" + noise +
                                  ")");
  EXPECT_EQ(reread.SearchTemplates, options.SearchTemplates);
  // OutputFile was never set, yet it reads back pointing into the temporary folder given to
  // formatProject.
  EXPECT_EQ(reread.OutputFile, tempDir.path().string() + "/qs$index.htm");
  EXPECT_EQ(contents.wordForms, std::vector<std::string>{"дома"});

  const WriteResult second =
      formatProject(tree, reread, contents.wordForms, tempDir.path().string(), isRegularFile);
  // Writing the rebuilt tree reproduces the first bytes: gone, now a plain node, is written as the
  // same node line it was before.
  EXPECT_EQ(second.bytes, first.bytes);
  EXPECT_EQ(second.inputFiles, 2);
}

// A template that begins as a section or a comment line would be lost on
// reading, and a section line would take the templates after it along.
TEST(ProjectWrite, TemplatesThatLookLikeSectionsOrCommentsSurviveARoundTrip) {
  TempFolder tempDir;
  Options options;
  options.SearchTemplates = {"[a]*", "дом*", ";b", "c"};
  const std::vector<ProjectNode> roots{node("In"), node("Out")};
  // The word form "[d" starts like a section line.
  const WriteResult written =
      formatProject(roots, options, {"[d"}, tempDir.path().string(), isRegularFile);
  Options reread;
  const ProjectContents contents = parseProject(written.bytes, reread);
  // Each comes back behind a blank, which the engine ignores around a template.
  EXPECT_EQ(reread.SearchTemplates, (std::vector<std::string>{" [a]*", "дом*", " ;b", "c"}));
  // Word forms get the same leading blank as templates.
  EXPECT_EQ(contents.wordForms, std::vector<std::string>{" [d"});
}

// Nothing a user can put into a name, a template or an option may start a
// line of its own: the reader would take it for another item, a section or
// an option ("OutputFile=" pointing elsewhere).
TEST(ProjectWrite, LineBreaksInsideTextsStartNoLine) {
  TempFolder folder;
  // The file name itself contains line feeds, so the file exists on disk but its path cannot sit
  // on one line.
  const std::string broken = folder.file("a\n[Options]\nOrder=2.txt", "x");
  Options options;
  options.SearchTemplates = {"дом\r\nOutputFile=/tmp/elsewhere.htm"};
  options.UnicodeFont = "Arial\nXOperation=2";
  const std::vector<ProjectNode> roots{node("In", {file(broken), node("F\rG")}), node("Out")};
  const WriteResult written = formatProject(roots, options, {}, "/tmp", isRegularFile);
  EXPECT_EQ(written.inputFiles, 0) << "a name that cannot be read back is no text";
  Options reread;
  const ProjectContents contents = parseProject(written.bytes, reread);
  // Line breaks in names come back as blanks, and the file with a broken name returns as a plain
  // node without '='.
  EXPECT_EQ(renderTree(buildProjectTree(contents.treeLines)),
            "In(" + folder.path().string() + "/a [Options] Order=2.txt F G) Out");
  // Order and XOperation keep their defaults, so the injected text was not read as options.
  EXPECT_EQ(reread.Order, Options{}.Order);
  EXPECT_EQ(reread.XOperation, Options{}.XOperation);
  // OutputFile keeps the writer's own value; the template's embedded OutputFile= did not take
  // over.
  EXPECT_EQ(reread.OutputFile, "/tmp/qs$index.htm");
  // CR LF inside the template becomes two blanks, one for each break character.
  EXPECT_EQ(reread.SearchTemplates, std::vector<std::string>{"дом  OutputFile=/tmp/elsewhere.htm"});
}

// Writing through a symlink replaces the target's contents, leaves the link a link, and keeps mode
// 0640 (owner read/write, group read).
TEST(ProjectWrite, AtomicWriteReplacesFileKeepingModeAndLink) {
  TempFolder folder;
  const std::string real = folder.file("real.qs", "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const std::string link = folder.path().string() + "/link.qs";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

  std::string error;
  ASSERT_TRUE(writeFileAtomically(link, "new\r\n", error)) << error;
  EXPECT_EQ(readFile(real), "new\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_read);
  // Only the real file and the link remain, so no temporary file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path().string()), {}), 2);
}

TEST(ProjectWrite, AtomicWriteWorksForNameAtTheLengthLimit) {
  TempFolder folder;
  // The name is 253 bytes long, close to the 255-byte name limit of common Linux file systems.
  const std::string path = folder.path().string() + "/" + std::string(250, 'n') + ".qs";
  std::string error;
  ASSERT_TRUE(writeFileAtomically(path, "x", error)) << error;
  EXPECT_EQ(readFile(path), "x");
}

// Sorted so the comparison does not depend on the order of directory iteration.
std::vector<std::string> folderEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Root ignores permissions, so the failures are made by other means.
TEST(ProjectWrite, FailedWriteLeavesOldFileAndNoLeftovers) {
  TempFolder folder;
  const std::string saved = folder.file("saved.qs", "the user's work\r\n");
  const std::string folderTarget = folder.path().string() + "/is-a-folder";
  std::filesystem::create_directory(folderTarget);
  // A 1 MiB payload, well past the 4096-byte size limit used in the third case.
  const std::string big(1 << 20, 'x');

  struct Case {
    std::string path;
    const char* error;
    bool fileSizeLimit;  // the write runs into the limit half-way, as on a full disk
  } cases[] = {
      {folder.path().string() + "/missing/new.qs", "No such file or directory", false},
      {folderTarget, "Is a directory", false},
      {saved, "File too large", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    bool ok = true;
    // Lowers the soft RLIMIT_FSIZE so the write fails with EFBIG part-way through. SIGXFSZ is
    // ignored, since by default exceeding the limit terminates the process.
    if (c.fileSizeLimit) {
      rlimit old{};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
      rlimit small = old;
      small.rlim_cur = 4096;
      const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      ok = writeFileAtomically(c.path, big, error);
      ::setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, oldHandler);
    } else {
      ok = writeFileAtomically(c.path, big, error);
    }
    EXPECT_FALSE(ok);
    // The error string carries the system's message for the failing call.
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(readFile(saved), "the user's work\r\n");
    // After every case the folder still holds only its two original entries and the target folder
    // stays empty, so no partial temporary file survives anywhere.
    EXPECT_EQ(folderEntries(folder.path().string()),
              (std::vector<std::string>{"is-a-folder", "saved.qs"}));
    EXPECT_TRUE(std::filesystem::is_empty(folderTarget));
  }
}

}  // namespace
}  // namespace quistrel
