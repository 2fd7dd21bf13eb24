// The File and Help commands and leaving the program, answered through the
// scripted dialog interface.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "mainwindow.h"
#include "desktop.h"

namespace {

using quistrel::Answer;
using Kind = quistrel::ScriptedDialogs::Request::Kind;

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    AppSettings = ProgramSettings{};
    form = std::make_unique<MainWindow>();
    AppSettings.TempDir = dir();
  }
  std::string dir() const { return folder.path().toStdString(); }
  QString path(const char* name) const { return folder.filePath(name); }
  void addFolder() { new QTreeWidgetItem(form->TreeView1->topLevelItem(1), QStringList("folder")); }
  int childCount() const {
    return form->TreeView1->topLevelItem(0)->childCount() +
           form->TreeView1->topLevelItem(1)->childCount();
  }
  QString title() const { return form->windowTitle(); }

  quistrel::ScriptedDialogs dialogs;
  QTemporaryDir folder;
  std::unique_ptr<MainWindow> form;
};

TEST_F(CommandsTest, NewAsksOnlyWhenTheTreeHoldsMore) {
  AppSettings.ProjectFile = "/x.qs";
  form->setWindowTitle("Quistrel /x.qs");
  form->menuFileNewClick();
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_TRUE(AppSettings.ProjectFile.empty());
  EXPECT_EQ(title(), "Quistrel v2.2.3 ");

  struct Case {
    const char* name;
    std::vector<Answer> answers;
    bool emptied;
  };
  const Case cases[] = {
      {"Cancel keeps everything", {Answer::Cancel}, false},
      {"No empties", {Answer::No}, true},
      {"Yes with Save As cancelled still empties", {Answer::Yes}, true},
  };
  for (const auto& c : cases) {
    addFolder();
    AppSettings.ProjectFile = "/kept.qs";
    dialogs.requests.clear();
    for (Answer a : c.answers) dialogs.answer(a);
    form->menuFileNewClick();
    ASSERT_FALSE(dialogs.requests.empty()) << c.name;
    EXPECT_EQ(dialogs.requests[0].text, "Do you want save current project?") << c.name;
    EXPECT_EQ(dialogs.requests[0].buttons, quistrel::MessageButtons::YesNoCancel);
    EXPECT_EQ(childCount() == 0, c.emptied) << c.name;
    EXPECT_EQ(AppSettings.ProjectFile.empty(), c.emptied) << c.name;
    EXPECT_EQ(form->TreeView1->topLevelItemCount(), 2);
    form->TreeView1->topLevelItem(1)->takeChildren();
  }
}

TEST_F(CommandsTest, NewAsksInRussian) {
  AppSettings._Options.Language = "RU";
  addFolder();
  form->menuFileNewClick();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].text, "Не желаете ли сохранить текущий проект?");
}

TEST_F(CommandsTest, SaveUntitledOntoAnExistingFileCancelledStaysUntitled) {
  std::ofstream(path("old.qs").toStdString()) << "old";
  dialogs.choose(path("old.qs"));
  dialogs.answer(Answer::Cancel);
  form->menuFileSaveClick();
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].kind, Kind::SaveFile);
  EXPECT_EQ(dialogs.requests[0].title, "Save Project to File");
  EXPECT_EQ(dialogs.requests[0].file.filter, "QS Project Files|*.qs|All Files|*.*");
  EXPECT_EQ(dialogs.requests[0].file.defaultExtension, ".qs");
  EXPECT_EQ(dialogs.requests[1].text,
            "File \"" + path("old.qs") + "\" already exists.\n\rOverwrite it?");
  EXPECT_EQ(dialogs.requests[1].buttons, quistrel::MessageButtons::OkCancel);
  EXPECT_TRUE(AppSettings.ProjectFile.empty());

  dialogs.requests.clear();
  form->menuFileSaveClick();
  ASSERT_EQ(dialogs.requests.size(), 1u) << "the next Save asks for a name again";
  EXPECT_EQ(dialogs.requests[0].kind, Kind::SaveFile);
}

TEST_F(CommandsTest, SaveWithANameAsksNothingAndCaptionsFollowTheCommand) {
  dialogs.choose(path("p.qs"));
  form->menuFileSaveClick();
  EXPECT_EQ(AppSettings.ProjectFile, path("p.qs").toStdString());
  EXPECT_EQ(title(), "Quistrel v2.2.3 " + path("p.qs"));

  dialogs.requests.clear();
  AppSettings._Options.ShowPrompts = true;
  form->menuFileSaveClick();
  EXPECT_TRUE(dialogs.requests.empty()) << "a named project is saved without a question";

  dialogs.choose(path("q.qs"));
  form->menuFileSaveAsClick();
  EXPECT_EQ(dialogs.requests.back().title, "Save Project File");
  EXPECT_EQ(title(), "Quistrel " + path("q.qs"));
  EXPECT_TRUE(QFileInfo::exists(path("q.qs")));

  form->tbViewResults->setMarked(false);
  dialogs.chooseFiles({path("p.qs"), path("q.qs")});
  form->menuFileOpenClick();
  EXPECT_EQ(dialogs.requests.back().title, "Open Project File");
  EXPECT_TRUE(dialogs.requests.back().file.multiSelect);
  EXPECT_EQ(AppSettings.ProjectFile, path("p.qs").toStdString()) << "only the first file loads";
  EXPECT_EQ(title(), "Quistrel " + path("p.qs"));
  EXPECT_TRUE(form->tbViewResults->marked());
}

TEST_F(CommandsTest, OpenOfAFileThatFailsKeepsCaptionAndMark) {
  form->tbViewResults->setMarked(false);
  const QString before = title();
  dialogs.chooseFiles({path("missing.qs")});
  form->menuFileOpenClick();
  EXPECT_EQ(title(), before);
  EXPECT_FALSE(form->tbViewResults->marked());
  EXPECT_EQ(AppSettings.ProjectFile, path("missing.qs").toStdString());
}

TEST_F(CommandsTest, ExitAsksOnlyWithPromptsAndStopsChildren) {
  AppSettings._Options.ShowPrompts = true;
  quistrel::StartChildProcess("sleep 30", AppSettings.MorphoProcess);
  ASSERT_NE(AppSettings.MorphoProcess.Process, 0);
  dialogs.answer(Answer::Cancel);
  EXPECT_FALSE(form->FormClose());
  EXPECT_EQ(dialogs.requests.back().text, "Do you really want to exit?");
  EXPECT_NE(AppSettings.MorphoProcess.Process, 0) << "the module keeps running";

  quistrel::StartChildProcess("sleep 30", AppSettings.EngineProcess);
  AppSettings._Options.ShowPrompts = false;
  dialogs.requests.clear();
  EXPECT_TRUE(form->FormClose());
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_EQ(AppSettings.MorphoProcess.Process, 0);
  EXPECT_EQ(AppSettings.EngineProcess.Process, 0) << "no engine outlives the program";
}

TEST_F(CommandsTest, AboutAndSplitter) {
  AppSettings._Options.Language = "RU";
  form->menuHelpAboutClick();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Information");
  EXPECT_TRUE(dialogs.requests[0].text.startsWith("Quistrel v2.2.3 для Windows 9x/NT/2000/XP\n"));
  EXPECT_EQ(form->Splitter1CanResize(5), 32);
  EXPECT_EQ(form->Splitter1CanResize(200), 200);
}

}  // namespace
