// A row counted by dictionary form stands for every form seen under it: a
// click on its text marks each of those forms, over the real viewer, the
// built engine (with the morphology module's dictionaries) and markup tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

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
    const QString bin = QString(QUISTREL_BIN_DIR);
    if (!QFileInfo(bin + "/qs").isExecutable() || !QFileInfo(bin + "/zb").isExecutable())
      GTEST_SKIP() << "the engine and the markup tool are not built";
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath("out"));
    ASSERT_TRUE(QFile::link(bin + "/zb", dir.filePath("zb")));
    writeFile(dir.filePath("text.txt"),
              "Дом, дома, домом и домов. Стали варить сталь; сталью и сталей. Он стал, они "
              "стали.\n");
    index = dir.filePath("out/qs$index.htm");
    writeFile(dir.filePath("qs$proj.qs"), QByteArray::fromStdString(quistrel::test::projectText(
                                              {dir.filePath("text.txt").toStdString()}, {},
                                              "CodePage=UTF8\r\nOrder=0\r\nXOperation=3\r\n"
                                              "DictionaryForms=TRUE\r\nOutputFile=" +
                                                  index.toStdString() + "\r\n")));
    const quistrel::test::ToolRun engine =
        quistrel::test::runTool("qs", work.path().toStdString(), "'@@qs$proj.qs'");
    ASSERT_EQ(engine.exitCode, 0) << engine.err;
  }

  QTemporaryDir work;
  QString index;
};

TEST_F(DictionaryFormMarks, AClickOnARowsTextMarksEveryFormSeenInIt) {
  struct Case {
    const char* row;
    QStringList marked;  // in text order; as many as the row's count
  };
  const std::vector<Case> cases = {
      {"сталь", {"Стали", "сталь", "сталью", "сталей", "стали"}},  // the ambiguous row
      {"дом", {"Дом", "дома", "домом", "домов"}},
      {"стать", {"стал"}},  // the dictionary form itself never occurs
  };
  ResultsWindow form(std::make_unique<quistrel::WebEngineBrowser>(), work.path().toStdString());
  form.MarkupOutDir = QDir(work.path()).filePath("out/").toStdString();
  form.MarkupCodePage = "UTF8";
  form.show();
  form.browseDoc(index.toStdString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(eventually([&] { return form.BrowseState == BrowsingState::IndexShown; }));
    quistrel::test::clickRowLink(form, QString::fromUtf8(c.row));
    ASSERT_TRUE(eventually([&] { return quistrel::test::markedCopyShown(form); }));
    EXPECT_EQ(form.AnchorCount, c.marked.size());
    EXPECT_EQ(quistrel::test::evaluate(
                  form,
                  "Array.prototype.map.call(document.querySelectorAll('span[id^=ZB_]'), "
                  "function (s) { return s.textContent; }).join(' ')")
                  .toString()
                  .toStdString(),
              c.marked.join(' ').toStdString());
    form.goHome();
  }
}

}  // namespace
