// Working with the rows of a real index in the results window over Qt
// WebEngine, offscreen: the engine indexes a few small texts into pages of
// 150 rows, and the tests click through them as a user would.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

#include "platform/browser_webengine.h"
#include "resultswindow.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

namespace {

// Text k (1..6) holds "alpha" k times; the first also holds w000 ... w449, so
// with 150 rows to a page the index runs to four pages and "w420" is low on the third.
constexpr int kTexts = 6;
constexpr int kPlainWords = 450;

class IndexRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    qs = QString(QUISTREL_BIN_DIR) + "/qs";
    zb = QString(QUISTREL_BIN_DIR) + "/zb";
    if (!QFileInfo(qs).isExecutable() || !QFileInfo(zb).isExecutable())
      GTEST_SKIP() << "the tools qs and zb are not built";
    QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath("texts"));
    ASSERT_TRUE(dir.mkpath("out"));
    ASSERT_TRUE(QFile::link(zb, dir.filePath("zb")));
    QString files;
    for (int k = 1; k <= kTexts; ++k) {
      QByteArray text;
      for (int n = 0; n < k; ++n) text += "alpha ёжик\n";
      if (k == 1)
        for (int w = 0; w < kPlainWords; ++w)
          text += QString("w%1\n").arg(w, 3, 10, QChar('0')).toUtf8();
      const QString path = dir.filePath(QString("texts/t%1.txt").arg(k));
      writeFile(path, text);
      files += path + "\r\n";
    }
    index = dir.filePath("out/index.htm");
    writeFile(dir.filePath("p.qs"),
              ("[InputWordsSet]\r\n{0:Input}\r\n" + files +
               "[ExcludedWordsSet]\r\n{0:Exclusions}\r\n[SearchTemplates]\r\n[SearchWordForms]\r\n"
               "[Options]\r\nCodePage=UTF8\r\nOrder=1\r\nTop=0,150\r\nOutputFile=" +
               index + "\r\n")
                  .toUtf8());
    const quistrel::test::ToolRun engine =
        quistrel::test::runTool("qs", work.path().toStdString(), "@@p.qs");
    ASSERT_EQ(engine.exitCode, 0) << engine.err;
  }

  std::unique_ptr<ResultsWindow> openIndex(const std::string& language = "EN") {
    auto form = std::make_unique<ResultsWindow>(std::make_unique<quistrel::WebEngineBrowser>(),
                                                work.path().toStdString());
    form->MarkupOutDir = QDir(work.path()).filePath("out/").toStdString();
    form->MarkupCodePage = "UTF8";
    form->Language = language;
    form->resize(800, 600);
    form->show();
    form->browseDoc(index.toStdString());
    EXPECT_TRUE(eventually([&] { return form->BrowseState == BrowsingState::IndexShown; }));
    return form;
  }

  static QWebEnginePage* pageOf(ResultsWindow& form) {
    return dynamic_cast<quistrel::WebEngineBrowser&>(*form.browser).page();
  }
  // The value of a script run over the page in view.
  static QVariant evaluate(ResultsWindow& form, const QString& script) {
    QVariant result;
    bool done = false;
    pageOf(form)->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                [&](const QVariant& value) {
                                  result = value;
                                  done = true;
                                });
    EXPECT_TRUE(eventually([&] { return done; }));
    return result;
  }
  // Clicks the link `linkIndex` of the row whose item is `item`.
  static void clickRowLink(ResultsWindow& form, const QString& item, int linkIndex = 0) {
    evaluate(form, QString("Array.prototype.find.call(document.querySelectorAll('tr'), "
                           "function (row) { return row.cells.length > 1 && "
                           "row.cells[1].textContent === '%1'; })"
                           ".querySelectorAll('a')[%2].click(), true")
                       .arg(item)
                       .arg(linkIndex));
  }
  static void goToPage(ResultsWindow& form, int page) {
    const std::string before = form.CurrentAddress;
    evaluate(form, QString("Array.prototype.find.call(document.querySelectorAll('tr.navbar a'), "
                           "function (a) { return a.textContent === '%1'; }).click(), true")
                       .arg(page));
    ASSERT_TRUE(eventually([&] {
      return form.CurrentAddress != before && form.BrowseState == BrowsingState::IndexShown;
    }));
  }

  QTemporaryDir work;
  QString qs, zb, index;
};

TEST_F(IndexRows, TheCurrentOccurrenceStandsOutAndTheStatusBarCountsIt) {
  struct Case {
    const char* language;
    const char* first;
    const char* last;
  };
  for (const Case& c : {Case{"EN", "occurrence 1 of 6", "occurrence 6 of 6"},
                        Case{"RU", "вхождение 1 из 6", "вхождение 6 из 6"}}) {
    SCOPED_TRACE(c.language);
    auto form = openIndex(c.language);
    clickRowLink(*form, "alpha");  // the text with the most: t6, six times
    ASSERT_TRUE(eventually([&] { return form->MarkedShown; }));
    ASSERT_EQ(form->AnchorCount, 6);

    const auto showsCurrent = [&](int k) {
      const QString fragment = QString("ZB_%1").arg(k);
      EXPECT_TRUE(eventually([&] { return pageOf(*form)->url().fragment() == fragment; }));
      // The current anchor's look differs from every other anchor's.
      const QVariant looks =
          evaluate(*form,
                   "Array.prototype.map.call(document.querySelectorAll('span[id^=ZB_]'), "
                   "function (s) { return s.id + '=' + getComputedStyle(s).backgroundColor; })");
      QString current;
      for (const QVariant& look : looks.toList())
        if (look.toString().startsWith(fragment + "=")) current = look.toString().section('=', 1);
      EXPECT_FALSE(current.isEmpty());
      for (const QVariant& look : looks.toList()) {
        if (!look.toString().startsWith(fragment + "=")) {
          EXPECT_NE(look.toString().section('=', 1), current) << look.toString().toStdString();
        }
      }
    };
    form->goNext();
    EXPECT_EQ(form->statusText(), QString::fromUtf8(c.first));
    showsCurrent(1);
    EXPECT_EQ(form->statusText(), QString::fromUtf8(c.first)) << "the step's own navigation";
    form->goLast();
    showsCurrent(6);
    EXPECT_EQ(form->statusText(), QString::fromUtf8(c.last));
    form->goPrevious();
    showsCurrent(5);
    form->goFirst();
    showsCurrent(1);
    EXPECT_EQ(form->statusText(), QString::fromUtf8(c.first));
  }
}

TEST_F(IndexRows, BackToIndexReturnsToTheClickedRowOnItsPage) {
  auto form = openIndex();
  goToPage(*form, 3);
  const std::string pageThree = form->CurrentAddress;
  clickRowLink(*form, "w420");
  ASSERT_TRUE(eventually([&] { return form->MarkedShown; }));
  form->goHome();
  ASSERT_TRUE(eventually([&] {
    return form->CurrentAddress == pageThree && form->BrowseState == BrowsingState::IndexShown;
  }));
  // The row is set off and in view, though it lies far below the page's top.
  const QString whereIsTheRow =
      "(function () { var row = document.querySelector('tr.quistrel-row-left');"
      " if (!row) return 'none';"
      " var box = row.getBoundingClientRect();"
      " return row.cells[1].textContent + (box.top >= 0 && box.bottom <= innerHeight ? ' in view'"
      " : ' out of view ' + box.top); })()";
  EXPECT_TRUE(eventually([&] { return evaluate(*form, whereIsTheRow) == "w420 in view"; }))
      << evaluate(*form, whereIsTheRow).toString().toStdString();
  EXPECT_GT(evaluate(*form, "scrollY").toDouble(), 1000);
}

}  // namespace
