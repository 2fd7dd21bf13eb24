// The results window's logic over a scripted browser control and a stand-in
// markup tool (a shell script named zb in the current folder, which the
// process layer finds for "zb.exe").
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>

#include "core/text/strings.h"
#include "desktop.h"
#include "mainwindow.h"
#include "markuptrust.h"
#include "resultswindow.h"
#include "scripted_browser.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_support.h"

namespace {

using quistrel::DocumentFacts;

// Sending signal 0 only checks whether the process can be signalled; any non-zero result, whether
// no such process or no permission, is taken as gone.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0; }

// Builds the facts of the marked copy's page: the title "a.TXT" and the anchor ids ZB_1 to ZB_n.
// For example, anchors = 3 gives ZB_1, ZB_2 and ZB_3, and anchors = 0 gives no ids at all.
DocumentFacts markedCopyFacts(int anchors) {
  DocumentFacts facts{"a.TXT", {}};
  for (int n = 1; n <= anchors; ++n) facts.spanIds.push_back("ZB_" + std::to_string(n));
  return facts;
}

// The stand-in tool: notes its arguments, runs until "zb.release" appears and
// then says what "zb.report" holds, as zb reports a copy it has written. The
// arguments file appears whole (renamed into place), so a test that sees it
// reads all of it.
constexpr const char* kWaitingTool = R"SH(#!/bin/sh
printf '%s\n' "$*" > zb.args.part && mv zb.args.part zb.args
i=0
while [ ! -e zb.release ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
[ -e zb.report ] && cat zb.report
exit 0
)SH";

// Each test builds a fresh window over a scripted browser control inside its own temporary folder.
// That folder is made current so the window's list files and the zb script live there.
class ResultsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    previousDir = QDir::currentPath();
    // With the temporary folder current, the process layer finds the zb script here. Files the
    // window and the tool write by relative name, such as words.lst, source.lst and zb.args, also
    // stay inside it. TearDown restores the previous folder.
    QDir::setCurrent(work.path());
    ASSERT_TRUE(QDir(work.path()).mkpath("out"));
    ASSERT_TRUE(QDir(work.path()).mkpath("texts"));

    // The window takes ownership of the control. The raw pointer kept in browser is only usable
    // while form lives.
    auto control = std::make_unique<ScriptedBrowser>();
    browser = control.get();
    form = std::make_unique<ResultsWindow>(std::move(control), work.path().toStdString());
    // outDir ends with a slash, so the expected copy is simply outDir + "a.htm". The copy takes
    // the source's base name with .htm, so texts/a.TXT becomes out/a.htm, as texts/d.txt becomes
    // out/d.htm in a later test.
    outDir = path("out/");
    form->MarkupOutDir = outDir;
    form->MarkupCodePage = "UTF8";
    indexPath = path("qs$index.htm");
    sourcePath = path("texts/a.TXT");
    markedPath = outDir + "a.htm";
  }

  void TearDown() override {
    // A tool still running when a test ends, for instance after a failed assertion, is stopped
    // before the window is destroyed, so no child process outlives the test.
    if (form->MarkupProcess.Process != 0) quistrel::StopChildProcess(form->MarkupProcess);
    form.reset();
    QDir::setCurrent(previousDir);
  }

  // Gives the absolute path of a name inside the temporary folder.
  std::string path(const std::string& name) const {
    return quistrel::joinPath(work.path().toStdString(), name);
  }

  // Writes the script and sets mode 0755. Without the execute bit the process layer could not
  // start it, and the click would behave like the no-tool case.
  void installTool(const char* script = kWaitingTool) {
    QFile tool(QString::fromStdString(path("zb")));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(script);
    tool.close();
    ASSERT_EQ(::chmod(path("zb").c_str(), 0755), 0);
  }
  // What the stand-in tool will report: `anchors` made in `copy` (default: the copy asked for).
  void reportCopy(int anchors, std::string copy = "") {
    QFile report(QString::fromStdString(path("zb.report")));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    // The line has the form "N occurrence(s) marked: PATH" and ends with a newline, which
    // readMarkupReport needs. An empty copy argument reports markedPath.
    report.write(QString("%1 occurrence(s) marked: %2\n")
                     .arg(anchors)
                     .arg(QString::fromStdString(copy.empty() ? markedPath : copy))
                     .toUtf8());
  }
  void releaseTool() {
    QFile(QString::fromStdString(path("zb.release"))).open(QIODevice::WriteOnly);
  }

  // The index page as the control shows it after View Results.
  void showIndex(const std::string& title = "Word Index") {
    // browseDoc only asks the control to navigate. The scripted control must then navigate and
    // complete the page before the window sees the title and enters IndexShown.
    form->browseDoc(indexPath);
    browser->navigate(indexPath);
    browser->complete(indexPath, DocumentFacts{title, {}});
  }

  // Runs the poll until the tool has ended and the window has asked for the copy.
  bool finishMarkup() {
    // Release first, then poll. Each waitForMarkup call stands for one timer tick, so the lambda
    // keeps ticking until the window leaves Marking. The result is false if that never happens
    // within eventually's time.
    releaseTool();
    return eventually([&] {
      form->waitForMarkup();
      return form->BrowseState != BrowsingState::Marking;
    });
  }

  // Index, click, tool, marked copy with `anchors` anchors in view.
  void openMarkedCopy(int anchors) {
    installTool();
    showIndex();
    // The click on a word row must be held back (true) so the tool can run while the index stays
    // in view.
    ASSERT_TRUE(browser->navigate(sourcePath, wordRow("word")));
    // The report is written before the release, so the script's cat finds it as soon as its loop
    // ends.
    reportCopy(anchors);
    ASSERT_TRUE(finishMarkup());
    QFile copy(QString::fromStdString(markedPath));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();
    // The copy completes with as many ZB_ ids as anchors were reported, so the window counts them
    // and may show the occurrence buttons.
    browser->complete(markedPath, markedCopyFacts(anchors));
  }

  QTemporaryDir work;
  QString previousDir;
  ScriptedBrowser* browser = nullptr;
  std::unique_ptr<ResultsWindow> form;
  std::string outDir, indexPath, sourcePath, markedPath;
};

TEST_F(ResultsWindowTest, StartsWithTheDesignedControlsAndState) {
  EXPECT_EQ(form->windowTitle(), "wbForm");
  // The designed geometry is x 122, y 95, width 596 and height 447.
  EXPECT_EQ(form->geometry(), QRect(122, 95, 596, 447));
  EXPECT_FALSE(form->windowIcon().isNull());
  for (QToolButton* button : {form->btnGoHome, form->btnGoBack, form->btnGoForward, form->btnStop})
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  for (QToolButton* button : {form->btnGoFirst, form->btnGoPrev, form->btnGoNext, form->btnGoLast})
    EXPECT_TRUE(button->isHidden()) << button->objectName().toStdString();
  // The buttons are 32 wide and sit 40 apart from Back at 10 to Home at 130. A wider gap of 64
  // leads to First at 194, then 40 apart again up to Last at 314.
  const std::vector<std::pair<QToolButton*, int>> lefts{
      {form->btnGoBack, 10},  {form->btnGoForward, 50}, {form->btnStop, 90},
      {form->btnGoHome, 130}, {form->btnGoFirst, 194},  {form->btnGoPrev, 234},
      {form->btnGoNext, 274}, {form->btnGoLast, 314}};
  for (const auto& [button, left] : lefts) {
    EXPECT_EQ(button->geometry(), QRect(left, 0, 32, 32)) << button->objectName().toStdString();
    EXPECT_FALSE(button->icon().pixmap(32, 32).isNull()) << button->objectName().toStdString();
  }
  EXPECT_TRUE(form->btnGoBack->toolTip().isEmpty());
  EXPECT_EQ(form->btnStop->toolTip(), "Stop Download");
  EXPECT_EQ(form->btnGoHome->toolTip(), "Back To Index");
  EXPECT_EQ(form->btnGoLast->toolTip(), "Last Item");
  EXPECT_FALSE(form->timer->isActive());
  // The idle tick is 100 ms. While the tool runs it becomes 200 ms, as the next test checks.
  EXPECT_EQ(form->timer->interval(), 100);
  EXPECT_EQ(form->statusBar->height(), 25);
  // DeleteMarkedFiles starts at 1. As ControlNotifications shows, that keeps Back and Forward
  // disabled.
  EXPECT_EQ(form->DeleteMarkedFiles, 1);
  form->MarkupCodePage = "DOS";
  // reset restores the defaults whatever they were before: the code page becomes WIN and the
  // output folder is cleared.
  form->reset();
  EXPECT_EQ(form->MarkupCodePage, "WIN");
  EXPECT_TRUE(form->MarkupOutDir.empty());
}

TEST_F(ResultsWindowTest, WordLinkRunsTheToolAndOpensTheMarkedCopy) {
  installTool();
  form->show();
  form->activateWindow();
  // The window is made active before the click, so focus does not interfere with the navigation
  // flow that follows.
  ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == form.get(); }));

  form->browseDoc(indexPath);
  EXPECT_EQ(browser->lastNavigation(), "file://" + indexPath);
  // navigate returns whether the window held the navigation back. Loading the index itself is let
  // through.
  EXPECT_TRUE(browser->navigate(indexPath) == false);
  EXPECT_EQ(form->HomeAddress, "file://" + indexPath);
  // A title starting with "Word Index", even with a "(1/2)" suffix, on the index's own path puts
  // the window in IndexShown. There the Home button stays off.
  browser->complete(indexPath, DocumentFacts{"Word Index (1/2)", {}});
  EXPECT_EQ(form->BrowseState, BrowsingState::IndexShown);
  EXPECT_FALSE(form->btnGoHome->isEnabled()) << "the index is the home page";
  EXPECT_EQ(form->windowTitle(), "Word Index (1/2)");

  // The click: list files, the tool, the bar; the index stays in view.
  EXPECT_TRUE(browser->navigate(sourcePath, wordRow(" слово ")));
  EXPECT_EQ(form->BrowseState, BrowsingState::Marking);
  EXPECT_EQ(readFile(path("words.lst")), " слово ") << "the item as the cell gives it, not trimmed";
  EXPECT_EQ(readFile(path("source.lst")), sourcePath);
  EXPECT_EQ(form->ReturnAddress, "file://" + indexPath);
  EXPECT_EQ(form->MarkedAddress, "file://" + markedPath);
  EXPECT_EQ(form->statusText().toStdString(), form->MarkedAddress);
  ASSERT_NE(form->MarkupProcess.Process, 0);
  ASSERT_TRUE(form->MarkupBar);
  // The progress bar runs from 1 to 10 at 100 pixels wide, and the tick slows to 200 ms while
  // marking.
  EXPECT_EQ(form->MarkupBar->minimum(), 1);
  EXPECT_EQ(form->MarkupBar->maximum(), 10);
  EXPECT_EQ(form->MarkupBar->width(), 100);
  EXPECT_EQ(form->timer->interval(), 200);
  EXPECT_TRUE(form->timer->isActive());
  // The script writes its arguments under a temporary name and renames them into place, so once
  // zb.args exists it is complete.
  ASSERT_TRUE(eventually([&] { return QFile::exists(QString::fromStdString(path("zb.args"))); }));
  // The first argument comes as given. The output folder follows "-o" with no space between them,
  // and the echo adds the newline.
  EXPECT_EQ(readFile(path("zb.args")), "dadu@vodedov.aze -o" + outDir + "\n");

  // Ticks while it runs: the bar goes round 1..10, nothing else happens.
  const std::size_t navigations = browser->navigations.size();
  const int start = form->MarkupBar->value();
  // Ten ticks while the tool still waits. Each tick moves the bar one step within 1..10 and wraps,
  // so after ten ticks it is back where it started. No navigation happens meanwhile.
  for (int tick = 1; tick <= 10; ++tick) form->waitForMarkup();
  EXPECT_EQ(form->MarkupBar->value(), start) << "ten steps bring the bar round";
  EXPECT_TRUE(form->btnStop->isEnabled());
  EXPECT_EQ(browser->navigations.size(), navigations);

  reportCopy(3);
  ASSERT_TRUE(finishMarkup());
  // When the tool has ended, the window navigates to the marked copy, removes the bar, stops the
  // timer, clears the process handle and leaves Marking for Other.
  EXPECT_EQ(browser->lastNavigation(), form->MarkedAddress);
  EXPECT_FALSE(form->MarkupBar);
  EXPECT_TRUE(form->findChildren<QProgressBar*>().isEmpty());
  EXPECT_FALSE(form->timer->isActive());
  EXPECT_EQ(form->MarkupProcess.Process, 0);
  EXPECT_EQ(form->BrowseState, BrowsingState::Other);

  // The copy completes: anchors counted (any letter case of the prefix).
  browser->navigate(markedPath);
  // Only ids that begin with "ZB_" in any letter case count. So zb_1, ZB_2 and Zb_3 make 3, while
  // an empty id, "ZB3" with no underscore and "x_ZB_" with the prefix not at the start do not.
  browser->complete(markedPath, DocumentFacts{"", {"zb_1", "ZB_2", "", "ZB3", "x_ZB_", "Zb_3"}});
  EXPECT_EQ(form->AnchorCount, 3);
  // The index starts at 0, before the first anchor, so the first Next goes to ZB_1.
  EXPECT_EQ(form->AnchorIndex, 0);
  EXPECT_TRUE(form->MarkedShown);
  EXPECT_EQ(form->CurrentAddress, form->MarkedAddress);
  EXPECT_TRUE(form->btnGoHome->isEnabled());
  for (QToolButton* button :
       {form->btnGoFirst, form->btnGoPrev, form->btnGoNext, form->btnGoLast}) {
    EXPECT_FALSE(button->isHidden());
    EXPECT_TRUE(button->isEnabled());
  }
  // With an empty title, the caption falls back to the page's plain path.
  EXPECT_EQ(form->windowTitle().toStdString(), markedPath)
      << "no title: the address is the caption";
  EXPECT_EQ(form->BrowseState, BrowsingState::Other);
}

TEST_F(ResultsWindowTest, OccurrenceButtonsStepThroughTheAnchors) {
  // Five anchors, so the steps below walk the range 1 to 5 from the starting index 0.
  openMarkedCopy(5);
  ASSERT_TRUE(form->MarkedShown);
  // One button press and what must follow from it: the jump made, or none, the new index and the
  // states of Previous and Next.
  struct Step {
    void (ResultsWindow::*button)();
    const char* name;
    std::string navigation;  // empty: none
    int index;
    bool prevEnabled, nextEnabled;
  };
  const std::string copy = form->MarkedAddress;
  // Previous and Next are disabled only by a press at an end. Previous at 1 does nothing and turns
  // Previous off. Next from 4 reaches 5 yet leaves Next on, and only the press beyond the last
  // turns it off. First and Last set both states at once.
  const std::vector<Step> steps{
      {&ResultsWindow::goPrevious, "Previous right after opening", "", 0, false, true},
      {&ResultsWindow::goNext, "Next right after opening", copy + "#ZB_1", 1, true, true},
      {&ResultsWindow::goPrevious, "Previous at 1", "", 1, false, true},
      {&ResultsWindow::goFirst, "First at 1", copy + "#ZB_1", 1, false, true},
      {&ResultsWindow::goNext, "Next", copy + "#ZB_2", 2, true, true},
      {&ResultsWindow::goLast, "Last with 5", copy + "#ZB_5", 5, true, false},
      {&ResultsWindow::goNext, "Next at the last", "", 5, true, false},
      {&ResultsWindow::goPrevious, "Previous from the last", copy + "#ZB_4", 4, true, true},
      {&ResultsWindow::goNext, "Next to the last", copy + "#ZB_5", 5, true, true},
      {&ResultsWindow::goNext, "Next beyond the last", "", 5, true, false},
  };
  for (const Step& step : steps) {
    const std::size_t before = browser->navigations.size();
    (form.get()->*step.button)();
    if (step.navigation.empty()) {
      EXPECT_EQ(browser->navigations.size(), before) << step.name;
    } else {
      EXPECT_EQ(browser->lastNavigation(), step.navigation) << step.name;
    }
    EXPECT_EQ(form->AnchorIndex, step.index) << step.name;
    EXPECT_EQ(form->btnGoPrev->isEnabled(), step.prevEnabled) << step.name;
    EXPECT_EQ(form->btnGoNext->isEnabled(), step.nextEnabled) << step.name;
    // Jumps complete like documents; while the copy is in view they change nothing.
    browser->complete(markedPath, DocumentFacts{"Word Index", {}});
    EXPECT_EQ(form->AnchorCount, 5) << step.name;
    EXPECT_TRUE(form->MarkedShown) << step.name;
  }
  EXPECT_EQ(form->BrowseState, BrowsingState::Other);
}

TEST_F(ResultsWindowTest, BackToIndexReturnsAndDeletesTheCopy) {
  openMarkedCopy(2);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(markedPath)));
  // goHome from a marked copy navigates to the index, deletes the copy's file and hides the
  // occurrence buttons.
  form->goHome();
  EXPECT_EQ(browser->lastNavigation(), "file://" + indexPath);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(markedPath)));
  EXPECT_FALSE(form->MarkedShown);
  EXPECT_FALSE(form->btnGoHome->isEnabled());
  EXPECT_TRUE(form->btnGoFirst->isHidden());
  // Only when the index completes again does the window return to IndexShown, ready to mark on the
  // next click.
  browser->complete(indexPath, DocumentFacts{"Word Index", {}});
  EXPECT_EQ(form->BrowseState, BrowsingState::IndexShown) << "the next click marks again";
}

TEST_F(ResultsWindowTest, ACopyWithoutAnchorsIsNotDeletedAndHomeIsTheFirstPage) {
  // A report of 0 anchors leaves the copy unmarked: MarkedShown stays false and the buttons stay
  // hidden.
  openMarkedCopy(0);
  EXPECT_FALSE(form->MarkedShown);
  EXPECT_TRUE(form->btnGoFirst->isHidden());
  // HomeAddress is set by hand to show that goHome follows it when no marked copy is in view, and
  // that the copy file is left on disk.
  form->HomeAddress = "file:///first.htm";
  form->goHome();
  EXPECT_EQ(browser->lastNavigation(), "file:///first.htm");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(markedPath)));
}

TEST_F(ResultsWindowTest, ClosingDeletesOnlyAMarkedCopyInView) {
  openMarkedCopy(1);
  // Closing with a marked copy in view deletes it, clears HomeAddress and hides the occurrence
  // buttons.
  form->close();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(markedPath)));
  EXPECT_TRUE(form->HomeAddress.empty());
  EXPECT_TRUE(form->btnGoFirst->isHidden());

  // A real, empty index file, so that the later exists check can tell that closing over the index
  // deletes nothing.
  QFile index(QString::fromStdString(indexPath));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.close();
  showIndex();
  form->close();
  EXPECT_TRUE(index.exists());
}

// Where a click on the index page must not start the tool.
TEST_F(ResultsWindowTest, LinksOutsideWordRowsOpenAsOrdinaryLinks) {
  installTool();
  struct Case {
    const char* name;
    std::optional<quistrel::ClickedRow> row;
  };
  // Rows that are not word rows: no active element, a row with class "navbar", a row with no
  // cells, a row with one cell, and a row whose second cell is empty.
  const std::vector<Case> cases{
      {"no active element", std::nullopt},
      {"navigation row", wordRow("word", "navbar")},
      {"not a table row", quistrel::ClickedRow{"", std::nullopt}},
      {"one cell", quistrel::ClickedRow{"", std::vector<std::string>{"word"}}},
      {"empty second cell", wordRow("")},
  };
  for (const Case& c : cases) {
    // The index is shown again for each case, so every click starts from IndexShown.
    showIndex();
    EXPECT_FALSE(browser->navigate(sourcePath, c.row)) << c.name;
    EXPECT_EQ(form->BrowseState, BrowsingState::IndexShown) << c.name;
    EXPECT_EQ(form->MarkupProcess.Process, 0) << c.name;
    EXPECT_FALSE(form->MarkupBar) << c.name;
  }
  // "navbar" with another class is a word row.
  showIndex();
  // Only a class of "navbar" alone marks a navigation row. "navbar odd" still counts as a word row
  // and starts the tool.
  EXPECT_TRUE(browser->navigate(sourcePath, wordRow("word", "navbar odd")));
}

TEST_F(ResultsWindowTest, OnlyAnIndexTitleMakesAnIndexPage) {
  installTool();
  // The title must begin with "Word Index" in exactly this case and with nothing before it. Other
  // cases, a leading space or an empty title all give Other, and in Other no click is held back.
  const std::vector<std::pair<std::string, BrowsingState>> titles{
      {"Word Index", BrowsingState::IndexShown}, {"Word Index of texts", BrowsingState::IndexShown},
      {"word index", BrowsingState::Other},      {"WORD INDEX", BrowsingState::Other},
      {" Word Index", BrowsingState::Other},     {"", BrowsingState::Other},
  };
  for (const auto& [title, state] : titles) {
    showIndex(title);
    EXPECT_EQ(form->BrowseState, state) << title;
    EXPECT_EQ(browser->navigate(sourcePath, wordRow("word")), state == BrowsingState::IndexShown)
        << title;
    // A tool started by a matching title is stopped, so the next title starts from a clean state.
    if (form->MarkupProcess.Process != 0) form->stopDownload();
  }
}

TEST_F(ResultsWindowTest, TheItemIsWrittenInTheTextsCodePage) {
  installTool();
  // For each code page the cell text is converted before words.lst is written. UTF8 and ASCII both
  // keep the UTF-8 bytes unchanged.
  const std::vector<std::pair<std::string, std::string>> pages{{"WIN", "\xb8\xe6 d"},
                                                               {"DOS", "\xf1\xa6 d"},
                                                               {"KOI8", "\xa3\xd6 d"},
                                                               {"UTF8", "ёж d"},
                                                               {"ASCII", "ёж d"}};
  for (const auto& [page, bytes] : pages) {
    form->MarkupCodePage = page;
    showIndex();
    ASSERT_TRUE(browser->navigate(sourcePath, wordRow("ёж d"))) << page;
    EXPECT_EQ(readFile(path("words.lst")), bytes) << page;
    // Stopping ends each tool before the next page is tried, so only one markup runs at a time.
    form->stopDownload();
  }
  // An item the code page cannot hold reaches the tool intact, in UTF-8.
  for (const char* page : {"WIN", "DOS", "KOI8"}) {
    form->MarkupCodePage = page;
    showIndex();
    ASSERT_TRUE(browser->navigate(sourcePath, wordRow("café"))) << page;
    EXPECT_EQ(readFile(path("words.lst")), "café") << page;
    form->stopDownload();
  }
}

TEST_F(ResultsWindowTest, WithoutAnOutputFolderTheCopyLiesBesideTheSource) {
  installTool();
  // An empty output folder means the copy is written beside the source.
  form->MarkupOutDir.clear();
  showIndex();
  ASSERT_TRUE(browser->navigate(path("texts/b.HTML"), wordRow("word")));
  // Beside the source, the copy is the source's own name with "zb$" in front and its extension
  // kept: texts/b.HTML becomes texts/zb$b.HTML.
  EXPECT_EQ(form->MarkedAddress, "file://" + path("texts/zb$b.HTML"));
  ASSERT_TRUE(eventually([&] { return QFile::exists(QString::fromStdString(path("zb.args"))); }));
  // Without an output folder the tool gets no "-o" argument.
  EXPECT_EQ(readFile(path("zb.args")), "dadu@vodedov.aze\n");
}

TEST_F(ResultsWindowTest, StopEndsTheToolAndKeepsTheIndex) {
  installTool();
  showIndex();
  ASSERT_TRUE(browser->navigate(sourcePath, wordRow("word")));
  const pid_t tool = form->MarkupProcess.Process;
  // Stop kills the tool, clears the handle, removes the bar, stops the timer, keeps IndexShown and
  // asks the control to stop exactly once.
  form->stopDownload();
  EXPECT_TRUE(processGone(tool));
  EXPECT_EQ(form->MarkupProcess.Process, 0);
  EXPECT_FALSE(form->MarkupBar);
  EXPECT_FALSE(form->timer->isActive());
  EXPECT_EQ(form->BrowseState, BrowsingState::IndexShown);
  EXPECT_EQ(browser->stops, 1);
  EXPECT_TRUE(browser->navigate(sourcePath, wordRow("word"))) << "the next click marks again";
}

TEST_F(ResultsWindowTest, ClosingDuringAMarkupEndsTheToolAndRemovesTheBar) {
  installTool();
  showIndex();
  ASSERT_TRUE(browser->navigate(sourcePath, wordRow("word")));
  const pid_t tool = form->MarkupProcess.Process;
  // Closing mid-markup does the same cleanup as Stop: the tool is ended and the bar widget is gone
  // from the window.
  form->close();
  EXPECT_TRUE(processGone(tool));
  EXPECT_EQ(form->MarkupProcess.Process, 0);
  EXPECT_FALSE(form->MarkupBar);
  EXPECT_TRUE(form->findChildren<QProgressBar*>().isEmpty());
  EXPECT_FALSE(form->timer->isActive());
}

// A tool that is writing its copy when the markup is stopped, the window
// closed or the tool killed from outside leaves nothing in the copy's folder,
// even when it does not end when asked and has to be killed.
TEST_F(ResultsWindowTest, AMarkupEndedHalfwayLeavesNoPartOfItsCopy) {
  // This script ignores SIGTERM and keeps a part file named with its own pid ($$). So each way of
  // ending must kill it outright and then remove the part file.
  installTool(R"SH(#!/bin/sh
trap '' TERM
printf '<html>' > "out/.a.htm.$$-a1b2c3d4.tmp"
while :; do sleep 0.02; done
)SH");
  struct Case {
    const char* name;
    std::function<void(ResultsWindow&, pid_t)> end;
  };
  const Case cases[] = {
      {"Stop", [](ResultsWindow& window, pid_t) { window.stopDownload(); }},
      {"closing the window", [](ResultsWindow& window, pid_t) { window.close(); }},
      {"killed from outside",
       [](ResultsWindow& window, pid_t tool) {
         ::kill(tool, SIGKILL);
         // Here the window learns of the death only through its tick. The result of eventually is
         // not checked in this case.
         eventually([&] {
           window.waitForMarkup();
           return window.BrowseState != BrowsingState::Marking;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output folder is set again in each round, since closing in a previous round may have
    // cleared it.
    form->MarkupOutDir = outDir;  // as View Results sets it after a closing
    showIndex();
    ASSERT_TRUE(browser->navigate(sourcePath, wordRow("word")));
    const pid_t tool = form->MarkupProcess.Process;
    ASSERT_NE(tool, 0);
    // The part file's name is rebuilt from the tool's pid, the same way the script builds it from
    // $$.
    const QString part =
        QString::fromStdString(outDir + ".a.htm." + std::to_string(tool) + "-a1b2c3d4.tmp");
    ASSERT_TRUE(eventually([&] { return QFile::exists(part); }));
    c.end(*form, tool);
    EXPECT_EQ(form->MarkupProcess.Process, 0);
    EXPECT_TRUE(processGone(tool));
    // QDir::Hidden is needed because the part file's name starts with a dot. The folder must hold
    // no entries at all.
    EXPECT_TRUE(QDir(QString::fromStdString(outDir))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  }
}

// The tool's report may reach the pipe in pieces, read on different ticks:
// the window puts them together.
TEST_F(ResultsWindowTest, AReportReadInPiecesStillCountsTheCopy) {
  // The script prints the first half of the report without a newline, signals with zb.half, waits
  // for the release and then prints the rest.
  installTool(R"SH(#!/bin/sh
printf '2 occurrence(s) '
: > zb.half
while [ ! -e zb.release ]; do sleep 0.02; done
printf 'marked: %s\n' "$(pwd)/out/a.htm"
)SH");
  showIndex();
  ASSERT_TRUE(browser->navigate(sourcePath, wordRow("word")));
  ASSERT_TRUE(eventually([&] { return QFile::exists(QString::fromStdString(path("zb.half"))); }));
  // This tick reads the incomplete line. The window keeps it and stays in Marking because the tool
  // still runs.
  form->waitForMarkup();  // takes the first piece; the tool still runs
  ASSERT_EQ(form->BrowseState, BrowsingState::Marking);
  ASSERT_TRUE(finishMarkup());
  // LastMarkup holds the report parsed from both pieces joined together.
  ASSERT_TRUE(form->LastMarkup);
  EXPECT_EQ(form->LastMarkup->anchors, 2);
  browser->complete(markedPath, markedCopyFacts(2));
  EXPECT_TRUE(form->MarkedShown);
  EXPECT_EQ(form->AnchorCount, 2);
}

// A closed window holds no page: its renderer goes, and the next View
// Results loads the index again.
TEST_F(ResultsWindowTest, ClosingLetsThePageGoAndReopeningLoadsTheIndexAgain) {
  showIndex();
  EXPECT_EQ(browser->unloads, 0);
  form->close();
  // Closing unloads the renderer once and leaves the control with no document.
  EXPECT_EQ(browser->unloads, 1);
  EXPECT_FALSE(browser->Document());
  const std::size_t navigations = browser->navigations.size();
  // After closing, browseDoc must navigate again rather than rely on a loaded page, so exactly one
  // new navigation appears.
  form->browseDoc(indexPath);
  ASSERT_EQ(browser->navigations.size(), navigations + 1);
  EXPECT_EQ(browser->lastNavigation(), fileAddress(indexPath));
}

TEST_F(ResultsWindowTest, ASecondMarkupReplacesTheFirst) {
  installTool();
  showIndex();
  ASSERT_TRUE(browser->navigate(sourcePath, wordRow("first")));
  const pid_t first = form->MarkupProcess.Process;
  // Another word link while the tool runs opens its text unmarked...
  EXPECT_FALSE(browser->navigate(path("texts/c.txt"), wordRow("other")));
  // ...and another index page, once complete, starts a second markup.
  browser->complete(path("qs$index_2.htm"), DocumentFacts{"Word Index (2/2)", {}});
  ASSERT_TRUE(browser->navigate(path("texts/d.txt"), wordRow("second")));
  EXPECT_TRUE(processGone(first));
  EXPECT_NE(form->MarkupProcess.Process, 0);
  EXPECT_NE(form->MarkupProcess.Process, first);
  EXPECT_EQ(form->findChildren<QProgressBar*>().size(), 1);
  EXPECT_EQ(form->MarkedAddress, "file://" + outDir + "d.htm");
  ASSERT_TRUE(finishMarkup());
  EXPECT_EQ(browser->lastNavigation(), "file://" + outDir + "d.htm");
}

TEST_F(ResultsWindowTest, AToolThatCannotStartLetsTheLinkOpen) {
  // Without the script, starting fails and the click is let through. The state becomes Other
  // rather than staying IndexShown.
  showIndex();  // no zb anywhere the process layer looks
  EXPECT_FALSE(browser->navigate(sourcePath, wordRow("word")));
  EXPECT_EQ(form->BrowseState, BrowsingState::Other);
  EXPECT_FALSE(form->MarkupBar);
  EXPECT_FALSE(form->timer->isActive());
}

TEST_F(ResultsWindowTest, AListFileThatCannotBeWrittenShowsTheErrorAndStartsNothing) {
  quistrel::ScriptedDialogs dialogs;
  installTool();
  // A folder named words.lst makes writing the list fail. One dialog names the file, and no tool
  // or bar is started.
  ASSERT_TRUE(QDir(work.path()).mkpath("words.lst"));  // a folder in the way
  showIndex();
  EXPECT_FALSE(browser->navigate(sourcePath, wordRow("word")));
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_TRUE(dialogs.requests[0].text.contains("words.lst"));
  EXPECT_EQ(form->MarkupProcess.Process, 0);
  EXPECT_FALSE(form->MarkupBar);
}

// zb refuses (it never replaces a file it did not write): the text opens
// unmarked, the reason in the status bar.
TEST_F(ResultsWindowTest, AToolThatRefusesOpensTheTextUnmarkedWithItsReason) {
  // The script prints its reason on stderr and exits with status 3 without a report.
  installTool("#!/bin/sh\necho 'zb: /out/a.htm is not a marked copy made by zb' >&2\nexit 3\n");
  showIndex();
  ASSERT_TRUE(browser->navigate(sourcePath, wordRow("word")));
  ASSERT_TRUE(eventually([&] {
    form->waitForMarkup();
    return form->BrowseState != BrowsingState::Marking;
  }));
  // With no valid report, the window navigates to the plain source instead of a copy.
  EXPECT_EQ(browser->lastNavigation(), sourcePath);
  browser->navigate(sourcePath);
  browser->complete(sourcePath, DocumentFacts{});
  // The refusal reason is shown in the status bar once the source page has completed.
  EXPECT_EQ(form->statusText(), "zb: /out/a.htm is not a marked copy made by zb");
  EXPECT_FALSE(form->MarkedShown);
  EXPECT_TRUE(form->btnGoFirst->isHidden());
  EXPECT_EQ(form->BrowseState, BrowsingState::Other);
}

// A page in the input set can title itself "Word Index", refresh itself to
// another file, or carry ids like the anchors; none of it counts.
TEST_F(ResultsWindowTest, APageTitledLikeTheIndexStartsNoTool) {
  installTool();
  showIndex();
  // An "index" title on a path that is neither the index nor a further index page gives Other.
  // Clicks there start nothing and write no source.lst.
  browser->complete(path("texts/decoy.htm"), DocumentFacts{"Word Index", {}});
  EXPECT_EQ(form->BrowseState, BrowsingState::Other);
  EXPECT_FALSE(browser->navigate(path("secret"), wordRow("word")));
  EXPECT_EQ(form->MarkupProcess.Process, 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path("source.lst"))));
  // A qs$index_N.htm beside the index counts as a further page of it and gives IndexShown.
  browser->complete(path("qs$index_3.htm"), DocumentFacts{"Word Index (3/3)", {}});
  EXPECT_EQ(form->BrowseState, BrowsingState::IndexShown) << "a further page of the index is one";
}

TEST_F(ResultsWindowTest, OnlyTheCopyTheToolReportsIsMarkedOrDeleted) {
  struct Case {
    const char* name;
    std::optional<std::string> reportedCopy;  // none: the tool says nothing
    int reportedAnchors;
    std::string completed;  // the page that completes after the tool
    int anchorsInPage, counted;
  };
  // A file outside the expected copy, which must survive every case.
  const std::string victim = path("texts/victim.htm");
  const std::vector<Case> cases{
      {"the copy asked for", markedPath, 2, markedPath, 2, 2},
      {"more ids in the copy than anchors made", markedPath, 2, markedPath, 10, 2},
      {"a tool that wrote nothing", std::nullopt, 0, markedPath, 2, 0},
      {"a copy reported elsewhere", path("texts/a.htm"), 2, markedPath, 2, 0},
      {"the copy refreshed to another file", markedPath, 2, victim, 2, 0},
  };
  installTool();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the release and report files makes each round's tool wait again and report only
    // what its case sets.
    QFile::remove(QString::fromStdString(path("zb.release")));
    QFile::remove(QString::fromStdString(path("zb.report")));
    if (c.reportedCopy) reportCopy(c.reportedAnchors, *c.reportedCopy);
    showIndex();
    ASSERT_TRUE(browser->navigate(sourcePath, wordRow("word")));
    ASSERT_TRUE(finishMarkup());
    // Both files are created empty, so the deletion checks after goHome have something to find.
    for (const std::string& file : {markedPath, victim}) {
      QFile page(QString::fromStdString(file));
      ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    browser->complete(c.completed, markedCopyFacts(c.anchorsInPage));
    // The count never exceeds the anchors reported: 10 ids against 2 reported gives 2. It is 0
    // when there is no report, when the report names another copy or when another page completes.
    EXPECT_EQ(form->AnchorCount, c.counted);
    EXPECT_EQ(form->MarkedShown, c.counted > 0);
    EXPECT_EQ(form->btnGoFirst->isHidden(), c.counted == 0);
    // goHome deletes the marked copy only when anchors were counted. The file outside the copy is
    // never deleted.
    form->goHome();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(victim)));
    EXPECT_EQ(QFile::exists(QString::fromStdString(markedPath)), c.counted == 0);
  }
}

TEST_F(ResultsWindowTest, ATextNamedLikeTheIndexOpensUnmarked) {
  installTool();
  // The index now lives in the output folder. Texts that only share its names elsewhere must not
  // count as index pages.
  indexPath = outDir + "qs$index.htm";  // the default index, in the output folder
  for (const char* name : {"texts/qs$index.htm", "texts/qs$index_2.htm"}) {
    SCOPED_TRACE(name);
    showIndex();
    // Clicking such a text lets the link open unmarked: no tool, state Other and no source.lst.
    EXPECT_FALSE(browser->navigate(path(name), wordRow("word"))) << "the link opens the text";
    EXPECT_EQ(form->MarkupProcess.Process, 0);
    EXPECT_EQ(form->BrowseState, BrowsingState::Other);
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path("source.lst"))));
}

TEST(MarkupTrust, IndexPagesReportsAndDeletableCopies) {
  struct IndexCase {
    const char* path;
    bool isIndex;
  };
  for (const IndexCase& c : std::vector<IndexCase>{{"/t/qs$index.htm", true},
                                                   {"/t/./x/../qs$index.htm", true},
                                                   {"/t/qs$index_2.htm", true},
                                                   {"/t/qs$index_12.htm", true},
                                                   {"/t/qs$index_1.htm", false},
                                                   {"/t/qs$index_02.htm", false},
                                                   {"/t/qs$index_x.htm", false},
                                                   {"/t/qs$index_2.html", false},
                                                   {"/u/qs$index_2.htm", false},
                                                   {"/t/decoy.htm", false},
                                                   {"", false}}) {
    // The path is normalised, so "." and ".." are dropped. It must equal the index, or sit in the
    // same folder as qs$index_N.htm with N one of the forms the cases accept: _2 and _12 count,
    // while _1, _02, _x and .html do not.
    EXPECT_EQ(isIndexPage(c.path, "/t/qs$index.htm"), c.isIndex) << c.path;
  }

  struct ReportCase {
    const char* output;
    std::optional<int> anchors;
    const char* copy;
  };
  // A report needs its closing newline. The copy path is everything after "marked: ", so spaces
  // and even a newline inside it are kept. A negative or non-numeric count, other text or empty
  // output all give no report.
  for (const ReportCase& c :
       std::vector<ReportCase>{{"4 occurrence(s) marked: /tmp/a b.htm\n", 4, "/tmp/a b.htm"},
                               {"0 occurrence(s) marked: /tmp/a\nb.htm\n", 0, "/tmp/a\nb.htm"},
                               {"4 occurrence(s) marked: /tmp/a.htm", std::nullopt, ""},  // cut off
                               {"zb: the copy cannot be written\n", std::nullopt, ""},
                               {"-1 occurrence(s) marked: /tmp/a.htm\n", std::nullopt, ""},
                               {"x4 occurrence(s) marked: /tmp/a.htm\n", std::nullopt, ""},
                               {"", std::nullopt, ""}}) {
    const std::optional<MarkupReport> report = readMarkupReport(c.output);
    ASSERT_EQ(report.has_value(), c.anchors.has_value()) << c.output;
    if (report) {
      EXPECT_EQ(report->anchors, *c.anchors);
      EXPECT_EQ(report->copyPath, c.copy);
    }
  }

  // Deletion needs a report naming exactly this path, and a copy inside the output folder. With no
  // output folder, the copy's name must carry the zb$ prefix: zb$a.htm may be deleted but a.htm
  // may not.
  const MarkupReport written{2, "/tmp/out/a.htm"};
  EXPECT_TRUE(mayDeleteMarkedCopy("/tmp/out/a.htm", written, "/tmp/out/"));
  EXPECT_FALSE(mayDeleteMarkedCopy("/tmp/out/a.htm", std::nullopt, "/tmp/out/"));
  EXPECT_FALSE(mayDeleteMarkedCopy("/tmp/out/b.htm", written, "/tmp/out/"));
  EXPECT_FALSE(mayDeleteMarkedCopy("/tmp/out/a.htm", written, "/tmp/elsewhere/"));
  const MarkupReport beside{2, "/texts/zb$a.htm"};
  EXPECT_TRUE(mayDeleteMarkedCopy("/texts/zb$a.htm", beside, ""));
  EXPECT_FALSE(mayDeleteMarkedCopy("/texts/a.htm", MarkupReport{2, "/texts/a.htm"}, ""));
}

TEST_F(ResultsWindowTest, ADocumentWithoutHtmlShowsAnErrorAndKeepsTheState) {
  quistrel::ScriptedDialogs dialogs;
  showIndex();
  // Completing with no facts stands for a page that is not HTML. It brings one error dialog and
  // leaves the state and the marked flag as they were.
  browser->complete(path("picture.png"), std::nullopt);
  EXPECT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(form->BrowseState, BrowsingState::IndexShown);
  EXPECT_FALSE(form->MarkedShown);
}

TEST_F(ResultsWindowTest, ControlNotifications) {
  bool cancel = false;
  // The window refuses every new window the control asks to open by setting cancel.
  browser->events->NewWindow2(cancel);
  EXPECT_TRUE(cancel);

  browser->events->StatusTextChange("/texts/a.txt");
  browser->events->StatusTextChange("");
  EXPECT_EQ(form->statusText(), "/texts/a.txt") << "an empty text keeps the last";

  // The control's own pages set no home address.
  EXPECT_FALSE(browser->navigate("chrome-error://chromewebdata/"));
  EXPECT_TRUE(form->HomeAddress.empty());

  browser->events->CommandStateChange(quistrel::kCommandNavigateBack, true);
  browser->events->CommandStateChange(quistrel::kCommandNavigateForward, true);
  // While marked copies are deleted, history could lead to missing files, so Back and Forward stay
  // off whatever the control says.
  EXPECT_FALSE(form->btnGoBack->isEnabled()) << "marked copies are deleted, so no history";
  EXPECT_FALSE(form->btnGoForward->isEnabled());
  form->DeleteMarkedFiles = 0;
  // With deletion off, Back follows the control's command state again.
  browser->events->CommandStateChange(quistrel::kCommandNavigateBack, true);
  EXPECT_TRUE(form->btnGoBack->isEnabled());
  form->DeleteMarkedFiles = 1;

  browser->busy = true;
  // The Update command sets Stop from whether the control is busy, except in Marking, where Stop
  // belongs to the tool.
  browser->events->CommandStateChange(quistrel::kCommandUpdate, true);
  EXPECT_TRUE(form->btnStop->isEnabled());
  browser->busy = false;
  browser->events->CommandStateChange(quistrel::kCommandUpdate, true);
  EXPECT_FALSE(form->btnStop->isEnabled());
  form->BrowseState = BrowsingState::Marking;
  form->btnStop->setEnabled(true);
  browser->events->CommandStateChange(quistrel::kCommandUpdate, true);
  EXPECT_TRUE(form->btnStop->isEnabled()) << "left alone while the tool runs";
  // An unknown command number changes nothing.
  browser->events->CommandStateChange(7, false);
  EXPECT_TRUE(form->btnStop->isEnabled());

  // Back and Forward are passed straight to the control, once each.
  form->goBack();
  form->goForward();
  EXPECT_EQ(browser->backs, 1);
  EXPECT_EQ(browser->forwards, 1);
}

TEST(ViewResults, DoesNothingWhileMarkedAndOpensNoWindowForAMissingIndex) {
  quistrel::ScriptedDialogs dialogs;
  const QString before = QDir::currentPath();
  QTemporaryDir start;
  MainWindow main;
  main.settings.startDir = start.path().toStdString();
  main.settings.options.UseInternalBrowser = true;
  // A marked View Results button makes viewResults do nothing: no window opens and the current
  // folder stays the same.
  main.tbViewResults->setMarked(true);
  main.viewResults();
  EXPECT_EQ(main.resultsWindow, nullptr);
  EXPECT_EQ(QDir::currentPath(), before);

  main.tbViewResults->setMarked(false);
  main.settings.options.UseInternalBrowser = false;
  // With the external browser and a missing output file, one message names it and no results
  // window is created.
  main.settings.options.OutputFile =
      start.filePath("missing.htm").toStdString();  // nothing to open
  main.viewResults();
  EXPECT_EQ(main.resultsWindow, nullptr);
  EXPECT_EQ(dialogs.requests.size(), 1u) << "the missing index is named in a message";
  EXPECT_EQ(QDir::currentPath(), before) << "the program's own folder never changes";
}

}  // namespace

// A "+N" link whose list of row texts is missing, malformed or not this
// index's shows why, starts no tool and opens nothing.
TEST_F(ResultsWindowTest, ARowsTextsThatCannotBeListedSayWhy) {
  const std::string list = path("qs$index.texts.txt");
  // The list's header names the index, and a text line names the source. Each case adds one row
  // line after them.
  const std::string head = "qs row texts 1\tqs$index.htm\t0\nT\tT1\t" + sourcePath + "\n";
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no list at all
    const char* reason;
  };
  for (const Case& c : {Case{"missing", std::nullopt, "No such file"},
                        Case{"another index's", head + "R\t1\tother\t3\t0:3\n", "not this index"},
                        Case{"malformed", head + "R\t1\tword\t3\t7:3\n", "malformed row"}}) {
    SCOPED_TRACE(c.name);
    // The list is removed before each case, so the "missing" case finds no file and the others
    // find only their own bytes.
    QFile::remove(QString::fromStdString(list));
    if (c.bytes) writeFile(QString::fromStdString(list), QByteArray::fromStdString(*c.bytes));
    // A new dialog recorder in each case, so exactly one request can be expected per case.
    quistrel::ScriptedDialogs dialogs;
    showIndex();
    const std::size_t navigations = browser->navigations.size();
    // The click is held back (true), yet no navigation follows, no tool starts, and one dialog
    // gives the reason.
    EXPECT_TRUE(browser->navigate(list, wordRow("word")));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.contains(c.reason))
        << dialogs.requests[0].text.toStdString();
    EXPECT_EQ(browser->navigations.size(), navigations);
    EXPECT_EQ(form->MarkupProcess.Process, 0);
  }
}
