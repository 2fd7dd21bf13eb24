// The built qs as the program starts it: command line, progress lines,
// exit codes and messages, and an earlier index kept on failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/project/projectfile.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace {

using quistrel::test::projectText;
using quistrel::test::readFile;
using quistrel::test::TempFolder;

using Outcome = quistrel::test::ToolRun;

// Runs qs with `arguments` (split by the shell) in `folder`, after the
// shell commands `before`.
Outcome runQs(const TempFolder& folder, const std::string& arguments,
              const std::string& before = "") {
  return quistrel::test::runTool("qs", folder.path(), arguments, before);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(
        text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// --help explains every key of a project file that qs reads: each key the
// program writes (DictionaryForms only when set) but the three the program
// keeps for itself, and the two template sections.
TEST(EngineQsToolTest, HelpExplainsEveryKeyOfTheProjectFileAndVersionAnswers) {
  TempFolder folder;
  const Outcome help = runQs(folder, "--help");
  EXPECT_EQ(help.exitCode, 0);
  quistrel::Options options;
  options.DictionaryForms = true;
  const std::string project =
      quistrel::formatProject({}, options, {}, "/tmp", [](const std::string&) {
        return false;
      }).bytes;
  const std::set<std::string> programsOwn = {"Language", "SubDirSearch", "FileFilter"};
  std::vector<std::string> explained;
  for (const std::string& line : linesOf(project)) {
    const std::size_t equals = line.find('=');
    if (line.starts_with("[Search")) explained.push_back(line.substr(0, line.find(']') + 1));
    if (equals != std::string::npos && !programsOwn.contains(line.substr(0, equals)))
      explained.push_back(line.substr(0, equals));
  }
  ASSERT_FALSE(explained.empty()) << "no key found in the written file";
  for (const std::string& key : explained)
    EXPECT_NE(help.out.find(key), std::string::npos) << key << " is not explained";
  const Outcome version = runQs(folder, "--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("qs (Quistrel) ", 0), 0u);
}

TEST(EngineQsToolTest, WrongCommandLineAndMissingProjectFail) {
  TempFolder folder;
  const Outcome none = runQs(folder, "");
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("@@"), std::string::npos);
  const Outcome missing = runQs(folder, "@@nothing.qs");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot read the project file nothing.qs"), std::string::npos);
  EXPECT_NE(missing.err.find("No such file"), std::string::npos);
}

// With the dictionaries beside qs: "стали" goes to сталь, which three other
// words of the text name, not to стать, which one names.
TEST(EngineQsToolTest, CountsByDictionaryFormWithTheModulesDictionaries) {
  TempFolder folder;
  folder.file("text.txt",
              "Дом, дома, домом и домов. Стали варить сталь; сталью и сталей. Он стал, они "
              "стали.\n");
  folder.file("p.qs", projectText({"text.txt"}, {},
                                  "Order=0\r\nCodePage=UTF8\r\nXOperation=3\r\nDictionaryForms=TRUE"
                                  "\r\nOutputFile=index.htm\r\n"));
  const Outcome counted = runQs(folder, "@@p.qs");
  ASSERT_EQ(counted.exitCode, 0) << counted.err;
  std::vector<std::string> rows;
  for (const std::string& line : linesOf(readFile(folder.path() / "index.htm"))) {
    if (line.starts_with("<tr><td>") || line.starts_with("<tr class=\"ambiguous\">"))
      rows.push_back(line.substr(0, line.find("</td><td><a")));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "<tr><td>1</td><td>дом</td><td>4</td>"
                      "<td class=\"f\">дом 1, дома 1, домом 1, домов 1",
                      "<tr><td>2</td><td>и</td><td>2</td><td class=\"f\">и 2",
                      "<tr class=\"ambiguous\"><td>3</td><td>сталь</td><td>5</td>"
                      "<td class=\"f\">стали 2 (or стать), сталь 1, сталью 1, сталей 1",
                      "<tr><td>4</td><td>варить</td><td>1</td><td class=\"f\">варить 1",
                      // они is the plural of он, as эти is of этот.
                      "<tr><td>5</td><td>он</td><td>2</td><td class=\"f\">он 1, они 1",
                      "<tr><td>6</td><td>стать</td><td>1</td><td class=\"f\">стал 1"}));

  // Without the dictionaries it cannot count so, says why, and leaves the
  // index of the last run as it was (dictionaries that fail to load are
  // known only once the texts are counted).
  folder.file("bad.ini", "[Dictionaries]\nru_RU=missing/ru_RU\n");
  const std::string index = readFile(folder.path() / "index.htm");
  for (const char* settings : {"--dictionaries=nowhere.ini", "--dictionaries=bad.ini"}) {
    const Outcome failed = runQs(folder, std::string(settings) + " @@p.qs");
    EXPECT_EQ(failed.exitCode, 1) << settings;
    EXPECT_NE(failed.err.find("cannot count by dictionary form"), std::string::npos) << failed.err;
    EXPECT_EQ(readFile(folder.path() / "index.htm"), index) << settings;
  }
}

TEST(EngineQsToolTest, ProgressLinesOnePerFileLine) {
  TempFolder folder;
  folder.file("a.txt", "один два два");
  folder.file("b.txt", "three");
  folder.file("x.txt", "два");
  struct Case {
    int operation;
    std::size_t plus, minus;
  };
  for (const Case& c : {Case{0, 3, 2}, Case{2, 3, 2}, Case{3, 3, 0}}) {
    // A path with a blank: the arguments after the name are joined with one blank.
    folder.file("my project.qs",
                projectText({"a.txt", "gone.txt", "b.txt"}, {"x.txt", "gone too.txt"},
                            "XOperation=" + std::to_string(c.operation) +
                                "\r\nCodePage=UTF8\r\nOutputFile=idx.htm\r\n"));
    const Outcome run = runQs(folder, "@@my project.qs");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::size_t plus = 0, minus = 0;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 3u);
    for (const std::string& line : lines) {
      EXPECT_TRUE(line.ends_with("\r\n")) << line;
      plus += line[0] == '+';
      minus += line[0] == '-';
    }
    EXPECT_EQ(plus, c.plus) << "operation " << c.operation;
    EXPECT_EQ(minus, c.minus) << "operation " << c.operation;
    EXPECT_NE(lines.front()[0], '+');
    EXPECT_NE(run.out.find("+ gone.txt: not read: No such file"), std::string::npos);
    EXPECT_NE(lines.back().find("idx.htm"), std::string::npos);
    const std::string index = readFile(folder.path() / "idx.htm");
    EXPECT_NE(index.find("<title>Word Index"), std::string::npos);
    switch (c.operation) {
      case 0:
        EXPECT_EQ(index.find("<td>два</td>"), std::string::npos);
        break;
      case 2:
        EXPECT_NE(index.find("<td>два</td><td>3</td>"), std::string::npos);
        break;
      default:
        EXPECT_NE(index.find("<td>два</td><td>2</td>"), std::string::npos);
        break;
    }
  }
}

TEST(EngineQsToolTest, LegacyProjectFileInWindows1251) {
  TempFolder folder;
  folder.file("тексты/текст.txt", "слово слово");
  // "тексты/текст.txt" in Windows-1251.
  const std::string path = "\xF2\xE5\xEA\xF1\xF2\xFB/\xF2\xE5\xEA\xF1\xF2.txt";
  folder.file("legacy.qs", projectText({path}, {}, "OutputFile=idx.htm\r\nCodePage=WIN\r\n"));
  const Outcome run = runQs(folder, "@@legacy.qs");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("+ тексты/текст.txt: 2 words"), std::string::npos) << run.out;
  EXPECT_NE(readFile(folder.path() / "idx.htm").find("<td>слово</td><td>2</td>"),
            std::string::npos);
}

// One path that is not UTF-8 among Cyrillic UTF-8 paths: each line of the
// project file is taken on its own, so all six texts are read.
TEST(EngineQsToolTest, ProjectFileLinesAreDecodedOneByOne) {
  TempFolder folder;
  std::vector<std::string> paths;
  for (const char* name : {"один", "два", "три", "четыре", "пять"}) {
    paths.push_back(std::string("тексты/") + name + ".txt");
    folder.file(paths.back(), "слово");
  }
  paths.push_back("texts/\xe9.txt");
  folder.file(paths.back(), "слово");
  // A legacy line that names no file is still Windows-1251.
  paths.push_back("\xF2\xE5\xEA\xF1\xF2.txt");
  folder.file("текст.txt", "слово");
  folder.file("mixed.qs",
              projectText(paths, {}, "OutputFile=idx.htm\r\nSearchQuery=\xF1\xEB*\r\n"));
  const Outcome run = runQs(folder, "@@mixed.qs");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("7 of 7 input texts read"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("+ текст.txt: 1 words"), std::string::npos) << run.out;
  EXPECT_NE(readFile(folder.path() / "idx.htm").find("<td>слово</td><td>7</td>"),
            std::string::npos);
}

// Texts and project files that are not regular files, or far too large,
// end with a message: never a hang, an abort or a run without end.
TEST(EngineQsToolTest, WhatIsNotARegularFileIsRefused) {
  TempFolder folder;
  folder.file("a.txt", "word");
  folder.file("p.qs", projectText({"a.txt", "/dev/zero", "fifo"}, {}, "OutputFile=idx.htm\r\n"));
  const Outcome texts = runQs(folder, "@@p.qs", "mkfifo fifo; timeout 20");
  ASSERT_EQ(texts.exitCode, 0) << texts.err;
  EXPECT_NE(texts.out.find("+ /dev/zero: not read: it is not a regular file"), std::string::npos)
      << texts.out;
  EXPECT_NE(texts.out.find("+ fifo: not read: it is not a regular file"), std::string::npos);
  for (const char* projectFile : {"/dev/zero", "fifo", "big.qs"}) {
    const Outcome refused =
        runQs(folder, std::string("@@") + projectFile, "truncate -s 300M big.qs; timeout 20");
    EXPECT_EQ(refused.exitCode, 1) << projectFile;
    EXPECT_NE(refused.err.find(std::string("cannot read the project file ") + projectFile),
              std::string::npos)
        << refused.err;
  }
}

TEST(EngineQsToolTest, UnwritableIndexFailsAndLeavesTheEarlierIndex) {
  TempFolder folder;
  folder.file("a.txt", "a b c d");
  folder.file("index.htm", "earlier index");
  // The second page cannot be written: a folder stands in its place.
  std::filesystem::create_directories(folder.path() / "index_2.htm" / "x");
  folder.file("p.qs", projectText({"a.txt"}, {}, "Top=0,2\r\nOutputFile=index.htm\r\n"));
  const Outcome paged = runQs(folder, "@@p.qs");
  EXPECT_EQ(paged.exitCode, 1);
  EXPECT_NE(paged.err.find("cannot write the index"), std::string::npos);
  EXPECT_EQ(readFile(folder.path() / "index.htm"), "earlier index");
  folder.file("q.qs", projectText({"a.txt"}, {}, "OutputFile=no/such/folder/index.htm\r\n"));
  const Outcome missingFolder = runQs(folder, "@@q.qs");
  EXPECT_EQ(missingFolder.exitCode, 1);
  EXPECT_NE(missingFolder.err.find("no/such/folder/index.htm"), std::string::npos);

  // The index goes out in pieces: a write refused halfway (here by a file
  // size limit, as a full disk would) leaves neither a part nor a temporary file.
  std::string words;
  for (int k = 0; k < 5000; ++k) words += "w" + std::to_string(k) + " ";
  folder.file("many.txt", words);
  folder.file("r.qs", projectText({"many.txt"}, {}, "OutputFile=index.htm\r\n"));
  const Outcome cut = runQs(folder, "@@r.qs", "trap '' XFSZ; ulimit -f 64;");
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.err.find("cannot write the index"), std::string::npos) << cut.err;
  EXPECT_EQ(readFile(folder.path() / "index.htm"), "earlier index");
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".index.htm")) << entry.path();
}

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The index without its date, which changes from run to run.
std::string withoutDate(std::string index) {
  const std::size_t date = index.find("<dt>Date</dt>");
  if (date != std::string::npos) index.erase(date, index.find("</dd>", date) - date);
  return index;
}

// Postings beyond their buffer (here 1 KiB) go to unnamed files in the
// working folder: the index is the same, and when the files cannot grow (a
// file size limit, as a full disk) qs says so, leaves the earlier index and
// leaves nothing behind.
TEST(EngineQsToolTest, PostingsBeyondTheBufferGoToFilesThatNeverStay) {
  TempFolder folder;
  std::vector<std::string> texts;
  for (int t = 0; t < 40; ++t) {
    std::string words;
    for (int k = 0; k < 300; ++k) words += "w" + std::to_string((k * (t + 1)) % 500) + " ";
    texts.push_back(folder.file("t" + std::to_string(t) + ".txt", words));
  }
  folder.file("p.qs", projectText(texts, {}, "Order=2\r\nOutputFile=index.htm\r\n"));
  std::filesystem::create_directory(folder.path() / "tmp");
  const std::string inTmp = "TMP='" + (folder.path() / "tmp").string() + "' ";
  ASSERT_EQ(runQs(folder, "@@p.qs", inTmp).exitCode, 0);
  const std::string inMemory = readFile(folder.path() / "index.htm");
  const std::string small = inTmp + "QS_POSTING_MEMORY=1 ";
  const Outcome writtenOut = runQs(folder, "@@p.qs", small);
  ASSERT_EQ(writtenOut.exitCode, 0) << writtenOut.err;
  // The date differs when the runs fall in different seconds.
  const std::string kept = readFile(folder.path() / "index.htm");
  EXPECT_EQ(withoutDate(kept), withoutDate(inMemory));

  const Outcome cut = runQs(folder, "@@p.qs", "trap '' XFSZ; ulimit -f 8; " + small);
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.err.find("cannot keep the texts of the items"), std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("File too large"), std::string::npos) << cut.err;
  EXPECT_EQ(readFile(folder.path() / "index.htm"), kept);
  const std::filesystem::path working =
      folder.path() / "tmp" / ("quistrel-" + std::to_string(::geteuid()));
  EXPECT_EQ(namesIn(working), std::vector<std::string>{});
  std::vector<std::string> expected = {"index.htm", "index.texts.htm", "index.texts.txt", "p.qs",
                                       "tmp"};
  for (const std::string& text : texts)
    expected.push_back(std::filesystem::path(text).filename().string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(folder.path()), expected);  // no temporary of the index either
}

// The temporaries of process `pid` in `folder` (".NAME.PID-XXXXXXXX.tmp").
std::vector<std::string> temporariesOf(const std::filesystem::path& folder, pid_t pid) {
  std::vector<std::string> found;
  const std::string mark = "." + std::to_string(pid) + "-";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".") && name.find(mark) != std::string::npos) found.push_back(name);
  }
  return found;
}

// Whether process `pid` holds SIGTERM back, for its watcher to take.
bool holdsBackTermination(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigBlk:"))
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

// Pages of two items each: a text of `words` distinct words gives
// (words + 1) / 2 pages.
void writePagedProject(const TempFolder& folder, int words) {
  std::string text;
  for (int k = 0; k < words; ++k) text += "w" + std::to_string(k) + " ";
  folder.file("texts/a.txt", text);
  folder.file("p.qs", projectText({"texts/a.txt"}, {}, "Top=0,2\r\nOutputFile=out/index.htm\r\n"));
}

TEST(EngineQsToolTest, PagedIndexReplacesOnlyItsOwnPagesAllAtOnceAndRemovesStaleOnes) {
  TempFolder folder;
  const std::filesystem::path out = folder.path() / "out";
  std::filesystem::create_directory(out);
  const std::vector<std::string> sixPages = {"index.htm",   "index.texts.txt", "index_2.htm",
                                             "index_3.htm", "index_4.htm",     "index_5.htm",
                                             "index_6.htm"};
  writePagedProject(folder, 12);
  ASSERT_EQ(runQs(folder, "@@p.qs").exitCode, 0);
  EXPECT_EQ(namesIn(out), sixPages);

  // A shorter index: the pages of the longer one beyond it go.
  writePagedProject(folder, 4);
  ASSERT_EQ(runQs(folder, "@@p.qs").exitCode, 0);
  EXPECT_EQ(namesIn(out),
            (std::vector<std::string>{"index.htm", "index.texts.txt", "index_2.htm"}));
  EXPECT_NE(readFile(out / "index_2.htm").find("<title>Word Index (2/2)"), std::string::npos);

  // A user's file where a further page would go is left, and so is the
  // whole earlier index.
  const std::string earlierFirst = readFile(out / "index.htm");
  folder.file("out/index_3.htm", "the user's page");
  writePagedProject(folder, 6);
  const Outcome refused = runQs(folder, "@@p.qs");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("cannot write the index out/index_3.htm: not a page of this index"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(readFile(out / "index_3.htm"), "the user's page");
  EXPECT_EQ(readFile(out / "index.htm"), earlierFirst);
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"index.htm", "index.texts.txt", "index_2.htm",
                                                    "index_3.htm"}));

  // Nor is a page of another index, or a link, taken for one of its pages.
  std::filesystem::remove(out / "index_3.htm");
  std::filesystem::copy_file(out / "index_2.htm", out / "other.htm");
  std::filesystem::create_symlink(out / "other.htm", out / "index_3.htm");
  EXPECT_EQ(runQs(folder, "@@p.qs").exitCode, 1);
  EXPECT_TRUE(std::filesystem::is_symlink(out / "index_3.htm"));
}

// The item rows of every page of the index at `first` (pages "NAME_k.htm"
// beside it): number, item, frequency, the number of texts ("+N" and the links).
std::vector<std::vector<std::string>> indexRows(const std::filesystem::path& first) {
  std::vector<std::vector<std::string>> rows;
  for (int page = 1;; ++page) {
    const std::filesystem::path path =
        page == 1 ? first
                  : first.parent_path() / (first.stem().string() + "_" + std::to_string(page) +
                                           first.extension().string());
    if (!std::filesystem::exists(path)) return rows;
    const std::string html = readFile(path);
    for (std::size_t at = html.find("<tr><td>"); at != std::string::npos;
         at = html.find("<tr><td>", at + 1)) {
      const std::string row = html.substr(at, html.find("</tr>", at) - at);
      std::vector<std::string> cells;
      for (std::size_t cell = row.find("<td>"); cell != std::string::npos;
           cell = row.find("<td>", cell + 1))
        cells.push_back(row.substr(cell + 4, row.find("</td>", cell) - cell - 4));
      std::size_t texts = 0;
      for (std::size_t c = 3; c < cells.size(); ++c) {
        const std::size_t plus = cells[c].find("\">+");
        texts += plus == std::string::npos ? 1 : std::stoul(cells[c].substr(plus + 3));
      }
      rows.push_back({cells[0], cells[1], cells[2], std::to_string(texts)});
    }
  }
}

std::vector<std::vector<std::string>> csvLines(const std::string& bytes) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string& line : linesOf(bytes)) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line.substr(0, line.size() - 2)) {  // no quoting in these rows
      if (c == ',') {
        fields.push_back(std::exchange(field, {}));
      } else {
        field += c;
      }
    }
    fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

TEST(EngineQsToolTest, TablesHoldTheIndexsRowsAndTheListOfTextsStandsBesideIt) {
  TempFolder folder;
  folder.file("texts/a.txt", "ёж ёж кот\nдом дом дом\n");
  folder.file("texts/b.txt", "кот дом\n");
  for (const char* name : {"c", "d", "e", "f"})
    folder.file(std::string("texts/") + name + ".txt", "дом\n");
  folder.file("p.qs", projectText({"texts/a.txt", "texts/b.txt", "texts/c.txt", "texts/d.txt",
                                   "texts/e.txt", "texts/f.txt"},
                                  {}, "Order=2\r\nTop=0,2\r\nOutputFile=out/index.htm\r\n"));
  std::filesystem::create_directory(folder.path() / "out");
  const Outcome run = runQs(folder, "--csv=rows.csv --tsv=rows.tsv @@p.qs");
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::vector<std::vector<std::string>> rows = indexRows(folder.path() / "out/index.htm");
  ASSERT_EQ(rows.size(), 3u) << "two pages";
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "дом", "8", "6"}));
  std::string csv = readFile(folder.path() / "rows.csv");
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
  std::vector<std::vector<std::string>> table = csvLines(csv.substr(3));
  EXPECT_EQ(table.front(), (std::vector<std::string>{"Number", "Item", "Frequency", "Texts"}));
  table.erase(table.begin());
  EXPECT_EQ(table, rows);
  EXPECT_EQ(readFile(folder.path() / "rows.tsv"),
            "Number\tItem\tFrequency\tTexts\n1\tдом\t8\t6\n2\tёж\t2\t1\n3\tкот\t2\t2\n");
  // The "+N" cell links the row on the page of the rows' texts beside the
  // index (a stand-in until the program writes it from the list, which holds
  // every text).
  EXPECT_NE(readFile(folder.path() / "out/index.htm").find("index.texts.htm#r1\">+3</a>"),
            std::string::npos);
  const std::string list = readFile(folder.path() / "out/index.texts.txt");
  EXPECT_NE(list.find("R\t1\tдом\t8\t0:3,1:1,2:1,3:1,4:1,5:1\n"), std::string::npos) << list;

  ASSERT_EQ(runQs(folder, "--per-text --csv=texts.csv @@p.qs").exitCode, 0);
  const std::vector<std::vector<std::string>> perText =
      csvLines(readFile(folder.path() / "texts.csv").substr(3));
  ASSERT_EQ(perText.size(), 1u + 6 + 1 + 2);
  EXPECT_EQ(perText[1], (std::vector<std::string>{"1", "дом", "texts/a.txt", "3"}));
  EXPECT_EQ(perText[9], (std::vector<std::string>{"3", "кот", "texts/b.txt", "1"}));
}

TEST(EngineQsToolTest, TablesAndTheListFailWithAReason) {
  TempFolder folder;
  folder.file("texts/a.txt", "дом\n");
  folder.file("p.qs", projectText({"texts/a.txt"}, {}, "OutputFile=index.htm\r\n"));
  // Each failure below leaves the earlier index as it was.
  folder.file("index.htm", "the earlier index");
  const Outcome noName = runQs(folder, "--csv= @@p.qs");
  EXPECT_EQ(noName.exitCode, 2);
  EXPECT_NE(noName.err.find("--csv= needs a file name"), std::string::npos) << noName.err;

  const Outcome noFolder = runQs(folder, "--tsv=missing/rows.tsv @@p.qs");
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_NE(noFolder.err.find("missing/rows.tsv"), std::string::npos) << noFolder.err;

  folder.file("index.texts.txt", "the user's notes");
  const Outcome foreign = runQs(folder, "@@p.qs");
  EXPECT_EQ(foreign.exitCode, 1);
  EXPECT_NE(foreign.err.find("not a list of row texts"), std::string::npos) << foreign.err;
  EXPECT_EQ(readFile(folder.path() / "index.texts.txt"), "the user's notes");

  // A row with more texts than it links has a page of the rows' texts,
  // which never takes the place of a user's file either.
  std::filesystem::remove(folder.path() / "index.texts.txt");
  std::vector<std::string> texts;
  for (int k = 0; k < 5; ++k) texts.push_back(folder.file("texts/" + std::to_string(k), "дом"));
  folder.file("p.qs", projectText(texts, {}, "OutputFile=index.htm\r\n"));
  folder.file("index.texts.htm", "the user's page");
  const Outcome foreignPage = runQs(folder, "@@p.qs");
  EXPECT_EQ(foreignPage.exitCode, 1);
  EXPECT_NE(foreignPage.err.find("index.texts.htm: not a page of row texts"), std::string::npos)
      << foreignPage.err;
  EXPECT_EQ(readFile(folder.path() / "index.texts.htm"), "the user's page");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "index.texts.txt"));
  EXPECT_EQ(readFile(folder.path() / "index.htm"), "the earlier index");
}

// The index honours the umask; a write refused by the file size limit ends
// in a message, with the earlier index and no part left.
TEST(EngineQsToolTest, IndexHonoursTheUmaskAndTheFileSizeLimit) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "out");
  writePagedProject(folder, 4);
  struct Case {
    const char* before;
    std::filesystem::perms mode;
  };
  using std::filesystem::perms;
  for (const Case& c : {Case{"umask 022;", perms(0644)}, Case{"umask 077;", perms(0600)},
                        Case{"umask 027;", perms(0640)}}) {
    SCOPED_TRACE(c.before);
    ASSERT_EQ(runQs(folder, "@@p.qs", c.before).exitCode, 0);
    for (const char* page : {"index.htm", "index_2.htm", "index.texts.txt"})
      EXPECT_EQ(std::filesystem::status(folder.path() / "out" / page).permissions(), c.mode);
  }
  const std::string earlier = readFile(folder.path() / "out" / "index.htm");
  writePagedProject(folder, 4000);
  const Outcome cut = runQs(folder, "@@p.qs", "ulimit -f 8;");
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.err.find("File too large"), std::string::npos) << cut.err;
  EXPECT_EQ(readFile(folder.path() / "out" / "index.htm"), earlier);
  EXPECT_EQ(namesIn(folder.path() / "out"),
            (std::vector<std::string>{"index.htm", "index.texts.txt", "index_2.htm"}));
}

// Stop in the program asks the engine to end with SIGTERM: whether it is
// counting or halfway through the index, it ends at once by that signal and
// leaves the earlier index and no temporary.
TEST(EngineQsToolTest, AskedToEndItRemovesItsTemporaryAndEndsAtOnce) {
  TempFolder folder;
  std::string words;
  for (int k = 0; k < 100000; ++k) words += "w" + std::to_string(k) + " ";
  folder.file("many.txt", words);
  folder.file("index.htm", "earlier index");
  const std::string projectPath = folder.file(
      "p.qs", projectText({(folder.path() / "many.txt").string()}, {},
                          "OutputFile=" + (folder.path() / "index.htm").string() + "\r\n"));
  enum class When { Counting, Writing };
  for (const When when : {When::Counting, When::Writing}) {
    SCOPED_TRACE(when == When::Counting ? "counting" : "writing");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string argument = "@@" + projectPath;
    char* argv[] = {const_cast<char*>("qs"), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QUISTREL_BIN_DIR "/qs", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool writing = false;
    int status = 0;
    bool ended = false;
    if (when == When::Writing) {
      while (!writing && !ended && std::chrono::steady_clock::now() < deadline) {
        writing = !temporariesOf(folder.path(), pid).empty();
        ended = !writing && waitpid(pid, &status, WNOHANG) == pid;
        if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ASSERT_TRUE(writing) << "the index was written before its temporary was seen";
    } else {
      while (!holdsBackTermination(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      ASSERT_TRUE(holdsBackTermination(pid)) << "the signal would end it before its watcher";
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(temporariesOf(folder.path(), pid), std::vector<std::string>{});
    EXPECT_EQ(readFile(folder.path() / "index.htm"), "earlier index");
  }
}

}  // namespace
