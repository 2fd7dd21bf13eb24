#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTest>
#include <QMenuBar>
#include <QToolBar>
#include <cstdlib>

#include "core/text/codepage.h"
#include "mainwindow.h"
#include "desktop.h"

namespace {

TEST(Startup, SetsEveryDefaultAndTheWindow) {
  AppSettings = ProgramSettings{};
  AppSettings._Options.Language = "RU";
  AppSettings.OutBufSize = 7;
  MainWindow form;

  EXPECT_EQ(form.windowTitle(), "Quistrel v2.2.3 ");
  EXPECT_EQ(AppSettings.TitlePrefix, "Quistrel v2.2.3 ");
  EXPECT_EQ(AppSettings.StartDir, QDir::currentPath().toStdString());
  EXPECT_EQ(AppSettings.OutBufSize, 100);
  EXPECT_EQ(AppSettings.InputFileCount, 0);
  EXPECT_TRUE(AppSettings.ProjectFile.empty());
  EXPECT_EQ(AppSettings.EngineProcess.Process, 0);
  EXPECT_EQ(AppSettings.MorphoProcess.Process, 0);
  EXPECT_EQ(AppSettings._Options, quistrel::Options{});
  EXPECT_EQ(AppSettings._Options.Delimeters, ".,!?:;+=/'\"(){}[]<>\\");
  EXPECT_FALSE(AppSettings.BrowserVersion.empty());
  EXPECT_NE(AppSettings.BrowserVersion, "0");
  EXPECT_EQ(quistrel::WinLetters[64], 168) << "code-page tables are filled";

  EXPECT_TRUE(form.tbViewResults->marked());
  EXPECT_FALSE(form.tbStart->marked());
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_EQ(form.Timer1->interval(), 1000);
  EXPECT_TRUE(form.tOutput->isReadOnly());
  EXPECT_EQ(form.tOutput->lineWrapMode(), QPlainTextEdit::NoWrap);

  ASSERT_EQ(form.TreeView1->topLevelItemCount(), 2);
  EXPECT_EQ(form.TreeView1->topLevelItem(0)->text(0), "Input Texts Set");
  EXPECT_EQ(form.TreeView1->topLevelItem(1)->text(0), "Exclusions Set");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(nodeImage(form.TreeView1->topLevelItem(i)), 12);
    EXPECT_EQ(nodeSelectedImage(form.TreeView1->topLevelItem(i)), 13);
  }
  EXPECT_EQ(form.ImageList1.size(), 18);
  EXPECT_EQ(form.ImageList2.size(), 4);
  for (const QIcon& icon : form.ImageList1) EXPECT_FALSE(icon.pixmap(24, 24).isNull());
}

TEST(Startup, MenuAndToolbarInTheirOrder) {
  MainWindow form;
  QStringList menus;
  for (QAction* action : form.menuBar()->actions()) {
    QStringList items;
    for (QAction* item : action->menu()->actions()) {
      items << (item->isSeparator() ? item->objectName() + (item->isEnabled() ? "|" : "|off")
                                    : item->objectName() + ":" + item->text());
    }
    menus << action->text() + "[" + items.join(',') + "]";
  }
  EXPECT_EQ(menus.join(' '),
            "File[menuFileOpen:Open,menuFileNew:New,menuFileSave:Save,menuFileSaveAs:Save As,"
            "menuFilesDelim|off,menuFileExit:Exit] "
            "Edit[menuEditCreate:Create New Folder,menuEditClear:Clear,menuEditRename:Rename,"
            "menuEditCollapse:Collapse,N3|,menuEditOpen:Open Item] "
            "Project[menuProjectAddFiles:Add File(s) to Project,menuProjectAddDir:Add Directory,"
            "menuProjectDelim|off,menuProjectRemove:Remove from Project,N1|,"
            "menuProjectOptions:Project's Options,menuProjectPrefs:Preferences] "
            "Help[menuHelpContents:Help Contents,menuHelpAbout:About]");

  QStringList buttons;
  for (QAction* action : form.ToolBar1->actions()) {
    QWidget* widget = form.ToolBar1->widgetForAction(action);
    buttons << (action->isSeparator() ? QString("|")
                                      : widget->objectName() + ":" + widget->toolTip());
  }
  EXPECT_EQ(
      buttons.join(' '),
      "| tbOpenProject:Open project file tbSaveProject:Save current project to file "
      "tbAddFolders:Add file directory to the project tbAddFiles:Add text file(s) to the project "
      "tbCreate:Create new folder in the project tree "
      "tbDelete:Delete current file or folder from the project tree "
      "tbClear:Clear current folder in the project tree | tbOptions:Set project options "
      "tbPrefs:Set preferences | tbStart:Start word processing | tbViewResults:View results | "
      "tbQuit:Exit from the program");
}

TEST(Startup, TempDirFollowsTheEnvironment) {
  struct Case {
    const char* tmp;
    const char* temp;
    const char* tmpdir;
    std::string expected;
  };
  const Case cases[] = {
      {"/a", "/b", "/c", "/a"},
      {"", "/b", "/c", "/b"},
      {nullptr, nullptr, "/c", "/c"},
      {"", "", "", "/tmp"},
  };
  for (const auto& c : cases) {
    const auto set = [](const char* name, const char* value) {
      value ? setenv(name, value, 1) : unsetenv(name);
    };
    set("TMP", c.tmp);
    set("TEMP", c.temp);
    set("TMPDIR", c.tmpdir);
    EXPECT_EQ(defaultTempDir(), c.expected);
  }
}

TEST(Startup, ResetClearsBothMarks) {
  MainWindow form;
  form.tbStart->setMarked(true);
  form.Timer1->start();
  form.resetForm1();
  EXPECT_FALSE(form.tbStart->marked());
  EXPECT_FALSE(form.tbViewResults->marked());
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_TRUE(form.tbStart->isEnabled());
}

// The output pane is passed over by Tab, yet a click gives it the focus and
// its text can then be selected and copied.
TEST(Startup, OutputPaneTakesTheFocusOnlyByAClick) {
  MainWindow form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.tOutput->setPlainText("Start word processing.");
  form.TreeView1->setFocus();
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), form.tOutput) << "Tab reached the pane";
  }
  QTest::mouseClick(form.tOutput->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(QApplication::focusWidget(), form.tOutput);
  QTest::keyClick(form.tOutput, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form.tOutput->textCursor().selectedText(), "Start word processing.");
  QTest::keyClick(form.tOutput, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Start word processing.");
}

}  // namespace
