// The rows of an index kept beside it and read back, and the table a
// spreadsheet opens: what goes in comes out, whatever the items and paths
// hold, and a file that is not the engine's is refused, never guessed at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/engine/rowtexts.h"
#include "core/engine/tablewriter.h"
#include "tests/support/files.h"

namespace quistrel::engine {
namespace {

namespace fs = std::filesystem;
using quistrel::test::readFile;
using quistrel::test::TempFolder;

// The test's own copy of a row, with owned strings and vectors: readRowTexts copies every row it
// is handed into one of these so the rows can still be compared after forEachRow has returned.
struct Row {
  std::uint64_t number;
  std::string item;
  std::uint64_t frequency;
  std::vector<Posting> texts;
};

// Items and paths with every character the formats give a meaning to.
const std::vector<ListedText> kTexts = {
    {"T1", "/corpus/plain.txt"},
    {"T2", "/corpus/a,b \"quoted\"\tand\ttabbed\\.txt"},
    {"X1", "/corpus/line\nbreak\r.htm"},
};
// Row 1's postings are already highest count first (5, 3, 1), and row 4 has a frequency of 3 but
// no postings. The round trip must therefore keep the frequency as given rather than derive it
// from the counts. Every posting's text is an index into kTexts.
const std::vector<Row> kRows = {
    {1, "слово", 9, {{1, 5}, {0, 3}, {2, 1}}},
    {2, "a,b \"c\"", 2, {{0, 2}}},
    {3, "tab\there\\n", 1, {{2, 1}}},
    {4, "ёж", 3, {}},
};

// Each test gets a fresh TempFolder, and index names a file inside it. The row-text list's path is
// derived from index by rowTextsPath.
class Table : public ::testing::Test {
 protected:
  void SetUp() override { index = (folder.path() / "index.htm").string(); }

  // Writes kRows with 150 rows per page. A false result from open, add and commit means success.
  // An ASSERT here returns only from this helper, but the failure is still recorded for the test.
  void writeRowTexts() {
    RowTextsWriter writer;
    ASSERT_FALSE(writer.open(index, 150, kTexts));
    for (const Row& row : kRows)
      ASSERT_FALSE(writer.add({row.number, row.item, row.frequency, row.texts}));
    ASSERT_FALSE(writer.commit());
  }

  // Reads back what writeRowTexts wrote. The header must hold 150 and the bare file name
  // "index.htm", not the full path, and the listed texts must come back in order. Every row is
  // then gathered through forEachRow. When the file cannot be read, the result is empty and so
  // compares unequal to kRows.
  std::vector<Row> readRowTexts() {
    std::string error;
    const std::optional<RowTexts> file = RowTexts::read(rowTextsPath(index), error);
    EXPECT_TRUE(file) << error;
    if (!file) return {};
    EXPECT_EQ(file->rowsPerPage(), 150u);
    EXPECT_EQ(file->indexName(), "index.htm");
    EXPECT_EQ(file->texts().size(), kTexts.size());
    // The loop is bounded by both sizes, so a short list fails the size check above instead of
    // indexing past its end.
    for (std::size_t k = 0; k < kTexts.size() && k < file->texts().size(); ++k) {
      EXPECT_EQ(file->texts()[k].label, kTexts[k].label);
      EXPECT_EQ(file->texts()[k].path, kTexts[k].path);
    }
    std::vector<Row> rows;
    EXPECT_TRUE(file->forEachRow(
        [&](const RowOfTexts& row) {
          rows.push_back({row.number, std::string(row.item), row.frequency,
                          std::vector<Posting>(row.texts.begin(), row.texts.end())});
          return true;
        },
        error))
        << error;
    return rows;
  }

  TempFolder folder;
  std::string index;
};

// std::equal is given both ranges, so posting lists of different lengths compare unequal instead
// of reading past the shorter one. The vector comparisons in the tests find this operator by
// argument-dependent lookup, since Row lives in the same namespace.
bool operator==(const Row& a, const Row& b) {
  return a.number == b.number && a.item == b.item && a.frequency == b.frequency &&
         std::equal(a.texts.begin(), a.texts.end(), b.texts.begin(), b.texts.end(),
                    [](const Posting& x, const Posting& y) {
                      return x.text == y.text && x.count == y.count;
                    });
}

TEST_F(Table, RowTextsComeBackAsTheyWentIn) {
  writeRowTexts();
  // The list sits beside the index, and the index's extension is replaced: index.htm gives
  // index.texts.txt.
  EXPECT_EQ(rowTextsPath(index), (folder.path() / "index.texts.txt").string());
  EXPECT_TRUE(readRowTexts() == kRows);

  std::string error;
  const std::optional<RowTexts> file = RowTexts::read(rowTextsPath(index), error);
  ASSERT_TRUE(file);
  // row looks a row up by its number. Here the numbers run 1 to 4, so number 3 is also the third
  // row. Number 5 is past the last row, so it gives an empty result.
  const std::optional<RowOfTexts> third = file->row(3, error);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->item, "tab\there\\n");
  EXPECT_FALSE(file->row(5, error)) << "no such row";
}

// A row's texts are many kB when it is in many texts: none is cut or lost
// where they are written in pieces, the longest counts included.
TEST_F(Table, ARowInManyTextsComesBackWhole) {
  // Text k % 3 stays within the three listed texts. Odd k get counts near the top of 64 bits
  // (UINT64_MAX - 1, UINT64_MAX - 3, ...) and even k get k + 1. The frequency sums 0 to 999, which
  // is 499500, and is unrelated to the counts.
  Row row{1, "и", 0, {}};
  for (std::uint32_t k = 0; k < 1000; ++k) {
    const std::uint64_t count = k % 2 ? UINT64_MAX - k : k + 1;
    row.texts.push_back({k % 3, count});
    row.frequency += k;
  }
  RowTextsWriter writer;
  ASSERT_FALSE(writer.open(index, 150, kTexts));
  ASSERT_FALSE(writer.add({row.number, row.item, row.frequency, row.texts}));
  ASSERT_FALSE(writer.commit());
  // The expected row is exactly the row as written, so add must keep the postings in the given
  // order, including repeated texts, and must not sort or merge them.
  EXPECT_TRUE(readRowTexts() == std::vector<Row>{row});
}

// A row's texts go by count, highest first, ties in text order, however
// many there are, however large their counts, in whatever order they come.
TEST(RowTextsOrder, HighestCountFirstTiesInTextOrder) {
  // The generator has a fixed seed, so every run draws the same counts. Text numbers step by 7, so
  // a posting's text number differs from its position in the vector.
  struct Case {
    const char* name;
    std::size_t texts;
    std::uint64_t largest;
    bool inTextOrder;
  };
  std::mt19937_64 random(11);
  for (const Case c :
       {Case{"few, small counts", 20, 3, true}, Case{"many, small counts", 1000, 5, true},
        Case{"many, counts of five bytes", 300, std::uint64_t{1} << 40, true},
        Case{"many, the largest counts", 200, UINT64_MAX, true},
        Case{"many, not in text order", 200, 1000, false}}) {
    std::vector<Posting> postings;
    for (std::uint32_t text = 0; text < c.texts; ++text) {
      // In the largest-count case, odd texts get one of UINT64_MAX, UINT64_MAX - 1 or UINT64_MAX -
      // 2, which forces many ties at the very top. Even texts get any count from 1 up.
      const std::uint64_t count = c.largest == UINT64_MAX && text % 2 ? UINT64_MAX - random() % 3
                                                                      : 1 + random() % c.largest;
      postings.push_back({text * 7, count});
    }
    if (!c.inTextOrder) std::shuffle(postings.begin(), postings.end(), random);
    std::vector<Posting> expected = postings;
    // The text numbers are all different, so this comparator fixes a single order and an unstable
    // std::sort still gives one expected answer. For example, counts {text 0: 3, text 7: 5, text
    // 14: 3} sort to text 7, text 0, text 14.
    std::sort(expected.begin(), expected.end(), [](const Posting& a, const Posting& b) {
      return a.count != b.count ? a.count > b.count : a.text < b.text;
    });
    sortByCount(postings);
    EXPECT_TRUE(std::equal(
        postings.begin(), postings.end(), expected.begin(), expected.end(),
        [](const Posting& a, const Posting& b) { return a.text == b.text && a.count == b.count; }))
        << c.name;
  }
}

// Counted by dictionary form, an ambiguous form is the row's in some texts
// only; a row without such fields (an older list) has every form everywhere.
TEST_F(Table, ARowsFormsAreItsOwnInTheTextsItsFieldsSay) {
  // Form 0 is written with '+' and its texts 1,2, and form 1 with '-' and text 0. The tab inside
  // form 1 is escaped, but its colon is left alone, so the reader must split a form's field at its
  // first colon. The third form, which has no texts, does not appear after them on the line.
  std::vector<ItemForm> forms(3);
  forms[0] = {"стали", 2, {"стать"}, {1, 2}, true};
  forms[1] = {"a:b\tc", 1, {"d"}, {0}, false};
  forms[2] = {"сталь", 1, {}, {}, false};
  const std::vector<Posting> postings = {{0, 2}, {1, 1}, {2, 1}};
  RowTextsWriter writer;
  ASSERT_FALSE(writer.open(index, 0, kTexts));
  ASSERT_FALSE(writer.add({1, "сталь", 4, postings, forms}));
  ASSERT_FALSE(writer.add({2, "дом", 1, postings, {}}));
  ASSERT_FALSE(writer.commit());
  EXPECT_NE(readFile(rowTextsPath(index)).find("\t+1,2:стали\t-0:a:b\\tc\n"), std::string::npos);

  std::string error;
  const std::optional<RowTexts> file = RowTexts::read(rowTextsPath(index), error);
  ASSERT_TRUE(file) << error;
  struct Case {
    std::uint64_t row;
    const char* form;
    std::uint32_t text;
    bool counted;
  };
  // A '+' form is counted only in the texts it lists: "стали" counts in text 2 but not in text 0.
  // A '-' form is counted everywhere except the texts it lists. "сталь" has no field of its own,
  // so it counts in text 0, and row 2 has no forms at all, so even "стали" counts for it.
  for (const Case& c : std::vector<Case>{{1, "стали", 0, false},
                                         {1, "стали", 2, true},
                                         {1, "a:b\tc", 0, false},
                                         {1, "a:b\tc", 1, true},
                                         {1, "сталь", 0, true},
                                         {2, "стали", 0, true}}) {
    SCOPED_TRACE(std::to_string(c.row) + " " + c.form + " " + std::to_string(c.text));
    const std::optional<RowOfTexts> row = file->row(c.row, error);
    ASSERT_TRUE(row) << error;
    EXPECT_EQ(countedIn(*row, c.form, c.text), c.counted);
  }
}

// A file the engine did not write is left as it was, and open reports it with a true result. The
// file is removed before writing, because otherwise writeRowTexts would be refused. The second
// write then shows that the engine's own list may be replaced.
TEST_F(Table, OnlyItsOwnListIsReplaced) {
  folder.file("index.texts.txt", "someone's notes\n");
  RowTextsWriter writer;
  EXPECT_TRUE(writer.open(index, 0, kTexts));
  EXPECT_EQ(readFile(rowTextsPath(index)), "someone's notes\n");

  fs::remove(rowTextsPath(index));
  writeRowTexts();
  writeRowTexts();  // the engine's own list, made again
  EXPECT_TRUE(readRowTexts() == kRows);
}

TEST_F(Table, AListThatIsNotTheEnginesIsRefused) {
  // head is a valid start: the format line, then one listed text, which is text 0. Each case adds
  // one fault on top of it.
  const std::string head = "qs row texts 1\tindex.htm\t0\nT\tT1\t/a.txt\n";
  for (const std::string& bytes : {
           std::string("qs row texts 2\tindex.htm\t0\n"),     // another format
           std::string("qs row texts 1\tindex.htm\tmany\n"),  // rows per page
           head + "R\t1\tword\t3\t1:3\n",                     // a text not listed
           head + "R\t1\tword\t3\t0:3,0\n",                   // a posting without count
           head + "R\t1\two\\xrd\t3\t0:3\n",                  // an unknown escape
           head + "R\tone\tword\t3\t0:3\n",                   // a number that is not
           head + "R\t1\tword\t3\n",                          // a field short
           head + "R\t1\tword\t-3\t0:3\n",                    // a negative frequency
           head + "R\t1\tword\t3\t0:3\t*0:word\n",            // a form's field, neither + nor -
           head + "R\t1\tword\t3\t0:3\t+1:word\n",            // a form in a text not listed
           head + "R\t1\tword\t3\t0:3\t-0:\n",                // a form's field without the form
           head + "R\t1\tword\t3\t0:3\t-0\n",                 // without the colon
       }) {
    SCOPED_TRACE(bytes);
    folder.file("index.texts.txt", bytes);
    std::string error;
    const std::optional<RowTexts> file = RowTexts::read(rowTextsPath(index), error);
    // A fault may be caught when the file is read or only when its rows are walked. Either way,
    // error must be filled in.
    if (!file) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_FALSE(file->forEachRow([](const RowOfTexts&) { return true; }, error));
    EXPECT_FALSE(error.empty());
  }
}

// RFC 4180 read back: fields separated by commas, lines by CR LF, a quoted
// field holding anything with its quotes doubled.
std::vector<std::vector<std::string>> parseCsv(std::string_view text) {
  // lines starts with an empty first line, and each CR LF opens the next one. The empty line left
  // after the final CR LF is dropped at the end. For example, "a,b\r\n" gives [[a,b],[]] before
  // the drop and [[a,b]] after it. Empty input gives no lines.
  std::vector<std::vector<std::string>> lines(1);
  std::string field;
  bool quoted = false, fieldQuoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty() && !fieldQuoted) {
      quoted = fieldQuoted = true;
    } else if (c == ',') {
      lines.back().push_back(std::exchange(field, {}));
      fieldQuoted = false;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.back().push_back(std::exchange(field, {}));
      fieldQuoted = false;
      lines.emplace_back();
      ++i;
    } else {
      // A bare CR, LF or quote means the writer failed to quote that field. The character is still
      // kept so that parsing goes on.
      EXPECT_TRUE(c != '\r' && c != '\n' && c != '"') << "unquoted special character at " << i;
      field += c;
    }
  }
  EXPECT_TRUE(lines.back().empty() && field.empty()) << "the last line is not ended";
  lines.pop_back();
  return lines;
}

// Splits the text at LF and each line at tabs, then passes every field through tabUnescaped. A
// field it rejects is flagged and read as empty.
std::vector<std::vector<std::string>> parseTsv(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string_view::npos) << "the last line is not ended";
    std::vector<std::string> fields;
    const std::string_view line = text.substr(at, end - at);
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      const std::optional<std::string> field =
          tabUnescaped(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
      EXPECT_TRUE(field);
      fields.push_back(field.value_or(""));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    lines.push_back(fields);
    at = end + 1;
  }
  return lines;
}

// Every case writes to the same path, so open must also accept the table the previous case left
// there.
TEST_F(Table, TablesHoldTheRowsExactly) {
  struct Case {
    TableFormat format;
    bool perText;
  };
  for (const Case c : {Case{TableFormat::Csv, false}, Case{TableFormat::Csv, true},
                       Case{TableFormat::Tsv, false}, Case{TableFormat::Tsv, true}}) {
    SCOPED_TRACE(std::string(c.format == TableFormat::Csv ? "CSV" : "TSV") +
                 (c.perText ? " per text" : ""));
    const std::string path = (folder.path() / "table").string();
    TableWriter table;
    ASSERT_FALSE(table.open(path, {c.format, c.perText}, kTexts));
    for (const Row& row : kRows)
      ASSERT_FALSE(table.add({row.number, row.item, row.frequency, row.texts}));
    ASSERT_FALSE(table.commit());

    std::string bytes = readFile(path);
    // The mark that makes a spreadsheet read UTF-8, on CSV only.
    const bool marked = bytes.starts_with("\xEF\xBB\xBF");
    EXPECT_EQ(marked, c.format == TableFormat::Csv);
    if (marked) bytes.erase(0, 3);
    const auto lines = c.format == TableFormat::Csv ? parseCsv(bytes) : parseTsv(bytes);

    std::vector<std::vector<std::string>> expected;
    // Per text, each posting gives one line with the text's path, not its label, so row 4 gives no
    // line. The summary gives one line per row, with the number of postings in its last column:
    // row 1 gives 1, слово, 9, 3. The items and paths are compared unescaped, so their commas,
    // quotes, tabs, CR and LF must all survive either format.
    if (c.perText) {
      expected.push_back({"Number", "Item", "Text", "Count"});
      for (const Row& row : kRows)
        for (const Posting& p : row.texts)
          expected.push_back(
              {std::to_string(row.number), row.item, kTexts[p.text].path, std::to_string(p.count)});
    } else {
      expected.push_back({"Number", "Item", "Frequency", "Texts"});
      for (const Row& row : kRows)
        expected.push_back({std::to_string(row.number), row.item, std::to_string(row.frequency),
                            std::to_string(row.texts.size())});
    }
    EXPECT_EQ(lines, expected);
  }
}

// A cell a spreadsheet would run as a formula is marked as text by a leading
// apostrophe, in both formats and in both columns that hold text; one
// apostrophe off the front gives the value back.
TEST_F(Table, CellsThatWouldBeFormulasAreWrittenAsText) {
  struct Case {
    std::string value, cell;
  };
  // A leading =, +, -, @, tab or apostrophe gets an extra apostrophe. The same characters later in
  // the value are left alone. Because "'quoted" becomes "''quoted", removing one apostrophe always
  // gives back the value.
  const std::vector<Case> cases{
      {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
      {"+7", "'+7"},
      {"-то", "'-то"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tlead", "'\tlead"},
      {"'quoted", "''quoted"},
      {"a=b", "a=b"},
      {"слово-", "слово-"},
  };
  std::vector<ListedText> texts;
  std::vector<Row> rows;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // Each value serves both as a text's path and as an item. Row k points at text k with a count
    // of 1, so in a per-text table columns 1 and 2 both hold the value.
    texts.push_back({"T" + std::to_string(k + 1), cases[k].value});
    rows.push_back({k + 1, cases[k].value, 1, {{static_cast<std::uint32_t>(k), 1}}});
  }
  for (const TableFormat format : {TableFormat::Csv, TableFormat::Tsv}) {
    SCOPED_TRACE(format == TableFormat::Csv ? "CSV" : "TSV");
    const std::string path = (folder.path() / "table").string();
    TableWriter table;
    ASSERT_FALSE(table.open(path, {format, true}, texts));
    for (const Row& row : rows)
      ASSERT_FALSE(table.add({row.number, row.item, row.frequency, row.texts}));
    ASSERT_FALSE(table.commit());
    std::string bytes = readFile(path);
    // Only CSV starts with the 3-byte mark, as the test above checks.
    if (format == TableFormat::Csv) bytes.erase(0, 3);
    const auto lines = format == TableFormat::Csv ? parseCsv(bytes) : parseTsv(bytes);
    // One header line plus one line per row, since each row has exactly one posting.
    ASSERT_EQ(lines.size(), cases.size() + 1);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(cases[k].value);
      EXPECT_EQ(lines[k + 1][1], cases[k].cell) << "the item";
      EXPECT_EQ(lines[k + 1][2], cases[k].cell) << "the text's path";
    }
  }
}

}  // namespace
}  // namespace quistrel::engine
