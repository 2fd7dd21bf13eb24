/*
 * Checks what a new MainWindow holds before any command runs: default settings, idle child records
 * and timers, captions, and the two root sets of the project tree with their images. Further tests
 * check how the temp folder and the per-user working folder are chosen, that finish clears the
 * run's marks, and the output pane's focus behaviour. Each window test builds its own window. The
 * environment test sets TMP, TEMP and TMPDIR itself for every case.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "core/project/locations.h"
#include "core/text/codepage.h"
#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "tabulationrun.h"

namespace {

TEST(Startup, SetsEveryDefaultAndTheWindow) {
  MainWindow form;

  EXPECT_EQ(form.windowTitle(), "Quistrel v" QUISTREL_VERSION " ");
  EXPECT_EQ(form.settings.startDir, QDir::currentPath().toStdString());
  EXPECT_EQ(form.settings.outputLines, 100);
  EXPECT_EQ(form.settings.textCount, 0);
  EXPECT_TRUE(form.settings.projectFile.empty());
  // Process 0 in both child records: creating the window starts neither the engine nor the
  // morphology module.
  EXPECT_EQ(form.run->engine.Process, 0);
  EXPECT_EQ(form.morphology->module.Process, 0);
  // Options must equal a default-built value; the delimiter string is then checked on its own.
  EXPECT_EQ(form.settings.options, quistrel::Options{});
  EXPECT_EQ(form.settings.options.Delimeters, ".,!?:;+=/'\"(){}[]<>\\");
  EXPECT_FALSE(form.settings.browserVersion.empty());
  EXPECT_NE(form.settings.browserVersion, "0");
  EXPECT_EQ(quistrel::WinLetters[64], 168) << "code-page tables are filled";

  EXPECT_TRUE(form.tbViewResults->marked());
  EXPECT_FALSE(form.tbStart->marked());
  // Both polling timers exist but are stopped, each with a one-second period.
  for (const QTimer* timer : {form.run->timer, form.morphology->timer}) {
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
  }
  EXPECT_TRUE(form.outputPane->isReadOnly());
  EXPECT_EQ(form.outputPane->lineWrapMode(), QPlainTextEdit::NoWrap);

  ASSERT_EQ(form.tree->topLevelItemCount(), 2);
  EXPECT_EQ(form.tree->topLevelItem(0)->text(0), "Input Texts Set");
  EXPECT_EQ(form.tree->topLevelItem(1)->text(0), "Exclusions Set");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(nodeImage(form.tree->topLevelItem(i)), 12);
    EXPECT_EQ(nodeSelectedImage(form.tree->topLevelItem(i)), 13);
  }
  EXPECT_EQ(form.run->animationFrames.size(), 4);
  // Each of the first 18 tree images must render at 24x24.
  for (int i = 0; i < 18; ++i) EXPECT_FALSE(treeImage(i).pixmap(24, 24).isNull()) << i;
}

TEST(Startup, TempDirFollowsTheEnvironment) {
  struct Case {
    const char* tmp;
    const char* temp;
    const char* tmpdir;
    std::string expected;
  };
  // The variables are tried in the order TMP, TEMP, TMPDIR, and an empty value counts as unset. So
  // the second case skips the empty TMP and gives "/b", and when all three are empty the result is
  // /tmp.
  const Case cases[] = {
      {"/a", "/b", "/c", "/a"},
      {"", "/b", "/c", "/b"},
      {nullptr, nullptr, "/c", "/c"},
      {"", "", "", "/tmp"},
  };
  for (const auto& c : cases) {
    // A null value unsets the variable, so both "unset" and "set but empty" are covered.
    const auto set = [](const char* name, const char* value) {
      value ? setenv(name, value, 1) : unsetenv(name);
    };
    set("TMP", c.tmp);
    set("TEMP", c.temp);
    set("TMPDIR", c.tmpdir);
    EXPECT_EQ(quistrel::temporaryFolder(), c.expected);
  }
}

// The working files lie in the user's own folder of the TempDir.
TEST(Startup, WorkingFolderIsTheUsersOwnInTheTempDir) {
  // The folder name carries the effective user id, so each user has a separate folder.
  const std::string own = "quistrel-" + std::to_string(::geteuid());
  const struct {
    const char* tempDir;
    std::string expected;
  } cases[] = {{"/var/tmp", "/var/tmp/" + own}, {"/t/", "/t/" + own}, {"", "/tmp/" + own}};
  for (const auto& c : cases) EXPECT_EQ(quistrel::workingFolder(c.tempDir), c.expected);
}

TEST(Startup, ResetClearsBothMarks) {
  MainWindow form;
  form.tbStart->setMarked(true);
  form.run->timer->start();
  // finish clears both toolbar marks, stops the timer and leaves Start enabled.
  form.run->finish();
  EXPECT_FALSE(form.tbStart->marked());
  EXPECT_FALSE(form.tbViewResults->marked());
  EXPECT_FALSE(form.run->timer->isActive());
  EXPECT_TRUE(form.tbStart->isEnabled());
}

// The output pane is passed over by Tab, yet a click gives it the focus and
// its text can then be selected and copied.
TEST(Startup, OutputPaneTakesTheFocusOnlyByAClick) {
  MainWindow form;
  form.show();
  form.activateWindow();
  // Keyboard focus can only be tested once the window is really active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.outputPane->setPlainText("Start word processing.");
  form.tree->setFocus();
  // Ten Tab presses from the tree; none of them may land on the pane.
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), form.outputPane) << "Tab reached the pane";
  }
  // A click inside the viewport must give the pane the focus that Tab never gives it.
  QTest::mouseClick(form.outputPane->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(QApplication::focusWidget(), form.outputPane);
  QTest::keyClick(form.outputPane, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form.outputPane->textCursor().selectedText(), "Start word processing.");
  QTest::keyClick(form.outputPane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Start word processing.");
}

}  // namespace
