// The tabulation run from the main window, driven tick by tick against a fake
// engine: a shell script named qs in the start folder that prints scripted
// chunks, waiting between them for the test to release it ("go N" waits for
// the file goN), so every chunk boundary falls where the test wants it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "runprogresspanel.h"
#include "tabulationrun.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

QString utf8(const char* text) { return QString::fromUtf8(text); }

class TabulationRunTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The engine is searched beside the running program first: a real qs
    // there would shadow the fake.
    ASSERT_FALSE(fs::exists(QCoreApplication::applicationDirPath().toStdString() + "/qs"));
    MainWindowTest::SetUp();
    form->move(100, 50);
    form->settings.startDir = dir() + "/start";
    form->settings.tempDir = dir() + "/temp";
    fs::create_directories(form->settings.startDir);
    fs::create_directories(form->settings.tempDir);
  }

  void TearDown() override {
    if (form && form->run->panel) stopRun();  // never leave an engine running
    MainWindowTest::TearDown();
  }

  // Input texts as file items of the input set (exclusions as well when asked).
  void addTexts(int count, int root = 0) {
    fs::create_directories(dir() + "/texts");
    for (int i = 0; i < count; ++i) {
      const std::string path =
          dir() + "/texts/" + std::to_string(root) + "_" + std::to_string(i) + ".txt";
      writeFile(path, "слово word\n");
      auto* item = new QTreeWidgetItem(form->tree->topLevelItem(root),
                                       QStringList(QString::fromStdString(path)));
      setFileImage(item);
    }
  }

  // The fake engine: `body` runs in sh with its arguments recorded.
  void writeEngine(const std::string& body) {
    const std::string path = form->settings.startDir + "/qs";
    writeFile(path,
              "#!/bin/sh\n"
              "go() { while [ ! -e \"go$1\" ]; do sleep 0.01; done; }\n"
              "printf '%s\\n' \"$@\" > args.txt\n"
              "pwd > pwd.txt\n" +
                  body + "\n");
    chmod(path.c_str(), 0755);
  }
  void release(int step) { writeFile(form->settings.startDir + "/go" + std::to_string(step), ""); }

  // Ticks as the run's timer would, without its interval, until `done` holds.
  bool tickUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
      form->run->tick();
      if (done()) return true;
      if (clock.elapsed() > 20000) return false;
      QThread::msleep(10);
    }
  }
  bool runToEnd() {
    return tickUntil([this] { return !form->tbStart->marked(); });
  }
  bool paneHas(const QString& line) { return paneLines().contains(line); }

  // What pressing Stop in the modal panel does.
  void stopRun() {
    form->run->panel->btnStop->click();
    form->run->panelClosed(form->run->panel->result());
  }

  QStringList paneLines() const {
    const QString text = form->outputPane->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
  }
  int barValue() const { return form->run->panel->ProgressBar->value(); }
  QString percent() const { return form->run->panel->percentLabel->text(); }
};

// Every run ends with these marks, whichever way it ended.
void expectIdle(MainWindow& form) {
  EXPECT_FALSE(form.tbStart->marked());
  EXPECT_TRUE(form.tbStart->isEnabled());
  EXPECT_EQ(form.run->panel, nullptr);
  EXPECT_FALSE(form.run->timer->isActive());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(form.run->engine.Process, 0);
  EXPECT_EQ(form.run->engine.OutRead, quistrel::kNullHandle);
}

TEST_F(TabulationRunTest, PanelAsTheRunBegins) {
  addTexts(2);
  writeEngine("go 1");
  ASSERT_TRUE(form->run->start());
  RunProgressPanel* panel = form->run->panel;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parent(), form.get());
  EXPECT_EQ(panel->windowTitle(), "Progress Indicator");
  EXPECT_EQ(panel->size(), QSize(360, 120));
  EXPECT_EQ(panel->pos(), form->pos() + QPoint(130, 180));
  EXPECT_FALSE(panel->windowIcon().isNull());
  EXPECT_FALSE(panel->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(panel->windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_EQ(panel->ProgressBar->geometry(), QRect(30, 20, 300, 20));
  EXPECT_EQ(panel->ProgressBar->minimum(), 0);
  EXPECT_EQ(panel->ProgressBar->maximum(), 3);
  EXPECT_EQ(barValue(), 1);
  EXPECT_EQ(panel->btnStop->text(), "Stop");
  EXPECT_EQ(panel->btnStop->geometry(), QRect(140, 56, 80, 30));
  EXPECT_EQ(panel->percentLabel->pos(), QPoint(304, 64));
  EXPECT_EQ(percent(), "  0%");
  EXPECT_EQ(form->run->animationFrame, 0);
  EXPECT_EQ(panel->shownFrame().toImage(), form->run->animationFrames[0].pixmap(32, 32).toImage());

  EXPECT_TRUE(form->tbStart->marked());
  EXPECT_TRUE(form->run->timer->isActive());
  EXPECT_EQ(form->run->timer->interval(), 1000);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(paneLines(), QStringList{"Start word processing."});
  EXPECT_TRUE(dialogs.requests.empty());

  // Escape must not end the modal showing as if the run were over.
  panel->show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(panel, &escape);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->result(), 0);

  release(1);
  ASSERT_TRUE(runToEnd());
  expectIdle(*form);
  EXPECT_FALSE(form->tbViewResults->marked());
}

TEST_F(TabulationRunTest, TwoTextsStepTheBarOncePerText) {
  addTexts(2);
  writeEngine(
      "printf 'Reading project\\r\\n'; go 1\n"
      "printf '+ first\\r\\n'; go 2\n"
      "printf '+ second\\r\\nIndex written\\r\\n'; exit 3");
  ASSERT_TRUE(form->run->start());
  const std::string project = workingFile(form->settings.tempDir, "qs$proj.qs");
  EXPECT_TRUE(fs::exists(project));
  EXPECT_EQ(form->windowTitle().toStdString(), std::string(kTitlePrefix) + project);

  ASSERT_TRUE(tickUntil([&] { return paneHas("Reading project"); }));
  EXPECT_EQ(barValue(), 1);
  EXPECT_EQ(percent(), "0%");
  release(1);
  ASSERT_TRUE(tickUntil([&] { return paneHas("+ first"); }));
  EXPECT_EQ(barValue(), 2);
  EXPECT_EQ(percent(), "50%");
  release(2);
  ASSERT_TRUE(runToEnd());

  // Started as "qs.exe @@" + the temporary project, in the start folder.
  EXPECT_EQ(readFile(form->settings.startDir + "/args.txt"), "@@" + project + "\n");
  EXPECT_EQ(readFile(form->settings.startDir + "/pwd.txt"), form->settings.startDir + "\n");
  EXPECT_EQ(paneLines(), (QStringList{"Start word processing.", "Reading project", "+ first",
                                      "+ second", "Index written"}));
  EXPECT_EQ(form->run->textsDone, 2);
  expectIdle(*form);
  EXPECT_FALSE(form->tbViewResults->marked()) << "the exit code is not looked at";
}

TEST_F(TabulationRunTest, ExclusionsCountUnlessIntersected) {
  struct Case {
    int xOperation;
    int maximum;
  };
  for (const Case c : {Case{0, 6}, Case{3, 3}}) {
    SCOPED_TRACE(c.xOperation);
    form->tree->topLevelItem(0)->takeChildren();
    form->tree->topLevelItem(1)->takeChildren();
    form->tbViewResults->setMarked(true);
    addTexts(2, 0);
    addTexts(3, 1);
    form->settings.options.XOperation = c.xOperation;
    writeEngine("go 9");
    ASSERT_TRUE(form->run->start());
    EXPECT_EQ(form->run->panel->ProgressBar->maximum(), c.maximum);
    stopRun();
  }
}

TEST_F(TabulationRunTest, LineSplitAcrossReadsStepsOnce) {
  addTexts(2);
  writeEngine(
      "printf '+ fir'; go 1\n"
      "printf 'st\\r\\n+ sec'; go 2\n"
      "printf 'ond\\r'; go 3\n"
      "printf '\\nlast'");
  ASSERT_TRUE(form->run->start());
  ASSERT_TRUE(tickUntil([&] { return form->run->panel->engineOutput.partial == "+ fir"; }));
  EXPECT_EQ(barValue(), 1);
  EXPECT_EQ(paneLines(), QStringList{"Start word processing."}) << "no half line is shown";
  release(1);
  ASSERT_TRUE(tickUntil([&] { return paneHas("+ first"); }));
  EXPECT_EQ(barValue(), 2);
  EXPECT_EQ(percent(), "50%");
  release(2);
  ASSERT_TRUE(tickUntil([&] { return form->run->panel->engineOutput.partial == "+ second\r"; }));
  EXPECT_EQ(barValue(), 2) << "the line before the chunk is not counted again";
  release(3);
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(paneLines(), (QStringList{"Start word processing.", "+ first", "+ second", "last"}));
  EXPECT_EQ(form->run->textsDone, 2);
}

TEST_F(TabulationRunTest, BarAndPercentNeverPassTheEnd) {
  // An engine that reports more texts than the project holds.
  addTexts(1);
  writeEngine("printf '+ a\\r\\n'; go 1; printf '+ b\\r\\n- c\\r\\n'; go 2");
  ASSERT_TRUE(form->run->start());
  ASSERT_TRUE(tickUntil([&] { return paneHas("+ a"); }));
  EXPECT_EQ(barValue(), 2);
  EXPECT_EQ(percent(), "100%");
  release(1);
  ASSERT_TRUE(tickUntil([&] { return paneHas("- c"); }));
  EXPECT_EQ(barValue(), 2) << "the bar stays at its maximum, never starts over";
  EXPECT_EQ(percent(), "100%");
  release(2);
  ASSERT_TRUE(runToEnd());
}

// Whatever the engine prints, the pane shows what arrived and the run ends
// with results.
TEST_F(TabulationRunTest, OutputShownAsItArrived) {
  struct Case {
    const char* name;
    const char* script;
    QStringList lines;
    int progress;
  };
  const QString bad(QChar::ReplacementCharacter);
  const std::vector<Case> cases = {
      {"empty lines in a row", "printf 'one\\r\\n\\r\\n\\r\\ntwo\\r\\n\\n'", {"one", "two"}, 0},
      {"binary garbage",
       "printf '\\377\\376\\000x\\001\\r\\n+ \\320\\r\\n'",
       {bad + bad + bad + "x" + bad, "+ " + bad},
       1},
      {"standard error mixed in",
       "printf '+ out\\r\\n'; printf 'err\\r\\n' >&2",
       {"+ out", "err"},
       1},
      {"dies half-way", "printf '+ a\\r\\nhalf a li'; kill -9 $$", {"+ a", "half a li"}, 1},
      {"no output at all", "exit 1", {}, 0},
      // The child keeps the output pipe open; the run ends with the engine.
      {"leaves a child of its own", "sleep 3 & printf '+ a\\r\\n'", {"+ a"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->tbViewResults->setMarked(true);
    form->tree->topLevelItem(0)->takeChildren();
    addTexts(2);
    writeEngine(c.script);
    ASSERT_TRUE(form->run->start());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(paneLines(), QStringList{"Start word processing."} + c.lines);
    EXPECT_EQ(form->run->textsDone, c.progress);
    expectIdle(*form);
    EXPECT_FALSE(form->tbViewResults->marked());
  }
}

TEST_F(TabulationRunTest, PaneTrimmedToOutBufSizeAtEachTick) {
  struct Case {
    int outBufSize;
    QStringList afterSecondChunk;
  };
  // Zero and negative sizes empty the pane at each tick; only that tick's
  // lines stay.
  for (const Case& c : {Case{0, {"a2"}}, Case{-5, {"a2"}}, Case{2, {"b1", "c1", "a2"}}}) {
    SCOPED_TRACE(c.outBufSize);
    form->tbViewResults->setMarked(true);
    form->tree->topLevelItem(0)->takeChildren();
    fs::remove(form->settings.startDir + "/go1");
    addTexts(1);
    form->settings.outputLines = c.outBufSize;
    writeEngine("printf 'a1\\r\\nb1\\r\\nc1\\r\\n'; go 1; printf 'a2\\r\\n'; go 2");
    ASSERT_TRUE(form->run->start());
    ASSERT_TRUE(tickUntil([&] { return paneHas("c1"); }));
    release(1);
    ASSERT_TRUE(tickUntil([&] { return paneHas("a2"); }));
    EXPECT_EQ(paneLines(), c.afterSecondChunk);
    form->run->tick();
    EXPECT_LE(paneLines().size(), std::max(c.outBufSize, 0));
    stopRun();
    fs::remove(form->settings.startDir + "/go2");
  }
}

TEST_F(TabulationRunTest, StopInterruptsAndLeavesNoResults) {
  struct Case {
    const char* language;
    QString started;
    QString interrupted;
  };
  const std::vector<Case> cases = {
      {"EN", "Start word processing.", "Process was interrupted."},
      {"RU", utf8("Начат процесс обработки."), utf8("Процесс обработки был прерван.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    form->settings.options.Language = c.language;
    form->tree->topLevelItem(0)->takeChildren();
    addTexts(3);
    // The engine also leaves a child of its own that holds the output pipe.
    writeEngine("sleep 30 & echo $! > child.pid\nprintf '+ a\\r\\nworking on b'; go 1");
    ASSERT_TRUE(form->run->start());
    ASSERT_TRUE(tickUntil([&] { return paneHas("+ a"); }));
    const pid_t engine = form->run->engine.Process;
    ASSERT_TRUE(tickUntil([&] { return !form->run->panel->engineOutput.partial.empty(); }));
    stopRun();
    EXPECT_NE(kill(engine, 0), 0) << "the engine is gone";
    kill(std::stoi(readFile(form->settings.startDir + "/child.pid")), SIGKILL);

    EXPECT_EQ(paneLines(), (QStringList{c.started, "+ a", "working on b", c.interrupted}));
    expectIdle(*form);
    EXPECT_TRUE(form->tbViewResults->marked());
    form->run->tick();  // a tick still queued finds no run
    EXPECT_EQ(paneLines().back(), c.interrupted);

    // No results to lose: the next Start asks nothing.
    ASSERT_TRUE(form->run->start());
    EXPECT_TRUE(dialogs.requests.empty());
    stopRun();
  }
}

int openDescriptorCount() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Whichever moment Stop comes at, and whether the engine ends when asked or
// has to be killed, the temporary folder keeps only the project copy and the
// earlier index: a page the engine was writing goes with it.
TEST_F(TabulationRunTest, StopLeavesNothingOfTheEngineBehind) {
  // The engine writes its page as qs does, to ".qs$index.htm.PID-XXXXXXXX.tmp"
  // beside the index, and says "writing" once the page is there.
  const std::string page =
      "page=\"" + form->settings.tempDir + "/.qs\\$index.htm.$$-a1b2c3d4.tmp\"\n";
  enum class Moment { Running, Ended, EndedSeenAtATick };
  struct Case {
    const char* name;
    std::string engine;
    Moment moment;
  };
  const std::vector<Case> cases = {
      {"before any output", "while :; do sleep 0.02; done", Moment::Running},
      {"during the write, ending when asked",
       page + "trap 'rm -f \"$page\"; exit 143' TERM; printf '<html>' > \"$page\"\n"
              "echo writing; while :; do sleep 0.02; done",
       Moment::Running},
      {"during the write, deaf to the request",
       page +
           "trap '' TERM; printf '<html>' > \"$page\"; echo writing; while :; do sleep 0.02; done",
       Moment::Running},
      {"after the engine was killed", page + "printf '<html>' > \"$page\"; kill -9 $$",
       Moment::Ended},
      {"engine killed, seen at a tick", page + "printf '<html>' > \"$page\"; kill -9 $$",
       Moment::EndedSeenAtATick},
  };
  addTexts(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(form->settings.tempDir + "/qs$index.htm", "earlier index");
    writeEngine(c.engine);
    const int descriptorsBefore = openDescriptorCount();
    ASSERT_TRUE(form->run->start());
    const pid_t engine = form->run->engine.Process;
    switch (c.moment) {
      case Moment::Running:
        if (c.engine.find("writing") != std::string::npos) {
          ASSERT_TRUE(tickUntil([&] { return paneHas("writing"); }));
        }
        stopRun();
        EXPECT_EQ(paneLines().back(), "Process was interrupted.");
        break;
      case Moment::Ended:
        // The engine has gone, but no tick has seen it yet when Stop comes.
        while (!quistrel::childHasEnded(form->run->engine)) QThread::msleep(5);
        stopRun();
        EXPECT_EQ(paneLines().back(), "Process was interrupted.");
        break;
      case Moment::EndedSeenAtATick:
        ASSERT_TRUE(runToEnd());
        break;
    }
    expectIdle(*form);
    EXPECT_EQ(
        namesIn(form->settings.tempDir),
        (std::vector<std::string>{"qs$index.htm", "quistrel-" + std::to_string(::geteuid())}));
    EXPECT_EQ(readFile(form->settings.tempDir + "/qs$index.htm"), "earlier index");
    EXPECT_EQ(waitpid(engine, nullptr, WNOHANG), -1) << "the engine is reaped, no zombie";
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    form->tbViewResults->setMarked(true);  // no results question before the next case
  }
}

TEST_F(TabulationRunTest, RunThatEndsAsksBeforeTheNextStart) {
  struct Case {
    const char* language;
    QString question;
  };
  const std::vector<Case> cases = {
      {"EN", "The results' index will be cleared. Do you want to start again?"},
      {"RU", utf8("Индекс результатов будет очищен. Вы хотите начать заново?")},
  };
  addTexts(1);
  writeEngine("printf '+ a\\r\\n'");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    form->settings.options.Language = c.language;
    form->tbViewResults->setMarked(true);
    dialogs.requests.clear();
    ASSERT_TRUE(form->run->start());
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(form->tbViewResults->marked());
    const QStringList log = paneLines();

    dialogs.answer(quistrel::Answer::Cancel);
    EXPECT_FALSE(form->run->start());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Confirm");
    EXPECT_EQ(dialogs.requests[0].text, c.question);
    EXPECT_EQ(dialogs.requests[0].buttons, quistrel::MessageButtons::OkCancel);
    EXPECT_EQ(paneLines(), log) << "cancelled: nothing started";
    expectIdle(*form);

    dialogs.answer(quistrel::Answer::Ok);
    ASSERT_TRUE(form->run->start());
    ASSERT_TRUE(runToEnd());
  }
}

TEST_F(TabulationRunTest, EmptyInputSetEndsAfterTheSave) {
  writeEngine("");
  // A file item whose file has gone counts for nothing either.
  new QTreeWidgetItem(form->tree->topLevelItem(0),
                      QStringList(QString::fromStdString(dir() + "/gone.txt")));
  form->outputPane->setPlainText("earlier log");
  EXPECT_FALSE(form->run->start());
  EXPECT_TRUE(fs::exists(workingFile(form->settings.tempDir, "qs$proj.qs")));
  EXPECT_FALSE(fs::exists(form->settings.startDir + "/args.txt")) << "no engine was started";
  EXPECT_EQ(paneLines(), QStringList{"earlier log"});
  EXPECT_TRUE(dialogs.requests.empty());
  expectIdle(*form);
  EXPECT_TRUE(form->tbViewResults->marked());
}

TEST_F(TabulationRunTest, FailedSaveStartsNothing) {
  addTexts(1);
  writeEngine("");
  form->settings.tempDir = dir() + "/no such folder";
  EXPECT_FALSE(form->run->start());
  ASSERT_EQ(dialogs.requests.size(), 1u) << "the save's own error box";
  EXPECT_FALSE(fs::exists(form->settings.startDir + "/args.txt"));
  expectIdle(*form);
}

// The working folder inside TempDir is taken only when it is the user's own.
TEST_F(TabulationRunTest, AWorkingFolderPlantedByAnotherStartsNothing) {
  addTexts(1);
  writeEngine("");
  fs::create_directory(dir() + "/elsewhere");
  std::string folder = workingFile(form->settings.tempDir, "");
  folder.pop_back();
  fs::create_directory_symlink(dir() + "/elsewhere", folder);
  EXPECT_FALSE(form->run->start());
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_TRUE(dialogs.requests[0].text.contains(QString::fromStdString(folder)))
      << dialogs.requests[0].text.toStdString();
  EXPECT_TRUE(fs::is_empty(dir() + "/elsewhere"));
  EXPECT_FALSE(fs::exists(form->settings.startDir + "/args.txt"));
  expectIdle(*form);
}

TEST_F(TabulationRunTest, EngineThatCannotBeStarted) {
  addTexts(1);  // and no qs anywhere the search looks
  form->outputPane->setPlainText("earlier log");
  EXPECT_FALSE(form->run->start());
  EXPECT_EQ(paneLines(), QStringList{"earlier log"});
  EXPECT_TRUE(dialogs.requests.empty());
  expectIdle(*form);
  EXPECT_TRUE(form->tbViewResults->marked());
}

TEST_F(TabulationRunTest, TemporaryFolderWithBlanksPassedUnquoted) {
  form->settings.tempDir = dir() + "/temp folder";
  fs::create_directories(form->settings.tempDir);
  addTexts(1);
  writeEngine("printf '+ a\\r\\n'");
  ASSERT_TRUE(form->run->start());
  ASSERT_TRUE(runToEnd());
  // The blank splits the path into two arguments, as the command line is written.
  EXPECT_EQ(
      readFile(form->settings.startDir + "/args.txt"),
      "@@" + dir() + "/temp\nfolder/quistrel-" + std::to_string(::geteuid()) + "/qs$proj.qs\n");
  EXPECT_TRUE(fs::exists(workingFile(form->settings.tempDir, "qs$proj.qs")));
}

TEST_F(TabulationRunTest, SilentEngineKeepsTheAnimationGoing) {
  addTexts(1);
  writeEngine("go 1; printf '+ a\\r\\n'; go 2");
  ASSERT_TRUE(form->run->start());
  for (int expected : {1, 2, 3, 0, 1, 2}) {
    form->run->tick();
    EXPECT_EQ(form->run->animationFrame, expected);
    EXPECT_EQ(form->run->panel->shownFrame().toImage(),
              form->run->animationFrames[expected].pixmap(32, 32).toImage());
  }
  EXPECT_EQ(paneLines(), QStringList{"Start word processing."});
  EXPECT_EQ(percent(), "  0%");
  EXPECT_TRUE(form->tbStart->marked());
  release(1);
  ASSERT_TRUE(tickUntil([&] { return paneHas("+ a"); }));
  EXPECT_EQ(percent(), "100%");
  release(2);
  ASSERT_TRUE(runToEnd());
}

TEST_F(TabulationRunTest, EndlessLineIsCutNotHeld) {
  addTexts(1);
  writeEngine("head -c 3000000 /dev/zero | tr '\\000' x; go 1; printf '\\r\\n+ a\\r\\n'; go 2");
  ASSERT_TRUE(form->run->start());
  ASSERT_TRUE(tickUntil([&] { return form->run->panel->engineOutput.overlong; }));
  EXPECT_EQ(form->run->panel->engineOutput.partial.size(), kMaxEngineLineBytes);
  release(1);
  ASSERT_TRUE(tickUntil([&] { return paneHas("+ a"); }));
  const QStringList lines = paneLines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[1], QString(kMaxEngineLineBytes, 'x') + QChar(0x2026));
  EXPECT_EQ(form->run->textsDone, 1);
  release(2);
  ASSERT_TRUE(runToEnd());
}

// The modal showing with the run's timer ticking inside it, at a quicker pace
// than the second it keeps in use (the pace is not what these tests are about).
constexpr int kQuickTickMs = 20;

// Start as the toolbar runs it: the panel shown modally, the run's timer ticking
// inside. A guard presses Stop should the showing not end by itself.
TEST_F(TabulationRunTest, ModalShowingEndsWithTheRun) {
  addTexts(1);
  writeEngine("printf '+ a\\r\\nIndex written\\r\\n'");
  form->run->timer->setInterval(kQuickTickMs);
  bool guardPressed = false;
  QTimer::singleShot(20000, form.get(), [&] {
    if (form->run->panel) {
      guardPressed = true;
      form->run->panel->requestStop();
    }
  });
  form->startTabulation();
  EXPECT_FALSE(guardPressed);
  EXPECT_EQ(paneLines(), (QStringList{"Start word processing.", "+ a", "Index written"}));
  expectIdle(*form);
  EXPECT_FALSE(form->tbViewResults->marked());
}

TEST_F(TabulationRunTest, StopPressedDuringTheModalShowing) {
  addTexts(2);
  writeEngine("printf '+ a\\r\\n'; go 1");
  form->run->timer->setInterval(kQuickTickMs);
  // Pressed once the first tick has shown the engine's line (or after a
  // generous while, so a fault fails the test rather than hanging it).
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (form->run->panel && (paneHas("+ a") || clock.elapsed() > 20000)) {
      form->run->panel->btnStop->click();
    }
  });
  poll.start(50);
  form->startTabulation();
  poll.stop();
  EXPECT_EQ(paneLines(),
            (QStringList{"Start word processing.", "+ a", "Process was interrupted."}));
  expectIdle(*form);
  EXPECT_TRUE(form->tbViewResults->marked());
}

// The real engine over a few texts of the corpus.
TEST_F(TabulationRunTest, RealEngineWritesTheIndex) {
  const std::string engine = std::string(QUISTREL_BIN_DIR) + "/qs";
  if (!fs::exists(engine)) GTEST_SKIP() << "qs is not built";
  fs::create_symlink(engine, form->settings.startDir + "/qs");
  const fs::path corpus = fs::path(QUISTREL_CORPUS_DIR) / "ru" / "Лермонтов";
  fs::create_directories(dir() + "/texts");
  for (const char* name : {"Ашик-Кериб.txt", "Штосс.txt"}) {
    const std::string copy = dir() + "/texts/" + name;
    fs::copy_file(corpus / name, copy);
    auto* item =
        new QTreeWidgetItem(form->tree->topLevelItem(0), QStringList(QString::fromStdString(copy)));
    setFileImage(item);
  }
  form->settings.options.OutputFile = dir() + "/index.htm";

  ASSERT_TRUE(form->run->start());
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(form->run->textsDone, 2) << paneLines().join('\n').toStdString();
  expectIdle(*form);
  EXPECT_FALSE(form->tbViewResults->marked());
  const std::string index = readFile(dir() + "/index.htm");
  EXPECT_NE(index.find("<title>Word Index"), std::string::npos);
}

}  // namespace
