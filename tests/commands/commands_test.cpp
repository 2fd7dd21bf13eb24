// The File and Help commands and leaving the program, answered through the
// scripted dialog interface.
#include <gtest/gtest.h>

#include <fstream>

#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "tabulationrun.h"
#include "tests/support/main_window_fixture.h"

namespace {

using quistrel::Answer;
using Kind = quistrel::ScriptedDialogs::Request::Kind;

class CommandsTest : public MainWindowTest {
 protected:
  void addFolder() { new QTreeWidgetItem(form->tree->topLevelItem(1), QStringList("folder")); }
  int childCount() const {
    return form->tree->topLevelItem(0)->childCount() + form->tree->topLevelItem(1)->childCount();
  }
  QString title() const { return form->windowTitle(); }
};

TEST_F(CommandsTest, NewAsksOnlyWhenTheTreeHoldsMore) {
  form->settings.projectFile = "/x.qs";
  form->setWindowTitle("Quistrel /x.qs");
  form->newProject();
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_TRUE(form->settings.projectFile.empty());
  EXPECT_EQ(title(), "Quistrel v" QUISTREL_VERSION " ");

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
    form->settings.projectFile = "/kept.qs";
    dialogs.requests.clear();
    for (Answer a : c.answers) dialogs.answer(a);
    form->newProject();
    ASSERT_FALSE(dialogs.requests.empty()) << c.name;
    EXPECT_EQ(dialogs.requests[0].text, "Do you want save current project?") << c.name;
    EXPECT_EQ(dialogs.requests[0].buttons, quistrel::MessageButtons::YesNoCancel);
    EXPECT_EQ(childCount() == 0, c.emptied) << c.name;
    EXPECT_EQ(form->settings.projectFile.empty(), c.emptied) << c.name;
    EXPECT_EQ(form->tree->topLevelItemCount(), 2);
    form->tree->topLevelItem(1)->takeChildren();
  }
}

TEST_F(CommandsTest, NewAsksInRussian) {
  form->settings.options.Language = "RU";
  addFolder();
  form->newProject();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].text, "Не желаете ли сохранить текущий проект?");
}

TEST_F(CommandsTest, SaveUntitledOntoAnExistingFileCancelledStaysUntitled) {
  std::ofstream(path("old.qs").toStdString()) << "old";
  dialogs.choose(path("old.qs"));
  dialogs.answer(Answer::Cancel);
  form->save();
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].kind, Kind::SaveFile);
  EXPECT_EQ(dialogs.requests[0].title, "Save Project to File");
  EXPECT_EQ(dialogs.requests[0].file.filter, "QS Project Files|*.qs|All Files|*.*");
  EXPECT_EQ(dialogs.requests[0].file.defaultExtension, ".qs");
  EXPECT_EQ(dialogs.requests[1].text,
            "File \"" + path("old.qs") + "\" already exists.\n\rOverwrite it?");
  EXPECT_EQ(dialogs.requests[1].buttons, quistrel::MessageButtons::OkCancel);
  EXPECT_TRUE(form->settings.projectFile.empty());

  dialogs.requests.clear();
  form->save();
  ASSERT_EQ(dialogs.requests.size(), 1u) << "the next Save asks for a name again";
  EXPECT_EQ(dialogs.requests[0].kind, Kind::SaveFile);
}

TEST_F(CommandsTest, SaveWithANameAsksNothingAndCaptionsFollowTheCommand) {
  dialogs.choose(path("p.qs"));
  form->save();
  EXPECT_EQ(form->settings.projectFile, path("p.qs").toStdString());
  EXPECT_EQ(title(), "Quistrel v" QUISTREL_VERSION " " + path("p.qs"));

  dialogs.requests.clear();
  form->settings.options.ShowPrompts = true;
  form->save();
  EXPECT_TRUE(dialogs.requests.empty()) << "a named project is saved without a question";

  dialogs.choose(path("q.qs"));
  form->saveAs();
  EXPECT_EQ(dialogs.requests.back().title, "Save Project File");
  EXPECT_EQ(title(), "Quistrel " + path("q.qs"));
  EXPECT_TRUE(QFileInfo::exists(path("q.qs")));

  form->tbViewResults->setMarked(false);
  dialogs.chooseFiles({path("p.qs"), path("q.qs")});
  form->openProject();
  EXPECT_EQ(dialogs.requests.back().title, "Open Project File");
  EXPECT_TRUE(dialogs.requests.back().file.multiSelect);
  EXPECT_EQ(form->settings.projectFile, path("p.qs").toStdString()) << "only the first file loads";
  EXPECT_EQ(title(), "Quistrel " + path("p.qs"));
  EXPECT_TRUE(form->tbViewResults->marked());
}

TEST_F(CommandsTest, OpenOfAFileThatFailsKeepsCaptionAndMark) {
  form->tbViewResults->setMarked(false);
  const QString before = title();
  dialogs.chooseFiles({path("missing.qs")});
  form->openProject();
  EXPECT_EQ(title(), before);
  EXPECT_FALSE(form->tbViewResults->marked());
  EXPECT_EQ(form->settings.projectFile, path("missing.qs").toStdString());
}

TEST_F(CommandsTest, ExitAsksOnlyWithPromptsAndStopsChildren) {
  form->settings.options.ShowPrompts = true;
  quistrel::StartChildProcess("sleep 30", {}, form->morphology->module);
  ASSERT_NE(form->morphology->module.Process, 0);
  dialogs.answer(Answer::Cancel);
  EXPECT_FALSE(form->mayClose());
  EXPECT_EQ(dialogs.requests.back().text, "Do you really want to exit?");
  EXPECT_NE(form->morphology->module.Process, 0) << "the module keeps running";

  quistrel::StartChildProcess("sleep 30", {}, form->run->engine);
  form->settings.options.ShowPrompts = false;
  dialogs.requests.clear();
  EXPECT_TRUE(form->mayClose());
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_EQ(form->morphology->module.Process, 0);
  EXPECT_EQ(form->run->engine.Process, 0) << "no engine outlives the program";
}

TEST_F(CommandsTest, AboutAndSplitter) {
  form->settings.options.Language = "RU";
  form->showAbout();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Information");
  EXPECT_TRUE(dialogs.requests[0].text.startsWith("Quistrel v" QUISTREL_VERSION
                                                  " для Windows 9x/NT/2000/XP\n"));
  EXPECT_EQ(form->allowedTreeHeight(5), 32);
  EXPECT_EQ(form->allowedTreeHeight(200), 200);
}

}  // namespace
