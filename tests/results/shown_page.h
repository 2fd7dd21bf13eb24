// The page a results window shows through the WebEngine browser, for the
// tests that run scripts in it as a user's clicks would.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>
#include "platform/browser_webengine.h"
#include "resultswindow.h"

#include "tests/support/test_support.h"

namespace quistrel::test {

// Whether the built engine and markup tool are there for a test to run.
inline bool engineAndMarkupBuilt() {
  const QString bin = QString(QUISTREL_BIN_DIR);
  return QFileInfo(bin + "/qs").isExecutable() && QFileInfo(bin + "/zb").isExecutable();
}

// A working folder as the window uses it: "out" for the marked copies, and
// the markup tool in the folder, where the window starts it.
inline void prepareMarkupFolder(const QDir& dir) {
  ASSERT_TRUE(dir.mkpath("out"));
  ASSERT_TRUE(QFile::link(QString(QUISTREL_BIN_DIR) + "/zb", dir.filePath("zb")));
}

inline QWebEnginePage* shownPage(const ResultsWindow& window) {
  return dynamic_cast<WebEngineBrowser&>(*window.browser).page();
}

// The value of `script` run over the page in view, once the page has answered.
inline QVariant evaluate(const ResultsWindow& window, const QString& script) {
  QVariant result;
  bool done = false;
  shownPage(window)->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [&](const QVariant& value) {
                                     result = value;
                                     done = true;
                                   });
  EXPECT_TRUE(eventually([&] { return done; }));
  return result;
}

// Clicks the text link `linkIndex` of the index row whose item is `item`; a
// row or link not on the page fails at once rather than leaving the test to
// wait for a markup that never starts.
inline void clickRowLink(const ResultsWindow& window, const QString& item, int linkIndex = 0) {
  const QString quotedItem = QString::fromUtf8(
      QJsonDocument(QJsonArray{item}).toJson(QJsonDocument::Compact).chopped(1).mid(1));
  const QVariant clicked = evaluate(
      window, QString("(function () {"
                      "  var row = Array.prototype.find.call(document.querySelectorAll('tr'),"
                      "      function (r) { return r.cells.length > 1 && "
                      "                            r.cells[1].textContent === %1; });"
                      "  var link = row ? row.querySelectorAll('a')[%2] : null;"
                      "  if (!link) return false;"
                      "  link.click();"
                      "  return true;"
                      "})()")
                  .arg(quotedItem, QString::number(linkIndex)));
  EXPECT_TRUE(clicked.toBool()) << "no link " << linkIndex << " in the row of \""
                                << item.toStdString() << "\"";
}

// Whether the marked copy is in view; a markup still running is looked at as
// the window's timer would, without waiting for the timer's pace (for the
// tests that mark many copies and are about what the copies hold).
inline bool markedCopyShown(ResultsWindow& window) {
  if (window.BrowseState == BrowsingState::Marking && window.timer->isActive()) {
    window.waitForMarkup();
  }
  return window.MarkedShown;
}

}  // namespace quistrel::test
