// Working with the rows of a real index in the results window over Qt
// WebEngine, offscreen: the engine indexes a few small texts into pages of
// 150 rows, and the tests click through them as a user would.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <algorithm>
#include <memory>

#include "platform/browser_webengine.h"
#include "resultswindow.h"
#include "tests/results/shown_page.h"
#include "tests/support/files.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

namespace {

using quistrel::test::clickRowLink;
using quistrel::test::evaluate;
using quistrel::test::markedCopyShown;
using quistrel::test::shownPage;

// Text k (1..6) holds "alpha" k times; the first also holds w000 ... w449, so
// with 150 rows to a page the index runs to four pages and "w420" is low on the third.
constexpr int kTexts = 6;
// Two rows for alpha and ёжик plus 450 w-words make 452 rows, that is pages of 150, 150, 150 and
// 2; w000 is row 3, so w420 is row 423, the 123rd row of page three.
constexpr int kPlainWords = 450;

// SetUp builds the texts and runs the engine again for every test, so each test starts from a
// freshly written index.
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
    // A symbolic link puts the zb tool inside the work folder, the same folder the results window
    // is given when it is built.
    ASSERT_TRUE(QFile::link(zb, dir.filePath("zb")));
    std::vector<std::string> files;
    for (int k = 1; k <= kTexts; ++k) {
      QByteArray text;
      // Text k gets the line "alpha ёжик" k times, so both words occur 1 + 2 + … + 6 = 21 times
      // and appear in every text.
      for (int n = 0; n < k; ++n) text += "alpha ёжик\n";
      if (k == 1)
        for (int w = 0; w < kPlainWords; ++w)
          text += QString("w%1\n").arg(w, 3, 10, QChar('0')).toUtf8();
      const QString path = dir.filePath(QString("texts/t%1.txt").arg(k));
      writeFile(path, text);
      files.push_back(path.toStdString());
    }
    index = dir.filePath("out/index.htm");
    writeFile(dir.filePath("p.qs"), QByteArray::fromStdString(quistrel::test::projectText(
                                        files, {},
                                        "CodePage=UTF8\r\nOrder=1\r\nTop=0,150\r\nOutputFile=" +
                                            index.toStdString() + "\r\n")));
    const quistrel::test::ToolRun engine =
        quistrel::test::runTool("qs", work.path().toStdString(), "@@p.qs");
    ASSERT_EQ(engine.exitCode, 0) << engine.err;
  }

  // The language chooses which status strings the window shows, as the EN/RU cases below check.
  std::unique_ptr<ResultsWindow> openIndex(const std::string& language = "EN") {
    auto form = std::make_unique<ResultsWindow>(std::make_unique<quistrel::WebEngineBrowser>(),
                                                work.path().toStdString());
    form->MarkupOutDir = QDir(work.path()).filePath("out/").toStdString();
    form->MarkupCodePage = "UTF8";
    form->Language = language;
    // A fixed size keeps the viewport height the same from run to run, and the checks for a row
    // being in view compare against that height.
    form->resize(800, 600);
    form->show();
    form->browseDoc(index.toStdString());
    // This is EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
    // functions that return void.
    EXPECT_TRUE(eventually([&] { return form->BrowseState == BrowsingState::IndexShown; }));
    return form;
  }

  // A link not on the page fails at once, naming what the page offers,
  // rather than leaving the test to wait for a page that never comes.
  static void goToPage(ResultsWindow& form, int page) {
    // The address before the click is kept so the wait below can tell that a new page has actually
    // loaded.
    const std::string before = form.CurrentAddress;
    const QVariant clicked = evaluate(
        form, QString("(function () { var links = document.querySelectorAll('tr.navbar a');"
                      " var link = Array.prototype.find.call(links,"
                      "   function (a) { return a.textContent === '%1'; });"
                      " if (link) { link.click(); return 'clicked'; }"
                      " return location.href + ': ' + Array.prototype.map.call(links,"
                      "   function (a) { return a.textContent; }).join(' '); })()")
                  .arg(page));
    ASSERT_EQ(clicked.toString(), "clicked") << "no link to page " << page;
    ASSERT_TRUE(eventually([&] {
      return form.CurrentAddress != before && form.BrowseState == BrowsingState::IndexShown;
    })) << "page "
        << page << " never completed: in view " << form.CurrentAddress << ", "
        << (form.browser->Busy() ? "still loading" : "not loading");
  }

  // The rows of the page in view: each row's cells' texts joined by "|".
  static QStringList rowsInView(ResultsWindow& form) {
    // Navigation bar rows are left out; each remaining row, the header included, becomes its
    // trimmed cells joined by '|'.
    QStringList rows;
    const QVariant value = evaluate(
        form,
        "Array.prototype.map.call(document.querySelectorAll('tr:not(.navbar)'), function (row) {"
        " return Array.prototype.map.call(row.cells, function (c) {"
        "  return c.textContent.trim(); }).join('|'); })");
    for (const QVariant& row : value.toList()) rows << row.toString();
    return rows;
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
    // The row's first text link goes to t6, where alpha occurs six times, so the marked copy has 6
    // anchors.
    clickRowLink(*form, "alpha");  // the text with the most: t6, six times
    ASSERT_TRUE(eventually([&] { return markedCopyShown(*form); }));
    ASSERT_EQ(form->AnchorCount, 6);

    // Checks that the page has moved to anchor ZB_k and that this anchor's computed background
    // differs from that of each other anchor.
    const auto showsCurrent = [&](int k) {
      const QString fragment = QString("ZB_%1").arg(k);
      EXPECT_TRUE(eventually([&] { return shownPage(*form)->url().fragment() == fragment; }));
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
    // From a copy with no current occurrence yet, going next lands on the first occurrence.
    form->goNext();
    EXPECT_EQ(form->statusText(), QString::fromUtf8(c.first));
    showsCurrent(1);
    // Checked a second time after the page reaches ZB_1, so the navigation that step triggers must
    // not replace the count in the status bar.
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

// Home must return to page three, where the clicked row lies, and not to the first page of the
// index.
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
  // A scroll of more than 1000 pixels shows the page was moved down to reach row 123 of page
  // three, not merely set off where it stood.
  EXPECT_GT(evaluate(*form, "scrollY").toDouble(), 1000);
}

// Links 0 to 2 are alpha's first three texts and link 3 is "+3", which opens the page that lists
// all six texts.
TEST_F(IndexRows, EveryTextOfARowIsOneClickAwayAndMarksTheItem) {
  auto form = openIndex();
  const std::string indexPage = form->CurrentAddress;
  // "alpha" is in six texts: the row links three and "+3" opens all six.
  const QStringList indexRows = rowsInView(*form);
  const QString alphaRow =
      *std::find_if(indexRows.begin(), indexRows.end(),
                    [](const QString& row) { return row.contains("|alpha|"); });
  EXPECT_TRUE(alphaRow.endsWith("|+3")) << alphaRow.toStdString();
  clickRowLink(*form, "alpha", 3);
  ASSERT_TRUE(eventually([&] {
    return form->CurrentAddress == fileAddress(form->RowTextsPage) &&
           form->BrowseState == BrowsingState::IndexShown;
  }));
  // The texts page numbers its rows from 1 by descending count, so t6 comes first with 6 and t1
  // last with 1; the T number is the text's own number.
  QStringList expected{"#|Item|Count|Text"};
  for (int k = kTexts; k >= 1; --k)
    expected << QString("%1|alpha|%2|T%2 %3")
                    .arg(kTexts + 1 - k)
                    .arg(k)
                    .arg(QDir(work.path()).filePath(QString("texts/t%1.txt").arg(k)));
  EXPECT_EQ(rowsInView(*form), expected);

  // The last, a text the index row does not link, marked from here.
  evaluate(*form,
           "var rows = document.querySelectorAll('tr');"
           " rows[rows.length - 1].querySelector('a').click(), true");
  ASSERT_TRUE(eventually([&] { return form->MarkedShown; }));
  EXPECT_EQ(form->MarkedSource, QDir(work.path()).filePath("texts/t1.txt").toStdString());
  EXPECT_EQ(form->AnchorCount, 1);

  // Back To Index: to the list, then to the index at the row.
  form->goHome();
  ASSERT_TRUE(eventually([&] {
    return form->CurrentAddress == fileAddress(form->RowTextsPage) &&
           form->BrowseState == BrowsingState::IndexShown;
  }));
  form->goHome();
  ASSERT_TRUE(eventually([&] {
    return form->CurrentAddress == indexPage && form->BrowseState == BrowsingState::IndexShown;
  }));
  EXPECT_TRUE(eventually([&] {
    return evaluate(*form, "(document.querySelector('tr.quistrel-row-left') || {}).textContent")
        .toString()
        .contains("alpha");
  }));
}

TEST_F(IndexRows, FindGoesToTheRowOnWhicheverPageItIs) {
  auto form = openIndex();
  // Key clicks go to the focused widget, so the window must be active before Ctrl+F can move the
  // focus to the find box.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(eventually([&] { return form->findBox->hasFocus(); }));

  const std::string pageOf4 =
      "file://" + QDir(work.path()).filePath("out/index_4.htm").toStdString();
  const std::string pageOf3 =
      "file://" + QDir(work.path()).filePath("out/index_3.htm").toStdString();
  struct Case {
    const char* typed;
    bool next;  // Enter: the next match
    const std::string& page;
    const char* row;  // the item of the row brought into view
    const char* status;
  };
  // W42 matches w420 to w429 regardless of case, 10 matches in all; Enter moves on to w421 at row
  // 424; *ЖИК finds ёжик, although ёжик does not start with ЖИК.
  for (const Case& c :
       {Case{"W42", false, pageOf3, "w420", "\"W42\": row 423, match 1 of 10"},
        Case{"W42", true, pageOf3, "w421", "\"W42\": row 424, match 2 of 10"},
        Case{"w449", false, pageOf4, "w449", "\"w449\": row 452, match 1 of 1"},
        Case{"*ЖИК", false, form->HomeAddress, "ёжик", "\"*ЖИК\": row 1, match 1 of 1"}}) {
    SCOPED_TRACE(c.typed);
    // A new search clears the box and types the text; a repeated one only presses Enter.
    if (!c.next) {
      form->findBox->clear();
      // Key by key, as typed (QTest::keyClicks takes ASCII only).
      for (const QChar key : QString::fromUtf8(c.typed))
        QTest::sendKeyEvent(QTest::Click, form->findBox, Qt::Key_unknown, QString(key),
                            Qt::NoModifier);
    } else {
      QTest::keyClick(form->findBox, Qt::Key_Return);
    }
    // The item cell of the row the search has set off, or empty if no row is set off.
    const QString shown = QString(
        "(function () { var row = document.querySelector('tr.quistrel-row-left');"
        " return row ? row.cells[1].textContent : ''; })()");
    EXPECT_TRUE(eventually([&] {
      return form->CurrentAddress == c.page &&
             evaluate(*form, shown).toString() == QString::fromUtf8(c.row);
    })) << form->CurrentAddress
        << " " << evaluate(*form, shown).toString().toStdString();
    EXPECT_EQ(form->statusText(), QString::fromUtf8(c.status));
  }
  form->findBox->clear();
  QTest::keyClicks(form->findBox, "wz");
  // Two ASCII letters can go through keyClicks, and with no item starting with wz the status bar
  // reports it.
  EXPECT_EQ(form->statusText(), "No item starts with \"wz\"");
}

TEST_F(IndexRows, SavedTablesHoldTheIndexsRows) {
  auto form = openIndex();
  // The index's rows, page after page.
  QStringList indexRows;
  // The pages are read one after another, using the page links from the second page on.
  for (int page = 1; page <= 4; ++page) {
    if (page > 1) goToPage(*form, page);
    for (const QString& row : rowsInView(*form)) {
      const QStringList cells = row.split('|');
      // Keeps only numbered rows; the cells after the third are text links, and a "+N" cell stands
      // for N more texts, so alpha's row adds up to 3 + 3 = 6.
      if (cells.size() < 3 || cells[0] == "#" || !cells[0].front().isDigit()) continue;
      int texts = 0;
      for (const QString& cell : cells.mid(3))
        texts += cell.startsWith('+') ? cell.mid(1).toInt() : 1;
      indexRows << QStringList{cells[0], cells[1], cells[2], QString::number(texts)}.join('|');
    }
  }
  ASSERT_EQ(indexRows.size(), kPlainWords + 2);

  quistrel::ScriptedDialogs dialogs;
  const QString saved = QDir(work.path()).filePath("table.csv");
  // Filter 1 saves a comma-separated table with one row per item.
  dialogs.chooseFilterIndex(1);
  dialogs.choose(saved);
  form->saveTableAs();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a spreadsheet reads it as UTF-8";
  // The three BOM bytes are dropped first; every line ends in "\r\n", so the split leaves one
  // empty string at the end.
  QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
  EXPECT_EQ(lines.takeFirst(), "Number,Item,Frequency,Texts");
  EXPECT_EQ(lines.takeLast(), "");
  // Swapping commas for '|' gives the page rows back only because no item or number in this index
  // contains a comma.
  EXPECT_EQ(lines.replaceInStrings(",", "|"), indexRows);
  EXPECT_EQ(form->statusText(), QString("%1 rows saved to %2").arg(kPlainWords + 2).arg(saved));

  // A row per item and text, tab-separated; an existing file only when the user says so.
  dialogs.chooseFilterIndex(4);
  dialogs.choose(saved);
  // Cancelling the overwrite prompt must leave the file byte for byte as it was.
  dialogs.answer(quistrel::Answer::Cancel);
  form->saveTableAs();
  QFile again(saved);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), bytes);
  dialogs.chooseFilterIndex(4);
  dialogs.choose(saved);
  dialogs.answer(quistrel::Answer::Ok);
  form->saveTableAs();
  QFile perText(saved);
  ASSERT_TRUE(perText.open(QIODevice::ReadOnly));
  const QStringList textLines = QString::fromUtf8(perText.readAll()).split('\n');
  EXPECT_EQ(textLines[0], "Number\tItem\tText\tCount");
  // The first data row is ёжик in t6 with its count of 6.
  EXPECT_EQ(textLines[1],
            QString::fromUtf8("1\tёжик\t") + QDir(work.path()).filePath("texts/t6.txt") + "\t6");
  // A header, 12 rows for alpha and ёжik in six texts each, 450 w-words found only in t1, and the
  // empty string after the last '\n': 1 + 12 + 450 + 1 = 464.
  EXPECT_EQ(textLines.size(), 1 + kTexts * 2 + kPlainWords + 1);
}

}  // namespace
