// A row counted by dictionary form stands for the forms counted under it: a
// click on a text marks each form the row counted in that text, over the
// real viewer, the built engine (with the morphology module's dictionaries)
// and markup tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "concordanceview.h"
#include "platform/browser_webengine.h"
#include "resultswindow.h"
#include "tests/results/shown_page.h"
#include "tests/support/files.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

namespace {

class DictionaryFormMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    if (!quistrel::test::engineAndMarkupBuilt())
      GTEST_SKIP() << "the engine and the markup tool are not built";
    const QDir dir(work.path());
    ASSERT_NO_FATAL_FAILURE(quistrel::test::prepareMarkupFolder(dir));
    index = dir.filePath("out/qs$index.htm");
  }

  // Counts `texts` (name, words) into `index`, by dictionary form unless
  // other `options` are given.
  void tabulate(const std::vector<std::pair<QString, QByteArray>>& texts,
                const std::string& options = "DictionaryForms=TRUE\r\n") {
    const QDir dir(work.path());
    std::vector<std::string> paths;
    for (const auto& [name, words] : texts) {
      writeFile(dir.filePath(name), words);
      paths.push_back(dir.filePath(name).toStdString());
    }
    writeFile(dir.filePath("qs$proj.qs"),
              QByteArray::fromStdString(quistrel::test::projectText(
                  paths, {},
                  "CodePage=UTF8\r\nOrder=0\r\nXOperation=3\r\n" + options +
                      "OutputFile=" + index.toStdString() + "\r\n")));
    const quistrel::test::ToolRun engine =
        quistrel::test::runTool("qs", work.path().toStdString(), "'@@qs$proj.qs'");
    ASSERT_EQ(engine.exitCode, 0) << engine.err;
  }

  // A results window showing the index.
  std::unique_ptr<ResultsWindow> openIndex() const {
    auto form = std::make_unique<ResultsWindow>(std::make_unique<quistrel::WebEngineBrowser>(),
                                                work.path().toStdString());
    form->MarkupOutDir = QDir(work.path()).filePath("out/").toStdString();
    form->MarkupCodePage = "UTF8";
    form->show();
    form->browseDoc(index.toStdString());
    return form;
  }

  std::string markedWords(const ResultsWindow& form) const {
    return quistrel::test::evaluate(
               form,
               "Array.prototype.map.call(document.querySelectorAll('span[id^=ZB_]'), "
               "function (s) { return s.textContent; }).join(' ')")
        .toString()
        .toStdString();
  }

  // A click on each case's row link marks exactly its words, in text order.
  struct MarksCase {
    const char* row;
    QStringList marked;  // in text order; as many as the row's count
  };
  void expectMarks(const std::vector<MarksCase>& cases) const {
    const std::unique_ptr<ResultsWindow> form = openIndex();
    for (const MarksCase& c : cases) {
      SCOPED_TRACE(c.row);
      ASSERT_TRUE(eventually([&] { return form->BrowseState == BrowsingState::IndexShown; }));
      quistrel::test::clickRowLink(*form, QString::fromUtf8(c.row));
      ASSERT_TRUE(eventually([&] { return quistrel::test::markedCopyShown(*form); }));
      EXPECT_EQ(form->AnchorCount, c.marked.size());
      EXPECT_EQ(markedWords(*form), c.marked.join(' ').toStdString());
      form->goHome();
    }
  }

  QTemporaryDir work;
  QString index;
};

TEST_F(DictionaryFormMarks, AClickOnARowsTextMarksEveryFormSeenInIt) {
  ASSERT_NO_FATAL_FAILURE(tabulate(
      {{"text.txt",
        "Дом, дома, домом и домов. Стали варить сталь; сталью и сталей. Он стал, они стали.\n"}}));
  const std::vector<MarksCase> cases = {
      {"сталь", {"Стали", "сталь", "сталью", "сталей", "стали"}},  // the ambiguous row
      {"дом", {"Дом", "дома", "домом", "домов"}},
      {"стать", {"стал"}},  // the dictionary form itself never occurs
  };
  expectMarks(cases);
}

// An index counted with letter case kept has a row for each spelling, and a
// click marks only that spelling: the markup tool is told the run's choice.
TEST_F(DictionaryFormMarks, ARunKeepingLetterCaseMarksOnlyTheRowsSpelling) {
  ASSERT_NO_FATAL_FAILURE(
      tabulate({{"text.txt", "Дом дом ДОМ дом. Ёлка ёлка\n"}}, "IgnoreCase=FALSE\r\n"));
  const std::vector<MarksCase> cases = {
      {"Дом", {"Дом"}},
      {"дом", {"дом", "дом"}},
      {"Ёлка", {"Ёлка"}},
  };
  expectMarks(cases);
}

// стали goes to сталь in a.txt (сталь, сталью) and to стать in b.txt (стал,
// стала): in each text a row marks, and its concordance shows, only the
// occurrences it counted there.
TEST_F(DictionaryFormMarks, ATextMarksOnlyTheFormsCountedUnderTheRowThere) {
  ASSERT_NO_FATAL_FAILURE(
      tabulate({{"a.txt", "Сталь стали, стали сталью.\n"}, {"b.txt", "сталь стал стала стали\n"}}));
  struct Case {
    const char* row;
    int link;            // the row's texts by count: a.txt, then b.txt
    QStringList marked;  // as many as the row's count in that text
  };
  const std::vector<Case> cases = {
      {"сталь", 0, {"Сталь", "стали", "стали", "сталью"}},
      {"сталь", 1, {"сталь"}},
      {"стать", 0, {"стал", "стала", "стали"}},
  };
  const std::unique_ptr<ResultsWindow> form = openIndex();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.link));
    ASSERT_TRUE(eventually([&] { return form->BrowseState == BrowsingState::IndexShown; }));
    quistrel::test::clickRowLink(*form, QString::fromUtf8(c.row), c.link);
    ASSERT_TRUE(eventually([&] { return quistrel::test::markedCopyShown(*form); }));
    EXPECT_EQ(form->AnchorCount, c.marked.size());
    EXPECT_EQ(markedWords(*form), c.marked.join(' ').toStdString());
    form->goHome();
  }

  ASSERT_TRUE(eventually([&] { return form->BrowseState == BrowsingState::IndexShown; }));
  form->btnConcordance->click();
  quistrel::test::clickRowLink(*form, QString::fromUtf8("сталь"));
  ASSERT_TRUE(eventually([&] { return form->Concordance != nullptr; }));
  auto* view = qobject_cast<ConcordanceView*>(form->Concordance.data());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(eventually([&] { return view->finished(); }));
  QStringList lines;
  for (int row = 0; row < view->model->rowCount(); ++row)
    lines << QString::number(view->model->lineAt(row).text) + ":" +
                 QString::fromStdString(view->model->lineAt(row).item);
  EXPECT_EQ(lines.join(' ').toStdString(), "0:Сталь 0:стали 0:стали 0:сталью 1:сталь");
}

// The page of a row's texts ("+N") lists every text of the row; a click
// there marks what the index row counted in that text, as from the index.
TEST_F(DictionaryFormMarks, ATextOnTheRowsPageOfTextsMarksWhatTheRowCountedThere) {
  ASSERT_NO_FATAL_FAILURE(tabulate({{"a.txt", "Сталь стали, стали сталью.\n"},
                                    {"b.txt", "сталь сталью стали\n"},
                                    {"c.txt", "сталь сталью\n"},
                                    {"d.txt", "сталь стал стала стали\n"}}));
  const struct {
    const char* script;  // clicks a text's link on the page of the row's texts
    QStringList marked;
  } cases[] = {
      {"document.querySelectorAll('tr')[1].querySelector('a').click(), true",
       {"Сталь", "стали", "стали", "сталью"}},
      {"var rows = document.querySelectorAll('tr');"
       " rows[rows.length - 1].querySelector('a').click(), true",
       {"сталь"}},  // стали went to стать in d.txt
  };
  const std::unique_ptr<ResultsWindow> form = openIndex();
  ASSERT_TRUE(eventually([&] { return form->BrowseState == BrowsingState::IndexShown; }));
  quistrel::test::clickRowLink(*form, QString::fromUtf8("сталь"), 3);  // "+1"
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marked.join(' ').toStdString());
    ASSERT_TRUE(eventually([&] {
      return form->CurrentAddress == fileAddress(form->RowTextsPage) &&
             form->BrowseState == BrowsingState::IndexShown;
    }));
    quistrel::test::evaluate(*form, c.script);
    ASSERT_TRUE(eventually([&] { return quistrel::test::markedCopyShown(*form); }));
    EXPECT_EQ(form->AnchorCount, c.marked.size());
    EXPECT_EQ(markedWords(*form), c.marked.join(' ').toStdString());
    form->goHome();  // back to the page of the row's texts
  }
}

}  // namespace
