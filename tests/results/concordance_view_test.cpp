// The concordance view, offscreen: its lines as they arrive from the texts,
// sorting by the words on either side, and a click on a line that opens the
// text marked at that occurrence in the results window (the real viewer,
// the built engine and markup tool).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <string>
#include <tuple>
#include <vector>

#include "concordanceview.h"
#include "platform/browser_webengine.h"
#include "resultswindow.h"
#include "tests/results/shown_page.h"
#include "tests/support/files.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

namespace {

using quistrel::concordance::Line;

// Each test gets its own temporary folder holding two small UTF-8 texts, and its helpers read the
// model directly or click the table the way a user would.
class ConcordanceViewTest : public ::testing::Test {
 protected:
  // a.txt holds the word four times in three spellings (Слово, слово, СЛОВО) over two lines; b.txt
  // holds it once at its very end with no closing newline, which is why that line's right context
  // is empty.
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    writeFile(path("a.txt"), "Слово за слово.\nОдно СЛОВО, и ещё слово тут.\n");
    writeFile(path("b.txt"), "Без слов.\nПоследнее слово");
  }
  QString path(const char* name) const { return QDir(work.path()).filePath(name); }
  // Every name is resolved inside the work folder whether or not the file exists, so a name like
  // missing.txt still reaches the view as a path; the code page is set to UTF8 to match the bytes
  // written in SetUp.
  ConcordanceSource source(const QStringList& names) const {
    ConcordanceSource result;
    for (const QString& name : names) result.texts.push_back(path(name.toUtf8()).toStdString());
    result.options.CodePage = "UTF8";
    return result;
  }
  // Reads the model's DisplayRole text, so checks do not depend on how the table draws or clips a
  // cell.
  static QString cell(const ConcordanceView& view, int row, int column) {
    return view.model->data(view.model->index(row, column), Qt::DisplayRole).toString();
  }
  // Clicks 5 pixels right of the section's left edge at half the header's height, which lands
  // inside the column's section rather than on the border between sections.
  static void clickHeader(ConcordanceView& view, int column) {
    QHeaderView* header = view.table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  }
  // The rectangle comes from the model index, so after a sort the click lands on wherever that
  // model row is now drawn.
  static void clickLine(ConcordanceView& view, int row) {
    const QRect line = view.table->visualRect(view.model->index(row, ConcordanceModel::ItemColumn));
    QTest::mouseClick(view.table->viewport(), Qt::LeftButton, {}, line.center());
  }

  // Deleted with the fixture after each test, together with the texts and anything the tools wrote
  // there.
  QTemporaryDir work;
};

// The unreadable text still takes a number, so b.txt shows as T3; line breaks read as spaces, and
// matching ignores case, which is why Слово and СЛОВО both count.
TEST_F(ConcordanceViewTest, ShowsTheLinesOfTheTextsAndWhatCouldNotBeRead) {
  ConcordanceView view("слово", {"слово"}, source({"a.txt", "missing.txt", "b.txt"}));
  view.show();
  // The view fills in while the test waits, so the model is read only after it reports finished.
  ASSERT_TRUE(eventually([&] { return view.finished(); }));
  std::vector<std::vector<QString>> shown;
  for (int row = 0; row < view.model->rowCount(); ++row)
    shown.push_back({cell(view, row, ConcordanceModel::TextColumn),
                     cell(view, row, ConcordanceModel::LeftColumn),
                     cell(view, row, ConcordanceModel::ItemColumn),
                     cell(view, row, ConcordanceModel::RightColumn)});
  const std::vector<std::vector<QString>> expected = {
      {"T1 a.txt", "", "Слово", " за слово. Одно СЛОВО, и ещё слово тут. "},
      {"T1 a.txt", "Слово за ", "слово", ". Одно СЛОВО, и ещё слово тут. "},
      {"T1 a.txt", "Слово за слово. Одно ", "СЛОВО", ", и ещё слово тут. "},
      {"T1 a.txt", "Слово за слово. Одно СЛОВО, и ещё ", "слово", " тут. "},
      {"T3 b.txt", "Без слов. Последнее ", "слово", ""},
  };
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(view.statusLabel->text(), "5 lines; 1 texts could not be read");
  EXPECT_TRUE(view.statusLabel->toolTip().contains("missing.txt"));
  // Right alignment keeps every left context flush against its item.
  EXPECT_EQ(
      view.model->data(view.model->index(0, ConcordanceModel::LeftColumn), Qt::TextAlignmentRole),
      QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter))
      << "left contexts end at the item";
}

// A click on a column's heading sorts by the words nearest the item on
// that side; the text column brings back the order of the texts.
TEST_F(ConcordanceViewTest, SortsByTheWordsLeftOrRightOfTheItem) {
  ConcordanceView view("слово", {"слово"}, source({"a.txt", "b.txt"}));
  view.show();
  ASSERT_TRUE(eventually([&] { return view.finished(); }));
  const auto column = [&](int which) {
    std::vector<QString> out;
    for (int row = 0; row < view.model->rowCount(); ++row) out.push_back(cell(view, row, which));
    return out;
  };
  // The unsorted left contexts are kept so the text column's click at the end can be checked
  // against them.
  const std::vector<QString> inTextOrder = column(ConcordanceModel::LeftColumn);

  // Sorted by the first word right of the item, with punctuation ignored and an empty context
  // first: "" < за < и < Одно < тут.
  clickHeader(view, ConcordanceModel::RightColumn);
  EXPECT_EQ(
      column(ConcordanceModel::RightColumn),
      (std::vector<QString>{"", " за слово. Одно СЛОВО, и ещё слово тут. ", ", и ещё слово тут. ",
                            ". Одно СЛОВО, и ещё слово тут. ", " тут. "}));
  // Sorted by the nearest word on the left: "" < ещё < за < Одно < Последнее, so the fourth
  // occurrence in a.txt comes before the second.
  clickHeader(view, ConcordanceModel::LeftColumn);
  EXPECT_EQ(column(ConcordanceModel::LeftColumn),
            (std::vector<QString>{"", "Слово за слово. Одно СЛОВО, и ещё ", "Слово за ",
                                  "Слово за слово. Одно ", "Без слов. Последнее "}));
  clickHeader(view, ConcordanceModel::TextColumn);
  EXPECT_EQ(column(ConcordanceModel::LeftColumn), inTextOrder);

  // Lines that arrive while a sort holds take their places in it.
  ConcordanceView streaming("слово", {"слово"}, source({"a.txt", "b.txt", "a.txt"}));
  // The order is set before reading has finished, so every line that arrives afterwards must be
  // placed by its right key rather than appended.
  streaming.sortBy(ConcordanceOrder::Right);
  ASSERT_TRUE(eventually([&] { return streaming.finished(); }));
  std::vector<std::string> keys;
  for (int row = 0; row < streaming.model->rowCount(); ++row)
    keys.push_back(quistrel::concordance::rightSortKey(streaming.model->lineAt(row).right));
  // a.txt is given twice: 4 + 1 + 4 = 9 lines.
  EXPECT_EQ(keys.size(), 9u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(ConcordanceViewTest, AClickOnALineAsksForItsTextAtItsOccurrence) {
  ConcordanceView view("слово", {"слово"}, source({"a.txt", "b.txt"}));
  view.show();
  ASSERT_TRUE(eventually([&] { return view.finished(); }));
  // After the left sort the rows are (a, 1), (a, 4), (a, 2), (a, 3), (b, 1), so row 2 is a.txt's
  // second occurrence and row 4 is b.txt's only one; occurrences are counted from 1 within each
  // text.
  view.sortBy(ConcordanceOrder::Left);
  std::vector<std::tuple<std::string, std::string, int>> chosen;
  // The lambda captures chosen by reference and records each emitted occurrence in the order the
  // clicks are made.
  QObject::connect(&view, &ConcordanceView::occurrenceChosen,
                   [&](const std::string& text, const std::string& item, int occurrence) {
                     chosen.emplace_back(text, item, occurrence);
                   });
  clickLine(view, 2);  // "Слово за |слово|"
  clickLine(view, 4);
  const std::vector<std::tuple<std::string, std::string, int>> expected = {
      {path("a.txt").toStdString(), "слово", 2}, {path("b.txt").toStdString(), "слово", 1}};
  EXPECT_EQ(chosen, expected);
}

// Counted by dictionary form, a row's concordance is that of the forms seen.
TEST_F(ConcordanceViewTest, ARowCountedByDictionaryFormFindsItsForms) {
  quistrel::Options byForm;
  byForm.DictionaryForms = true;
  struct Case {
    std::vector<std::string> cells;
    bool dictionaryForms;
    std::vector<std::string> items;
  };
  // With dictionary forms, the fourth cell's forms with their counts give the items, and the
  // parenthesised alternatives are dropped; without that option, or when the row has only three
  // cells, only the row's own item is searched.
  const std::vector<Case> cases = {
      {{"1", "стать", "4", "стали 3 (or сталь, стать), стать 1", "T1 4"}, true, {"стали", "стать"}},
      {{"1", "дом", "3", "дом 2, дома 1", "T1 3"}, true, {"дом", "дома"}},
      {{"1", "дом", "3", "T1 3"}, false, {"дом"}},
      {{"1", "дом", "3"}, true, {"дом"}},
  };
  // cells[3 % size] names the case by its fourth cell, or by cells[0] when there are only three
  // cells (3 % 3 = 0), so the message never reads past the end.
  for (const Case& c : cases)
    EXPECT_EQ(rowItems(c.cells, c.dictionaryForms ? byForm : quistrel::Options{}), c.items)
        << c.cells[3 % c.cells.size()];

  // Given two items, the view matches both; in b.txt слов comes before слово in the text, and the
  // lines keep that order.
  ConcordanceView view("слово", {"слово", "слов"}, source({"b.txt"}));
  ASSERT_TRUE(eventually([&] { return view.finished(); }));
  ASSERT_EQ(view.model->rowCount(), 2);
  EXPECT_EQ(view.model->lineAt(0).item, "слов");
  EXPECT_EQ(view.model->lineAt(1).item, "слово");
}

// From the index of a run to a marked text: with the concordance button
// down a row's text link opens the item's concordance, and a click on a
// line there opens the marked copy at that occurrence.
TEST_F(ConcordanceViewTest, FromAnIndexRowToTheMarkedOccurrence) {
  if (!quistrel::test::engineAndMarkupBuilt())
    GTEST_SKIP() << "the engine and the markup tool are not built";
  const QDir dir(work.path());
  ASSERT_NO_FATAL_FAILURE(quistrel::test::prepareMarkupFolder(dir));
  // The engine writes the index into out/, the folder the results window is later told to use for
  // marked copies.
  const QString index = dir.filePath("out/qs$index.htm");
  writeFile(dir.filePath("qs$proj.qs"),
            QByteArray::fromStdString(quistrel::test::projectText(
                {path("a.txt").toStdString(), path("b.txt").toStdString()}, {},
                "CodePage=UTF8\r\nXOperation=3\r\nOutputFile=" + index.toStdString() + "\r\n")));
  const quistrel::test::ToolRun engine =
      quistrel::test::runTool("qs", work.path().toStdString(), "'@@qs$proj.qs'");
  // Nothing that follows can work without the engine's index, so a failed run stops the test and
  // shows its error output.
  ASSERT_EQ(engine.exitCode, 0) << engine.err;

  QDir::setCurrent(work.path());
  ResultsWindow form(std::make_unique<quistrel::WebEngineBrowser>(), work.path().toStdString());
  form.MarkupOutDir = dir.filePath("out/").toStdString();
  form.MarkupCodePage = "UTF8";
  form.show();
  form.browseDoc(index.toStdString());
  ASSERT_TRUE(eventually([&form] { return form.BrowseState == BrowsingState::IndexShown; }));
  // With the concordance button down, a row's text link opens a concordance instead of a marked
  // copy, which the checks on MarkupProcess and BrowseState below confirm.
  form.btnConcordance->click();
  QWebEnginePage* page = quistrel::test::shownPage(form);
  quistrel::test::clickRowLink(form, QString::fromUtf8("слово"));
  ASSERT_TRUE(eventually([&form] { return form.Concordance != nullptr; }));
  auto* view = qobject_cast<ConcordanceView*>(form.Concordance.data());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(eventually([&] { return view->finished(); }));
  EXPECT_EQ(view->model->rowCount(), 5);
  EXPECT_EQ(form.MarkupProcess.Process, 0) << "the link itself marks nothing";
  EXPECT_EQ(form.BrowseState, BrowsingState::IndexShown);

  // No sort is applied here, so the rows stay in text order and row 2 is a.txt's third match,
  // which gives anchor ZB_3 of a.txt's 4.
  view->chooseLine(2);  // the third occurrence in a.txt: "СЛОВО"
  ASSERT_TRUE(eventually([&] { return form.MarkedShown && page->url().fragment() == "ZB_3"; }));
  EXPECT_EQ(form.AnchorIndex, 3);
  EXPECT_EQ(form.AnchorCount, 4);
  EXPECT_EQ(form.MarkedAddress, "file://" + dir.filePath("out/a.htm").toStdString());

  // Moving to b.txt replaces a.htm, and the check below shows that a.htm is removed from out/.
  view->chooseLine(4);  // from one marked copy straight to another
  ASSERT_TRUE(eventually([&] {
    return form.MarkedShown && form.MarkedAddress.ends_with("/out/b.htm") &&
           page->url().fragment() == "ZB_1";
  }));
  EXPECT_FALSE(QFile::exists(dir.filePath("out/a.htm"))) << "the copy left behind is deleted";
  form.goHome();
  ASSERT_TRUE(eventually([&form] { return form.BrowseState == BrowsingState::IndexShown; }));
  EXPECT_EQ(form.CurrentAddress, "file://" + index.toStdString());
  // Closing the results window must also close the concordance it opened, leaving form.Concordance
  // empty.
  form.close();
  EXPECT_TRUE(eventually([&form] { return form.Concordance == nullptr; }))
      << "the concordance closes with the results window";
}

}  // namespace
