// The results window over the real Qt WebEngine control, offscreen: an index
// page in the engine's layout, a click on a word link, the marked copy and its
// buttons, and what the viewer refuses (page scripts, remote requests, new
// windows). The markup tool is the built zb when it is there, else a stand-in
// that writes a copy with three anchors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/engine/rowpages.h"
#include "desktop.h"
#include "indexrows.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "platform/browser_webengine.h"
#include "projecttree.h"
#include "resultswindow.h"
#include "rowpagesjob.h"
#include "tabulationrun.h"
#include "tests/results/shown_page.h"
#include "tests/support/files.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

namespace {

using quistrel::test::clickRowLink;
using quistrel::test::markedCopyShown;
using quistrel::test::shownPage;

namespace fs = std::filesystem;

constexpr const char* kStandInTool = R"SH(#!/bin/sh
out="${2#-o}"
name=$(basename "$(cat source.lst)")
printf '<html><head><meta charset="utf-8"><title>%s</title></head><body><pre>' "$name" > "$out${name%.*}.htm"
for n in 1 2 3; do printf '<span id="ZB_%s">word</span>\n' $n >> "$out${name%.*}.htm"; done
printf '</pre></body></html>' >> "$out${name%.*}.htm"
echo "3 occurrence(s) marked: $out${name%.*}.htm"
)SH";

// The index page in the engine's layout; its own script must never run.
constexpr const char* kIndexPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Word Index</title></head><body>
<h1>Word Index</h1>
<table class="nav"><tr class="navbar"><td><b>1</b></td><td><a id="nav" href="texts/a.txt">2</a></td></tr></table>
<table class="idx"><tr><th>#</th><th>Item</th><th>Freq.</th><th>Texts</th></tr>
<tr><td>1</td><td>слово</td><td>3</td><td><a id="word" href="texts/a.txt">a.txt</a> 3</td></tr>
<tr><td>2</td><td>ещё</td><td>1</td><td><a id="blank" target="_blank" href="texts/a.txt">a.txt</a> 1</td></tr>
</table>
<script>document.title = 'page script ran'; window.open('texts/a.txt');</script>
</body></html>
)";

class ResultsViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    previousDir = QDir::currentPath();
    QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath("texts"));
    ASSERT_TRUE(dir.mkpath("out"));
    writeFile(dir.filePath("texts/a.txt"), "Слово за слово.\nОдно СЛОВО, и ещё\n" +
                                               QByteArray(4000, '\n') + "последнее слово.\n");
    writeFile(dir.filePath("qs$index.htm"), kIndexPage);
    const QString built = QString(QUISTREL_BIN_DIR) + "/zb";
    if (QFileInfo(built).isExecutable()) {
      ASSERT_TRUE(QFile::link(built, dir.filePath("zb")));
    } else {
      writeFile(dir.filePath("zb"), kStandInTool);
      ASSERT_EQ(::chmod(dir.filePath("zb").toLocal8Bit().constData(), 0755), 0);
    }
  }
  void TearDown() override { QDir::setCurrent(previousDir); }

  // After the main window's start-up, which sets its own defaults.
  // The program runs from its start folder, where the tools lie.
  void setUpViewResults(MainWindow& main) {
    QDir::setCurrent(work.path());
    const QDir dir(work.path());
    main.settings.startDir = work.path().toStdString();
    main.settings.tempDir = dir.filePath("out").toStdString();
    main.settings.options.OutputFile = dir.filePath("qs$index.htm").toStdString();
    main.settings.options.UseInternalBrowser = true;
    main.settings.options.CodePage = "UTF8";
  }

  // Clicks the element `id`; one not on the page fails at once.
  static void click(ResultsWindow* form, const char* id) {
    const QVariant clicked = quistrel::test::evaluate(
        *form, QString("(function () { var e = document.getElementById('%1');"
                       " if (!e) return false; e.click(); return true; })()")
                   .arg(id));
    EXPECT_TRUE(clicked.toBool()) << "no element " << id << " on the page";
  }
  std::string pathOf(const char* name) const {
    return QDir(work.path()).filePath(name).toStdString();
  }
  // What the page in view holds at its fragment: "TAG:text", or "" for nothing.
  static std::string targetOf(ResultsWindow* form) {
    std::string target = "<none>";
    shownPage(*form)->runJavaScript(
        "(function(){var t = document.querySelector(':target');"
        " return t ? t.tagName + ':' + t.textContent : '';})()",
        QWebEngineScript::ApplicationWorld,
        [&](const QVariant& value) { target = value.toString().toStdString(); });
    eventually([&] { return target != "<none>"; });
    return target;
  }
  // A window on an index page in `out/` whose word rows, for the item "word",
  // link `links`; the markup tool writes into `out/`.
  std::unique_ptr<ResultsWindow> showIndexLinking(const QStringList& links,
                                                  const char* index = "out/qs$index.htm") {
    QByteArray page =
        "<html><head><meta charset=\"utf-8\"><title>Word Index</title></head><body><table>";
    for (int n = 0; n < links.size(); ++n) {
      page += QString(
                  "<tr><td>%1</td><td>word</td><td>2</td><td><a id=\"t%1\" href=\"%2\">t</a>"
                  "</td></tr>")
                  .arg(n)
                  .arg(links[n].toHtmlEscaped())
                  .toUtf8();
    }
    writeFile(QString::fromStdString(pathOf(index)), page + "</table></body></html>");
    QDir::setCurrent(work.path());
    auto form = std::make_unique<ResultsWindow>(std::make_unique<quistrel::WebEngineBrowser>(),
                                                work.path().toStdString());
    form->MarkupOutDir = pathOf("out/");
    form->MarkupCodePage = "UTF8";
    form->show();
    form->browseDoc(pathOf(index));
    EXPECT_TRUE(eventually([&form] { return form->BrowseState == BrowsingState::IndexShown; }));
    return form;
  }

  QTemporaryDir work;
  QString previousDir;
};

TEST_F(ResultsViewer, WordLinkOpensTheMarkedCopyAndTheButtonsStepThroughIt) {
  MainWindow main;
  setUpViewResults(main);
  main.tbViewResults->setMarked(false);
  main.viewResults();
  ResultsWindow* form = main.resultsWindow;
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(QDir::currentPath(), work.path()) << "the program's own folder stays";
  EXPECT_EQ(form->MarkupOutDir, workingFile(main.settings.tempDir, ""));
  EXPECT_EQ(form->MarkupCodePage, "UTF8");

  ASSERT_TRUE(eventually([form] { return form->BrowseState == BrowsingState::IndexShown; }));
  EXPECT_EQ(form->CurrentAddress, "file://" + pathOf("qs$index.htm"));
  EXPECT_EQ(form->HomeAddress, form->CurrentAddress);
  ASSERT_TRUE(form->CurrentDocument);
  EXPECT_EQ(form->CurrentDocument->title, "Word Index") << "the page's own script never ran";

  click(form, "word");
  // The link's own navigation is dropped: the source never completes in view.
  const std::string source = "file://" + pathOf("texts/a.txt");
  bool sourceCompleted = false;
  ASSERT_TRUE(eventually([&] {
    sourceCompleted = sourceCompleted || form->CurrentAddress == source;
    return form->MarkedShown;
  }));
  EXPECT_FALSE(sourceCompleted);
  EXPECT_EQ(form->MarkedAddress, "file://" + workingFile(pathOf("out"), "a.htm"));
  EXPECT_EQ(form->CurrentAddress, form->MarkedAddress);
  EXPECT_EQ(form->AnchorCount, QFileInfo(QString(QUISTREL_BIN_DIR) + "/zb").isExecutable() ? 4 : 3);
  EXPECT_FALSE(form->MarkupBar);
  EXPECT_EQ(readFile(workingFile(pathOf("out"), "words.lst")), "слово");
  EXPECT_FALSE(form->btnGoFirst->isHidden());
  EXPECT_EQ(shownPage(*form)->url().toLocalFile().toStdString(),
            workingFile(pathOf("out"), "a.htm"));

  form->goNext();
  ASSERT_TRUE(eventually([&] { return shownPage(*form)->url().fragment() == "ZB_1"; }));
  form->goLast();
  ASSERT_TRUE(eventually([&] {
    return shownPage(*form)->url().fragment() == QString("ZB_%1").arg(form->AnchorCount);
  }));
  EXPECT_TRUE(form->MarkedShown) << "jumps leave the copy's state alone";

  form->goHome();
  ASSERT_TRUE(eventually([form] { return form->BrowseState == BrowsingState::IndexShown; }));
  EXPECT_EQ(form->CurrentAddress, "file://" + pathOf("qs$index.htm"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(workingFile(pathOf("out"), "a.htm"))));
}

TEST_F(ResultsViewer, NavigationRowsAndNewWindowLinksStartNoMarkup) {
  ResultsWindow form(std::make_unique<quistrel::WebEngineBrowser>(), work.path().toStdString());
  form.show();
  form.browseDoc(pathOf("qs$index.htm"));
  ASSERT_TRUE(eventually([&form] { return form.BrowseState == BrowsingState::IndexShown; }));

  click(&form, "blank");  // asks for a new window: refused, the index stays
  click(&form, "nav");
  ASSERT_TRUE(eventually([&] { return form.CurrentAddress == "file://" + pathOf("texts/a.txt"); }));
  EXPECT_EQ(form.BrowseState, BrowsingState::Other);
  EXPECT_EQ(form.MarkupProcess.Process, 0);
  EXPECT_FALSE(QFile::exists(QDir(work.path()).filePath("words.lst")));
  int visibleWindows = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) visibleWindows += window->isVisible();
  EXPECT_EQ(visibleWindows, 1) << "no second window";
}

TEST_F(ResultsViewer, RemoteRequestsNeverLeaveTheViewer) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const QString page = QDir(work.path()).filePath("remote.htm");
  writeFile(page, QString("<html><head><title>remote</title>"
                          "<link rel=\"stylesheet\" href=\"http://127.0.0.1:%1/style.css\"></head>"
                          "<body><img src=\"http://127.0.0.1:%1/a.png\"></body></html>")
                      .arg(server.serverPort())
                      .toUtf8());
  ResultsWindow form(std::make_unique<quistrel::WebEngineBrowser>(), work.path().toStdString());
  form.browseDoc(page.toStdString());
  ASSERT_TRUE(eventually([&] { return form.CurrentAddress == "file://" + page.toStdString(); }));
  EXPECT_FALSE(server.waitForNewConnection(0));
  EXPECT_FALSE(server.hasPendingConnections());
}

// Click to marks: a run of the engine, a click on a word's first text link,
// the marked copy with every occurrence anchored. Also for an item the
// texts' code page cannot hold: the engine reads UTF-8 texts as UTF-8
// whatever the setting, and the tool still finds the item.
TEST_F(ResultsViewer, AnIndexMadeByTheEngineLeadsToMarkedCopies) {
  const QString qs = QString(QUISTREL_BIN_DIR) + "/qs";
  if (!QFileInfo(qs).isExecutable()) GTEST_SKIP() << "the engine qs is not built";
  const QDir dir(work.path());
  writeFile(dir.filePath("texts/b.txt"), "Второе слово тут: café, Café.\n");
  const QString index = dir.filePath("index.htm");
  struct Case {
    const char* codePage;
    const char* item;
    const char* copy;
    int anchors;
  };
  for (const Case& c :
       {Case{"UTF8", "слово", "out/a.htm", 4}, Case{"WIN", "café", "out/b.htm", 2}}) {
    SCOPED_TRACE(c.codePage);
    writeFile(
        dir.filePath("p.qs"),
        QByteArray::fromStdString(quistrel::test::projectText(
            {dir.filePath("texts/a.txt").toStdString(), dir.filePath("texts/b.txt").toStdString()},
            {},
            "CodePage=" + std::string(c.codePage) + "\r\nOutputFile=" + index.toStdString() +
                "\r\n")));
    const quistrel::test::ToolRun engine =
        quistrel::test::runTool("qs", dir.path().toStdString(), "@@p.qs");
    ASSERT_EQ(engine.exitCode, 0) << engine.err;

    QDir::setCurrent(work.path());
    ResultsWindow form(std::make_unique<quistrel::WebEngineBrowser>(), work.path().toStdString());
    form.MarkupOutDir = dir.filePath("out/").toStdString();
    form.MarkupCodePage = c.codePage;
    form.show();
    form.browseDoc(index.toStdString());
    ASSERT_TRUE(eventually([&form] { return form.BrowseState == BrowsingState::IndexShown; }));
    // The first text link in the row of the word: the text where it occurs most.
    clickRowLink(form, c.item);
    ASSERT_TRUE(eventually([&form] { return markedCopyShown(form); }));
    EXPECT_EQ(form.MarkedAddress, "file://" + pathOf(c.copy));
    EXPECT_EQ(form.AnchorCount, c.anchors);
    form.goFirst();
    ASSERT_TRUE(eventually([&] { return shownPage(form)->url().fragment() == "ZB_1"; }));
    form.goHome();
    ASSERT_TRUE(eventually([&form] { return form.BrowseState == BrowsingState::IndexShown; }));
    EXPECT_EQ(form.CurrentAddress, "file://" + index.toStdString());
  }
}

// Closing lets the page and its renderer process go; View Results then
// loads the index afresh.
TEST_F(ResultsViewer, ClosingEndsThePagesRendererAndReopeningLoadsTheIndexAgain) {
  MainWindow main;
  setUpViewResults(main);
  main.tbViewResults->setMarked(false);
  main.viewResults();
  ResultsWindow* form = main.resultsWindow;
  ASSERT_TRUE(eventually([form] { return form->BrowseState == BrowsingState::IndexShown; }));
  ASSERT_TRUE(eventually([&] { return shownPage(*form)->renderProcessPid() > 0; }));
  const qint64 renderer = shownPage(*form)->renderProcessPid();

  form->close();
  EXPECT_EQ(shownPage(*form), nullptr);
  EXPECT_TRUE(eventually([&] { return !QFileInfo::exists(QString("/proc/%1").arg(renderer)); }))
      << "the renderer of the closed page still runs";

  form->BrowseState = BrowsingState::Other;
  main.viewResults();
  ASSERT_TRUE(eventually([form] { return form->BrowseState == BrowsingState::IndexShown; }));
  ASSERT_NE(shownPage(*form), nullptr);
  EXPECT_EQ(form->CurrentAddress, "file://" + pathOf("qs$index.htm"));
}

// The program's flows with the built tools and a TempDir that every user may
// write to (sticky, as /tmp), where another user has planted a link under the
// name of every working file: Add Directory, Start, a click in the index that
// opens the marked copy, Back To Index. Nothing is written through the links.
// Every name the program or its tools write in TempDir or the start folder.
const char* const kWorkingNames[] = {"dir$$$.tmp", "qs$proj.qs", "words.lst", "source.lst",
                                     "a.htm"};

TEST(SharedTempFolder, FlowsRunWithoutWritingThroughPlantedLinks) {
  for (const char* tool : {"qs", "qscmd", "zb"}) {
    if (!QFileInfo(QString(QUISTREL_BIN_DIR) + "/" + tool).isExecutable())
      GTEST_SKIP() << tool << " is not built";
  }
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const std::string root = work.path().toStdString();
  const std::string shared = root + "/shared", start = root + "/start", texts = root + "/texts";
  for (const std::string& folder : {shared, start, texts}) fs::create_directory(folder);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  writeFile(texts + "/a.txt", "слово за слово, одно слово\n");
  writeFile(texts + "/b.txt", "второе слово\n");
  const std::string victim = root + "/victim";
  writeFile(victim, "the victim's file\n");
  for (const char* name : kWorkingNames) {
    for (const std::string& folder : {shared, start})
      fs::create_symlink(victim, folder + "/" + name);
  }
  // The engine is found in the start folder, the current one while it runs.
  fs::create_symlink(QUISTREL_BIN_DIR "/qs", start + "/qs");
  fs::create_symlink(QUISTREL_BIN_DIR "/zb", start + "/zb");

  const QString previousDir = QDir::currentPath();
  quistrel::ScriptedDialogs dialogs;
  {
    MainWindow main;
    main.settings.startDir = start;
    main.settings.tempDir = shared;
    main.settings.commandInterpreter = QUISTREL_BIN_DIR "/qscmd";
    main.settings.options.SubDirSearch = true;
    main.settings.options.FileFilter = "*.txt";
    main.settings.options.OutputFile = root + "/index.htm";
    main.settings.options.UseInternalBrowser = true;
    main.settings.options.CodePage = "UTF8";
    QDir::setCurrent(QString::fromStdString(start));

    // Add Directory, through the lister.
    main.tree->setCurrentItem(main.tree->topLevelItem(0));
    dialogs.choose(QString::fromStdString(texts));
    main.tree->addFolder();
    ASSERT_EQ(main.tree->topLevelItem(0)->childCount(), 2);

    // Start, to the end of the run.
    ASSERT_TRUE(main.run->start());
    QElapsedTimer clock;
    clock.start();
    while (main.tbStart->marked() && clock.elapsed() < 60000) {
      main.run->tick();
      QThread::msleep(10);
    }
    ASSERT_FALSE(main.tbStart->marked());
    ASSERT_TRUE(fs::exists(root + "/index.htm")) << main.outputPane->toPlainText().toStdString();

    // A click in the index opens the marked copy; Back To Index returns.
    main.tbViewResults->setMarked(false);
    main.viewResults();
    ResultsWindow* results = main.resultsWindow;
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(
        eventually([results] { return results->BrowseState == BrowsingState::IndexShown; }));
    clickRowLink(*results, QString::fromUtf8("слово"));
    ASSERT_TRUE(eventually([results] { return results->MarkedShown; }));
    EXPECT_EQ(results->MarkedAddress, "file://" + workingFile(shared, "a.htm"));
    EXPECT_EQ(results->AnchorCount, 3);
    results->goHome();
    ASSERT_TRUE(
        eventually([results] { return results->BrowseState == BrowsingState::IndexShown; }));
    EXPECT_EQ(results->CurrentAddress, "file://" + root + "/index.htm");
  }
  QDir::setCurrent(previousDir);

  EXPECT_EQ(readFile(victim), "the victim's file\n");
  for (const char* name : kWorkingNames) {
    for (const std::string& folder : {shared, start}) {
      SCOPED_TRACE(folder + "/" + name);
      EXPECT_TRUE(fs::is_symlink(folder + "/" + name));
    }
  }
  struct stat info {};
  ASSERT_EQ(::lstat(workingFile(shared, "").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// A text in the input set is the attacker's page: its ids, its title and its
// refresh must not steer the window.
TEST_F(ResultsViewer, AnIdThePageForgesNeverCountsNorLeadsFirst) {
  const QStringList snippets{
      "<b id=ZB_1 id=ZB_2>forged</b>",
      "<span id=\"&#90;B_1\">forged</span><span id=&#x7a;b&lowbar;2>forged</span>",
      "<!--><span id=ZB_1>forged</span><!-- -->",
      "<!-- x --!><span id=ZB_1>forged</span><!-- -->",
      "<noscript><span id=ZB_1>forged</span></noscript>",
      "<svg><span id=ZB_1>forged</span></svg>",
      "<math><mi><span id=ZB_1>forged</span></mi></math>",
      "<svg><foreignObject><span id=ZB_1>forged</span></foreignObject></svg>",
      "<svg><style><span id=ZB_1>forged</span></style></svg>",
      "<script><!--<script></script><a title=\"--></script><span id=ZB_1>\">",
      "<select><option id=ZB_1>forged</select>",
      "<a name=ZB_1>forged</a>",
  };
  const auto form = showIndexLinking({"../texts/f.htm"});
  for (const QString& snippet : snippets) {
    SCOPED_TRACE(snippet.toStdString());
    writeFile(QString::fromStdString(pathOf("texts/f.htm")),
              ("<html><head><meta charset=\"utf-8\"><title>f</title></head><body>" + snippet +
               "<p>one word, another word</p></body></html>")
                  .toUtf8());
    click(form.get(), "t0");
    ASSERT_TRUE(eventually([&] { return markedCopyShown(*form); }));
    EXPECT_EQ(form->AnchorCount, 2);
    form->goFirst();
    ASSERT_TRUE(eventually([&] { return shownPage(*form)->url().fragment() == "ZB_1"; }));
    EXPECT_EQ(targetOf(form.get()), "SPAN:word") << "First lands on the first real occurrence";
    form->goHome();
    ASSERT_TRUE(eventually([&] { return form->BrowseState == BrowsingState::IndexShown; }));
  }
}

// A link clicked while the index is still loading (here an image of the
// page is a pipe nobody writes yet) is held until the page has completed,
// and then marks the text as any later click would. Stop ends the wait: the
// held click goes with it, and a later click is not held for a completion
// that will never come.
TEST_F(ResultsViewer, ALinkClickedBeforeTheIndexHasLoadedWaitsForIt) {
  writeFile(pathOf("texts/f.htm"), "<p>one word, another word</p>");
  const std::string source = "file://" + pathOf("texts/f.htm");
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Stop while it loads" : "the index completes");
    const std::string pipe = pathOf("out/slow.png");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Lets the page's read of the pipe end; true once it has.
    const auto releasePipe = [&pipe] {
      const int end = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (end < 0) return false;  // not being read (yet)
      ::close(end);
      return true;
    };
    writeFile(pathOf("out/qs$index.htm"),
              "<html><head><meta charset=\"utf-8\"><title>Word Index</title></head><body><table>"
              "<tr><td>1</td><td>word</td><td>2</td><td><a id=\"t0\" href=\"../texts/f.htm\">t</a>"
              "</td></tr></table><img src=\"slow.png\"></body></html>");
    QDir::setCurrent(work.path());
    ResultsWindow form(std::make_unique<quistrel::WebEngineBrowser>(), work.path().toStdString());
    form.MarkupOutDir = pathOf("out/");
    form.show();
    form.browseDoc(pathOf("out/qs$index.htm"));
    ASSERT_TRUE(eventually([&] {
      return shownPage(form) &&
             quistrel::test::evaluate(form, "!!document.getElementById('t0')").toBool();
    }));
    click(&form, "t0");
    // The click's row has been taken: the link's navigation is being held.
    ASSERT_TRUE(eventually(
        [&] { return quistrel::test::evaluate(form, "!window.quistrelClickedRow").toBool(); }));
    EXPECT_NE(form.BrowseState, BrowsingState::IndexShown) << "the page has not completed yet";

    bool sourceCompleted = false;
    const auto sourceShown = [&] {
      sourceCompleted = sourceCompleted || form.CurrentAddress == source;
      return sourceCompleted;
    };
    if (!stop) {
      ASSERT_TRUE(eventually(releasePipe));
      EXPECT_TRUE(eventually([&] { return sourceShown() || markedCopyShown(form); }));
      EXPECT_FALSE(sourceCompleted) << "the text opened unmarked";
      EXPECT_EQ(form.AnchorCount, 2);
    } else {
      form.stopDownload();
      EXPECT_EQ(form.MarkupProcess.Process, 0) << "the held click went with the load";
      click(&form, "t0");
      EXPECT_TRUE(eventually(sourceShown)) << "a click after Stop is held no more";
      eventually(releasePipe, 1000);  // a read of the pipe still waiting ends
    }
    ASSERT_TRUE(QFile::remove(QString::fromStdString(pipe)));
  }
}

// The engine carries out the refusal of a held link late, and on a busy
// machine that can drop the load the window asked for next (the marked
// copy, when the tool was quick). A load the engine drops without the window
// having stopped it is asked for again; one the window stopped is not.
TEST_F(ResultsViewer, ALoadTheEngineDropsUnaskedIsAskedForAgain) {
  for (const bool windowStops : {false, true}) {
    SCOPED_TRACE(windowStops ? "Stop in the window" : "dropped by the engine");
    ResultsWindow form(std::make_unique<quistrel::WebEngineBrowser>(), work.path().toStdString());
    form.show();
    form.browseDoc(pathOf("qs$index.htm"));
    // The first load is dropped as soon as it has begun.
    bool dropped = false;
    QObject::connect(shownPage(form), &QWebEnginePage::loadingChanged, &form,
                     [&](const QWebEngineLoadingInfo& info) {
                       if (dropped || info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                         return;
                       dropped = true;
                       if (windowStops)
                         form.stopDownload();
                       else
                         shownPage(form)->triggerAction(QWebEnginePage::Stop);
                     });
    const bool shown = eventually([&] { return form.BrowseState == BrowsingState::IndexShown; },
                                  windowStops ? 1500 : 60000);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(shown, !windowStops);
  }
}

// Stop stays usable while a page loads: the engine's late report that an
// earlier load was aborted (a refused link) does not end the busy state.
TEST(LoadsUnderWay, OnlyTheEndOfTheLoadBegunLastEndsTheBusyState) {
  struct Report {
    char kind;  // 's' started, 'a' aborted, 'e' ended otherwise
    const char* url;
  };
  struct Case {
    const char* name;
    std::vector<Report> reports;
    bool busy;
  };
  const std::vector<Case> cases = {
      {"an earlier load aborted late",
       {{'s', "file:///a"}, {'s', "file:///b"}, {'a', "file:///a"}},
       true},
      {"the latest load aborted",
       {{'s', "file:///a"}, {'s', "file:///b"}, {'a', "file:///b"}},
       false},
      {"aborted at a fragment", {{'s', "file:///a#ZB_2"}, {'a', "file:///a"}}, false},
      {"completed", {{'s', "file:///a"}, {'s', "file:///b"}, {'e', ""}}, false},
      {"aborted, nothing begun", {{'a', "file:///a"}}, false},
  };
  for (const Case& c : cases) {
    quistrel::LoadsUnderWay loads;
    for (const Report& report : c.reports) {
      const QUrl url(QString::fromUtf8(report.url));
      if (report.kind == 's') loads.started(url);
      if (report.kind == 'a') loads.aborted(url);
      if (report.kind == 'e') loads.ended();
    }
    EXPECT_EQ(loads.underWay(), c.busy) << c.name;
  }
}

TEST_F(ResultsViewer, APageTitledLikeTheIndexRunsNoTool) {
  writeFile(QString::fromStdString(pathOf("secret.txt")), "word of a private file\n");
  ASSERT_EQ(::chmod(pathOf("secret.txt").c_str(), 0600), 0);
  writeFile(QString::fromStdString(pathOf("texts/decoy.htm")),
            "<html><head><title>Word Index</title></head><body><table><tr><td>1</td>"
            "<td>other</td><td><a id=\"steal\" href=\"../secret.txt\">more</a></td></tr>"
            "</table></body></html>");
  const auto form = showIndexLinking({"../texts/decoy.htm"});
  click(form.get(), "t0");
  ASSERT_TRUE(eventually([&] { return form->CurrentAddress == form->MarkedAddress; }));
  EXPECT_EQ(form->BrowseState, BrowsingState::Other) << "a copy titled \"Word Index\" is no index";
  click(form.get(), "steal");
  ASSERT_TRUE(eventually([&] { return form->CurrentAddress == "file://" + pathOf("secret.txt"); }));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pathOf("out/secret.htm"))));
}

TEST_F(ResultsViewer, BackToIndexAfterASelfRefreshingCopyDeletesNothingElse) {
  const std::string victim = pathOf("victim.htm");
  writeFile(QString::fromStdString(victim),
            "<html><body><span id=\"zb_1\">kept</span></body></html>");
  writeFile(QString::fromStdString(pathOf("texts/r.htm")),
            QString("<html><head><meta http-equiv=\"refresh\" content=\"0;url=%1\"><title>r</title>"
                    "</head><body>word</body></html>")
                .arg(QUrl::fromLocalFile(QString::fromStdString(victim)).toString())
                .toUtf8());
  const auto form = showIndexLinking({"../texts/r.htm"});
  click(form.get(), "t0");
  ASSERT_TRUE(eventually([&] {
    return shownPage(*form)->url().toLocalFile().toStdString() == victim &&
           !form->browser->Busy() && form->MarkupProcess.Process == 0;
  }));
  eventually([&] { return false; }, 300);  // the victim's completion, should one come
  form->goHome();
  form->close();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(victim)));
}

TEST_F(ResultsViewer, TextsNamedLikeSchemesOrTheIndexOpenAndTheIndexStays) {
  const QStringList names{"javascript:w.htm", "data:,w.htm", "http:127.0.0.1:1.htm"};
  QStringList links;
  for (const QString& name : names) {
    writeFile(QDir(work.path()).filePath("texts/" + name), "<p>one word</p>");
    links << "../texts/" + name;
  }
  writeFile(QDir(work.path()).filePath("texts/qs$index.htm"), "<p>a word</p>");
  links << "../texts/qs$index.htm";
  const auto form = showIndexLinking(links);
  const std::string index = readFile(pathOf("out/qs$index.htm"));
  ASSERT_FALSE(index.empty());
  for (int n = 0; n < names.size(); ++n) {
    SCOPED_TRACE(names[n].toStdString());
    click(form.get(), QString("t%1").arg(n).toUtf8().constData());
    ASSERT_TRUE(eventually([&] { return markedCopyShown(*form); }));
    EXPECT_EQ(form->AnchorCount, 1);
    form->goHome();
    ASSERT_TRUE(eventually([&] { return form->BrowseState == BrowsingState::IndexShown; }));
  }
  click(form.get(), QString("t%1").arg(names.size()).toUtf8().constData());
  ASSERT_TRUE(
      eventually([&] { return form->CurrentAddress == "file://" + pathOf("texts/qs$index.htm"); }));
  EXPECT_EQ(readFile(pathOf("out/qs$index.htm")), index);
}

// Where the desktop cannot open a page, Help Contents and View Results (with
// the internal browser off) show it in the program's own viewer.
TEST_F(ResultsViewer, PagesTheDesktopCannotOpenShowInTheProgramsViewer) {
  quistrel::ScriptedDialogs dialogs;
  MainWindow main;
  setUpViewResults(main);
  main.settings.options.UseInternalBrowser = false;
  writeFile(QDir(work.path()).filePath("qs.htm"), "<html><title>Help</title>Help</html>");
  QStringList handed;
  bool desktopOpens = false;
  main.settings.documentOpener = [&](const QString& path) {
    handed << path;
    return desktopOpens;
  };

  main.showHelp();
  ASSERT_NE(main.resultsWindow, nullptr);
  EXPECT_TRUE(main.resultsWindow->isVisible());
  EXPECT_EQ(handed, QStringList{QString::fromStdString(pathOf("qs.htm"))});
  EXPECT_TRUE(eventually([&] {
    return main.resultsWindow->CurrentAddress == "file://" + pathOf("qs.htm");
  })) << main.resultsWindow->CurrentAddress;
  main.resultsWindow->close();

  main.tbViewResults->setMarked(false);
  main.viewResults();
  EXPECT_TRUE(main.resultsWindow->isVisible());
  EXPECT_EQ(handed.size(), 2);
  EXPECT_TRUE(eventually([&] {
    return main.resultsWindow->CurrentAddress == "file://" + pathOf("qs$index.htm");
  })) << main.resultsWindow->CurrentAddress;
  main.resultsWindow->close();

  desktopOpens = true;
  main.showHelp();
  main.viewResults();
  EXPECT_EQ(handed.size(), 4);
  EXPECT_FALSE(main.resultsWindow->isVisible()) << "the desktop showed both";
  EXPECT_TRUE(dialogs.requests.empty());
}

// Handed to another browser, the index has the pages of its rows' texts
// written where the engine left stand-ins, before the browser opens it; a
// list that cannot be read is named in a message and the index opens all the
// same.
TEST_F(ResultsViewer, AnotherBrowserGetsThePagesOfTheRowsTexts) {
  namespace engine = quistrel::engine;
  quistrel::ScriptedDialogs dialogs;
  MainWindow main;
  setUpViewResults(main);
  main.settings.options.UseInternalBrowser = false;
  const std::string index = pathOf("qs$index.htm");
  const std::string page = engine::rowTextsPagePath(index, 0);
  std::vector<engine::ListedText> texts;
  std::vector<engine::Posting> postings;
  for (std::uint32_t k = 0; k < 5; ++k) {
    texts.push_back({"T" + std::to_string(k + 1), pathOf("texts/a.txt") + std::to_string(k)});
    postings.push_back({k, 5 - k});
  }
  const auto writeRun = [&] {
    engine::RowTextsWriter list;
    ASSERT_FALSE(list.open(index, 0, texts));
    ASSERT_FALSE(list.add({1, "слово", 15, postings}));
    ASSERT_FALSE(list.commit());
    engine::RowPagesWriter standIns;
    ASSERT_FALSE(standIns.openStandIns(index, {0}));
    ASSERT_FALSE(standIns.commit());
  };
  std::string shownPage;
  std::vector<std::string> shownPages;
  main.settings.documentOpener = [&](const QString&) {
    shownPage = readFile(page);
    shownPages.push_back(shownPage);
    return true;
  };

  writeRun();
  main.tbViewResults->setMarked(false);
  main.viewResults();
  // A second click while the pages are written starts no second writing;
  // the browser opens the index only once its pages are whole.
  main.viewResults();
  ASSERT_TRUE(eventually([&] { return !shownPages.empty(); }));
  eventually([] { return false; }, 300);  // a second opening, should one come
  EXPECT_EQ(shownPages.size(), 1u);
  EXPECT_TRUE(dialogs.requests.empty());
  ASSERT_NE(shownPage.find("<h2 id=\"r1\">слово</h2>"), std::string::npos) << shownPage;
  for (const engine::ListedText& text : texts)
    EXPECT_NE(shownPage.find("\">" + text.label + "</a>"), std::string::npos) << text.label;

  writeRun();
  std::filesystem::remove(engine::rowTextsPath(index));
  main.tbViewResults->setMarked(false);
  const std::size_t openings = shownPages.size();
  main.viewResults();
  ASSERT_TRUE(eventually([&] { return shownPages.size() > openings; }));
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_TRUE(dialogs.requests[0].text.contains("No such file"))
      << dialogs.requests[0].text.toStdString();
  EXPECT_NE(shownPage.find("stand-in"), std::string::npos) << "the index opened all the same";

  // Stopped (a run is starting), the writing puts nothing in place, leaves
  // no temporary behind and reports nothing.
  writeRun();
  const std::string standIn = readFile(page);
  RowPagesProgress stopAtOnce;
  stopAtOnce.stop = true;
  std::string error;
  EXPECT_FALSE(writeRowPages(index, error, &stopAtOnce));
  EXPECT_EQ(readFile(page), standIn);
  bool reported = false;
  {
    RowPagesJob job;
    job.start(index, [&](bool, const std::string&) { reported = true; });
    job.stop();
    EXPECT_FALSE(job.running());
    EXPECT_FALSE(eventually([&] { return reported; }, 300));
    job.start(index, [&](bool, const std::string&) { reported = true; });
  }  // gone before its report
  EXPECT_FALSE(eventually([&] { return reported; }, 300));
  for (const auto& entry : std::filesystem::directory_iterator(work.path().toStdString()))
    EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

// A page that cannot be read is shown nowhere and named in a message.
TEST_F(ResultsViewer, APageThatCannotBeReadGivesAMessage) {
  quistrel::ScriptedDialogs dialogs;
  MainWindow main;
  setUpViewResults(main);
  QStringList handed;
  main.settings.documentOpener = [&](const QString& path) {
    handed << path;
    return false;
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string path;
  };
  const std::vector<Case> cases{
      {"help missing", [&] { main.showHelp(); }, pathOf("qs.htm")},
      {"index missing (desktop)",
       [&] {
         main.settings.options.UseInternalBrowser = false;
         main.settings.options.OutputFile = pathOf("gone.htm");
         main.viewResults();
       },
       pathOf("gone.htm")},
      {"index a folder (internal)",
       [&] {
         main.settings.options.UseInternalBrowser = true;
         main.settings.options.OutputFile = pathOf("texts");
         main.viewResults();
       },
       pathOf("texts")},
  };
  main.tbViewResults->setMarked(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.requests.clear();
    c.act();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_NE(dialogs.requests[0].text.indexOf(QString::fromStdString(c.path)), -1)
        << dialogs.requests[0].text.toStdString();
  }
  EXPECT_TRUE(handed.isEmpty());
  EXPECT_EQ(main.resultsWindow, nullptr);
}

}  // namespace
