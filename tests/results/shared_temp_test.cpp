// The program's flows with the built tools and a TempDir that every user may
// write to (sticky, as /tmp), where another user has planted a link under the
// name of every working file: Add Directory, Start, a click in the index that
// opens the marked copy, Back To Index. Nothing is written through the links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <filesystem>
#include <functional>

#include "desktop.h"
#include "mainwindow.h"
#include "platform/browser_webengine.h"
#include "resultswindow.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& condition, int limitMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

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
  writeBytes(texts + "/a.txt", "слово за слово, одно слово\n");
  writeBytes(texts + "/b.txt", "второе слово\n");
  const std::string victim = root + "/victim";
  writeBytes(victim, "the victim's file\n");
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
    AppSettings.StartDir = start;
    AppSettings.TempDir = shared;
    AppSettings.ComSpec = QUISTREL_BIN_DIR "/qscmd";
    AppSettings._Options.SubDirSearch = true;
    AppSettings._Options.FileFilter = "*.txt";
    AppSettings._Options.OutputFile = root + "/index.htm";
    AppSettings._Options.UseInternalBrowser = true;
    AppSettings._Options.CodePage = "UTF8";
    QDir::setCurrent(QString::fromStdString(start));

    // Add Directory, through the lister.
    main.TreeView1->setCurrentItem(main.TreeView1->topLevelItem(0));
    dialogs.choose(QString::fromStdString(texts));
    main.AddFolders();
    ASSERT_EQ(main.TreeView1->topLevelItem(0)->childCount(), 2);

    // Start, to the end of the run.
    ASSERT_TRUE(main.startRun());
    QElapsedTimer clock;
    clock.start();
    while (main.tbStart->marked() && clock.elapsed() < 60000) {
      main.WaitTabulator();
      QThread::msleep(10);
    }
    ASSERT_FALSE(main.tbStart->marked());
    ASSERT_TRUE(fs::exists(root + "/index.htm")) << main.tOutput->toPlainText().toStdString();

    // A click in the index opens the marked copy; Back To Index returns.
    main.tbViewResults->setMarked(false);
    main.tbViewResultsClick();
    ResultsWindow* results = main.resultsWindow;
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(eventually([] { return BrowseState == BrowsingState::IndexShown; }));
    dynamic_cast<quistrel::WebEngineBrowser&>(*results->WebBrowser1)
        .page()
        ->runJavaScript(
            "Array.prototype.find.call(document.querySelectorAll('tr'), function (row) {"
            "  return row.cells.length > 1 && row.cells[1].innerText === 'слово'; "
            "}).querySelector('a').click()",
            QWebEngineScript::ApplicationWorld);
    ASSERT_TRUE(eventually([] { return MarkedShown; }));
    EXPECT_EQ(MarkedAddress, "file://" + workingFile(shared, "a.htm"));
    EXPECT_EQ(AnchorCount, 3);
    results->goHome();
    ASSERT_TRUE(eventually([] { return BrowseState == BrowsingState::IndexShown; }));
    EXPECT_EQ(CurrentAddress, "file://" + root + "/index.htm");
  }
  QDir::setCurrent(previousDir);

  EXPECT_EQ(readBytes(victim), "the victim's file\n");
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

}  // namespace
