// The index as the results window reads it: the title, one row per item with
// the item in cell 1, links directly in cells, and "navbar" rows on pages.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/engine/indexwriter.h"
#include "core/engine/tabulation.h"
#include "tests/support/files.h"

namespace quistrel::engine {
namespace {

struct Row {
  std::string number, item, frequency;
  std::vector<std::string> cells;  // the cells after the frequency
};

// Each item row "<tr><td>N</td><td>ITEM</td><td>FREQ</td>...</tr>" cut into
// its cells (rows are plain text between fixed tags, so a plain search does).
std::vector<Row> rowsOf(std::string_view html) {
  std::vector<Row> rows;
  for (std::size_t at = html.find("<tr><td>"); at != html.npos; at = html.find("<tr><td>", at)) {
    const std::size_t end = html.find("</tr>", at);
    if (end == html.npos) {
      ADD_FAILURE() << "unclosed row at " << at;
      break;
    }
    std::vector<std::string> cells;
    for (std::size_t cell = html.find("<td>", at); cell < end; cell = html.find("<td>", cell)) {
      const std::size_t close = html.find("</td>", cell);
      cells.emplace_back(html.substr(cell + 4, close - cell - 4));
      cell = close;
    }
    if (cells.size() < 3) {
      ADD_FAILURE() << "a row of " << cells.size() << " cells: " << html.substr(at, end - at);
      break;
    }
    rows.push_back({cells[0], cells[1], cells[2], {cells.begin() + 3, cells.end()}});
    at = end;
  }
  return rows;
}

struct IndexPage {
  std::string path;
  std::string html;
};

// The completed pages in page order.
class CollectedPages : public IndexOutput {
 public:
  bool startPage(const std::string& path) override {
    EXPECT_TRUE(current_.path.empty()) << "a page started inside " << current_.path;
    current_ = IndexPage{path, {}};
    return true;
  }
  bool write(std::string_view bytes) override {
    EXPECT_FALSE(current_.path.empty()) << "bytes outside a page";
    current_.html += bytes;
    return true;
  }
  bool endPage() override {
    pages.push_back(std::move(current_));
    current_ = {};
    return true;
  }
  std::vector<IndexPage> pages;

 private:
  IndexPage current_;
};

std::vector<IndexPage> pagesOf(const Tabulation& tabulation, const IndexSettings& settings) {
  CollectedPages output;
  EXPECT_TRUE(renderIndex(tabulation, settings, output));
  return std::move(output.pages);
}

class EngineIndexTest : public ::testing::Test {
 protected:
  Tabulation run(const Options& options) {
    RunRequest request;
    request.options = options;
    request.options.CodePage = "UTF8";
    request.inputFiles = {a_, b_};
    return tabulate(request, nullptr);
  }
  IndexSettings settings(const Options& options) {
    IndexSettings s;
    s.outputFile = (folder_.path() / "out" / "index.htm").string();
    s.projectFile = "project.qs";
    s.date = "2026-01-01 00:00:00";
    s.options = options;
    return s;
  }

  test::TempFolder folder_;
  std::string a_ = folder_.file("texts/a b.txt", "AT&T <x> beta beta alpha");
  std::string b_ = folder_.file("texts/b.txt", "beta gamma");
};

TEST_F(EngineIndexTest, RowsHoldNumberItemFrequencyAndLinksInCells) {
  Options options;
  options.ExtendedSymbols = "&<>";
  options.Order = kOrderFrequency;
  options.UnicodeFont = "Noto Serif";
  const Tabulation tabulation = run(options);
  const std::vector<IndexPage> pages = pagesOf(tabulation, settings(options));
  ASSERT_EQ(pages.size(), 1u);
  const std::string& html = pages[0].html;
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("<title>Word Index"), std::string::npos);
  EXPECT_NE(html.find("<svg"), std::string::npos);
  EXPECT_NE(html.find("font-family:'Noto Serif'"), std::string::npos);
  EXPECT_EQ(html.find("navbar"), std::string::npos);
  const std::vector<Row> rows = rowsOf(html);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].number, "1");
  EXPECT_EQ(rows[0].item, "beta");
  EXPECT_EQ(rows[0].frequency, "3");
  // The text with the higher count first; links relative to the texts' folder, escaped.
  ASSERT_EQ(rows[0].cells.size(), 2u);
  EXPECT_NE(html.find("<base href=\"../texts/\">"), std::string::npos);
  EXPECT_EQ(rows[0].cells[0], "<a href=\"a%20b.txt\">T1</a> 2");
  EXPECT_EQ(rows[0].cells[1], "<a href=\"b.txt\">T2</a> 1");
  std::vector<std::string> items;
  for (const Row& row : rows) items.push_back(row.item);
  EXPECT_EQ(items, (std::vector<std::string>{"beta", "&lt;x&gt;", "alpha", "at&amp;t", "gamma"}));
}

TEST_F(EngineIndexTest, PagesOfTopCountItemsWithNavbarRows) {
  Options options;
  options.Order = kOrderAlphabetical;
  options.TopCount = 2;
  const std::vector<IndexPage> pages = pagesOf(run(options), settings(options));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].path, (folder_.path() / "out" / "index.htm").string());
  EXPECT_EQ(pages[2].path, (folder_.path() / "out" / "index_3.htm").string());
  std::vector<std::string> items;
  for (const IndexPage& page : pages) {
    EXPECT_NE(page.html.find("<title>Word Index"), std::string::npos);
    // A navigation row before and after the items, linking the other pages.
    int navbars = 0;
    for (std::size_t at = page.html.find("<tr class=\"navbar\"><td>"); at != std::string::npos;
         at = page.html.find("<tr class=\"navbar\"><td>", at + 1))
      ++navbars;
    EXPECT_EQ(navbars, 2);
    for (const Row& row : rowsOf(page.html)) items.push_back(row.item);
  }
  // Page links, like all links, are relative to the page's base: the texts' folder.
  EXPECT_NE(pages[0].html.find("<a href=\"../out/index_2.htm\">2</a>"), std::string::npos);
  EXPECT_NE(pages[1].html.find("<a href=\"../out/index.htm\">1</a>"), std::string::npos);
  EXPECT_EQ(items, (std::vector<std::string>{"alpha", "at", "beta", "gamma", "t", "x"}));
}

TEST_F(EngineIndexTest, NavigationRowStaysShortWithManyPages) {
  std::string words;
  for (int k = 0; k < 40; ++k) words += "w" + std::to_string(k) + " ";
  RunRequest request;
  request.options.TopCount = 1;
  request.inputFiles = {folder_.file("texts/many.txt", words)};
  const std::vector<IndexPage> pages =
      pagesOf(tabulate(request, nullptr), settings(request.options));
  ASSERT_EQ(pages.size(), 40u);
  const std::string& middle = pages[19].html;  // page 20
  const std::size_t navbarEnd = middle.find("</tr>", middle.find("class=\"navbar\""));
  const std::string navbar = middle.substr(0, navbarEnd);
  for (int shown : {15, 19, 21, 25, 40})
    EXPECT_NE(navbar.find("index_" + std::to_string(shown) + ".htm\">"), std::string::npos)
        << shown;
  EXPECT_NE(navbar.find("index.htm\">1</a>"), std::string::npos);
  EXPECT_NE(navbar.find("<b>20</b>"), std::string::npos);
  EXPECT_EQ(navbar.find("index_14.htm\""), std::string::npos);
  EXPECT_EQ(navbar.find("index_26.htm\""), std::string::npos);
  // The legend stands on the first page only.
  EXPECT_NE(pages[0].html.find("class=\"legend\""), std::string::npos);
  EXPECT_EQ(middle.find("class=\"legend\""), std::string::npos);
}

TEST_F(EngineIndexTest, RowsCapTheLinksAndCountTheRest) {
  RunRequest request;
  request.options.CodePage = "UTF8";
  for (int k = 0; k < 8; ++k)
    request.inputFiles.push_back(
        folder_.file("many/" + std::to_string(k) + ".txt", std::string(k + 1, 'w') + " common"));
  Options options = request.options;
  const std::vector<IndexPage> pages = pagesOf(tabulate(request, nullptr), settings(options));
  const std::vector<Row> rows = rowsOf(pages[0].html);
  ASSERT_FALSE(rows.empty());
  const Row& common = rows.front().item == "common" ? rows.front() : rows.back();
  ASSERT_EQ(common.item, "common");
  ASSERT_EQ(common.cells.size(), kLinksPerRow + 1);
  // The rest are counted in a link to the row on the page of the rows' texts
  // beside the index (in out/; the links start from the texts' folder many/).
  EXPECT_EQ(common.cells.back(), "<a href=\"../out/index.texts.htm#r" + common.number + "\">+" +
                                     std::to_string(8 - kLinksPerRow) + "</a>");
}

// A long page goes out in batches, made on two cores: its rows still come
// once each, in order, in blocks of 1000.
TEST_F(EngineIndexTest, LongPageKeepsEveryRowInOrder) {
  constexpr int kItems = 30000;
  std::string words;
  for (int k = 0; k < kItems; ++k) words += "w" + std::to_string(k) + " ";
  RunRequest request;
  request.options.Order = kOrderNone;
  request.inputFiles = {folder_.file("texts/long.txt", words)};
  const std::vector<IndexPage> pages =
      pagesOf(tabulate(request, nullptr), settings(request.options));
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<Row> rows = rowsOf(pages[0].html);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kItems));
  for (int k = 0; k < kItems; ++k) {
    ASSERT_EQ(rows[k].number, std::to_string(k + 1));
    ASSERT_EQ(rows[k].item, "w" + std::to_string(k));
  }
  const std::string& html = pages[0].html;
  std::size_t blocks = 0;
  for (std::size_t at = html.find("<div class=\"rows\">"); at != std::string::npos;
       at = html.find("<div class=\"rows\">", at + 1))
    ++blocks;
  EXPECT_EQ(blocks, static_cast<std::size_t>(kItems / 1000));
  EXPECT_TRUE(html.ends_with("</table></div>\n</body></html>\n"));
}

// The legend of a large collection goes out in pieces: every text once, in
// order, with its own link and label, and a text not read says why.
TEST_F(EngineIndexTest, LegendOfManyTextsListsEachOnceInOrder) {
  constexpr int kTexts = 1500;  // a legend of about 150 KB
  RunRequest request;
  for (int k = 0; k < kTexts; ++k)
    request.inputFiles.push_back(
        k == 700 ? (folder_.path() / "texts" / "missing.txt").string()
                 : folder_.file("texts/t" + std::to_string(k) + ".txt", "w" + std::to_string(k)));
  const std::vector<IndexPage> pages =
      pagesOf(tabulate(request, nullptr), settings(request.options));
  ASSERT_EQ(pages.size(), 1u);
  const std::string& html = pages[0].html;
  const std::size_t begin = html.find("<ol class=\"legend\">");
  const std::size_t end = html.find("</ol>", begin);
  ASSERT_NE(end, std::string::npos);
  const std::string legend = html.substr(begin, end - begin);
  std::size_t at = 0;
  for (int k = 0; k < kTexts; ++k) {
    const std::string name = k == 700 ? "missing.txt" : "t" + std::to_string(k) + ".txt";
    const std::string entry = "<li>T" + std::to_string(k + 1) + " <a href=\"" + name + "\">" +
                              request.inputFiles[k] + "</a>";
    const std::size_t found = legend.find(entry, at);
    ASSERT_EQ(found, legend.find("<li>", at)) << entry;
    at = found + entry.size();
  }
  EXPECT_NE(legend.find("missing.txt</a> (not read: "), std::string::npos);
  // A row's cell links the same text as the legend.
  bool found = false;
  for (const Row& row : rowsOf(html)) {
    if (row.item != "w1234") continue;
    found = true;
    EXPECT_EQ(row.cells, std::vector<std::string>{"<a href=\"t1234.txt\">T1235</a> 1"});
  }
  EXPECT_TRUE(found);
}

// An output that refuses stops the index at once.
TEST_F(EngineIndexTest, RefusedWriteStopsTheIndex) {
  class Refusing : public IndexOutput {
   public:
    bool startPage(const std::string&) override { return true; }
    bool write(std::string_view) override { return ++writes < 2; }
    bool endPage() override {
      ++ends;
      return true;
    }
    int writes = 0, ends = 0;
  } output;
  Options options;
  options.TopCount = 1;
  EXPECT_FALSE(renderIndex(run(options), settings(options), output));
  EXPECT_EQ(output.writes, 2);
  EXPECT_EQ(output.ends, 0);
}

}  // namespace
}  // namespace quistrel::engine
