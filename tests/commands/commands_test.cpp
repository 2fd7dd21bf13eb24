// The commands as the menus and the toolbar reach them, the File and Help
// commands and leaving the program, answered through the scripted dialog
// interface.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenuBar>
#include <QToolBar>
#include <fstream>
#include <functional>

#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "tabulationrun.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/test_support.h"

namespace {

using quistrel::Answer;
using Kind = quistrel::ScriptedDialogs::Request::Kind;

// Runs over the fixture's window and scripted dialogs. The helpers add a folder under the second
// root set and count the direct children of both roots.
class CommandsTest : public MainWindowTest {
 protected:
  // The new item is created with the second root as its parent.
  void addFolder() { new QTreeWidgetItem(form->tree->topLevelItem(1), QStringList("folder")); }
  int childCount() const {
    return form->tree->topLevelItem(0)->childCount() + form->tree->topLevelItem(1)->childCount();
  }
  QString title() const { return form->windowTitle(); }
};

// A tree holding nothing makes New ask nothing: it only forgets the file name and resets the
// caption to the untitled one.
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
  // Each case first adds a folder so that New has something to ask about. Answering Yes leads to
  // Save As, which the scripted dialogs cancel, yet the project is still emptied.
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
    // The two roots survive every answer; only their children may go.
    EXPECT_EQ(form->tree->topLevelItemCount(), 2);
    // Removes whatever a "kept" case left, so the next case starts with only its own folder.
    form->tree->topLevelItem(1)->takeChildren();
  }
}

// Any language other than English gives the Russian question.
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
  // This Cancel answers the overwrite question, which comes as the second request, after the save
  // dialog.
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
  // Refusing to overwrite leaves the project untitled, so the next Save asks for a name again.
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
  // After Save the caption carries the version. After Save As and Open it holds only the program
  // name and the path.
  EXPECT_EQ(title(), "Quistrel v" QUISTREL_VERSION " " + path("p.qs"));

  dialogs.requests.clear();
  // Even with ShowPrompts on, a project that already has a name is saved without a question.
  form->settings.options.ShowPrompts = true;
  form->save();
  EXPECT_TRUE(dialogs.requests.empty()) << "a named project is saved without a question";

  dialogs.choose(path("q.qs"));
  form->saveAs();
  EXPECT_EQ(dialogs.requests.back().title, "Save Project File");
  EXPECT_EQ(title(), "Quistrel " + path("q.qs"));
  EXPECT_TRUE(QFileInfo::exists(path("q.qs")));

  form->tbViewResults->setMarked(false);
  // Two files are chosen, but only the first loads. A successful load sets the View results mark
  // again.
  dialogs.chooseFiles({path("p.qs"), path("q.qs")});
  form->openProject();
  EXPECT_EQ(dialogs.requests.back().title, "Open Project File");
  EXPECT_TRUE(dialogs.requests.back().file.multiSelect);
  EXPECT_EQ(form->settings.projectFile, path("p.qs").toStdString()) << "only the first file loads";
  EXPECT_EQ(title(), "Quistrel " + path("p.qs"));
  EXPECT_TRUE(form->tbViewResults->marked());
}

// A failed load still records the file name, yet leaves the caption and the View results mark as
// they were.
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
  // Real sleep children are started so that mayClose has running processes to stop.
  quistrel::StartChildProcess("sleep 30", {}, form->morphology->module);
  ASSERT_NE(form->morphology->module.Process, 0);
  dialogs.answer(Answer::Cancel);
  // Cancel at the exit question refuses to close and leaves the module running.
  EXPECT_FALSE(form->mayClose());
  EXPECT_EQ(dialogs.requests.back().text, "Do you really want to exit?");
  EXPECT_NE(form->morphology->module.Process, 0) << "the module keeps running";

  quistrel::StartChildProcess("sleep 30", {}, form->run->engine);
  form->settings.options.ShowPrompts = false;
  dialogs.requests.clear();
  // With prompts off nothing is asked, and both children are stopped, their records going back to
  // Process 0.
  EXPECT_TRUE(form->mayClose());
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_EQ(form->morphology->module.Process, 0);
  EXPECT_EQ(form->run->engine.Process, 0) << "no engine outlives the program";
}

// Every command as the user reaches it: the menu item and the toolbar button
// that run it, captioned in either language, and what each does in a window
// holding a folder with a text (every question answered Cancel).
TEST_F(CommandsTest, EveryMenuItemAndButtonRunsItsCommand) {
  QString opened;       // the file handed to the desktop
  QString dialogShown;  // the modal dialog that opened
  QTreeWidgetItem* folder = nullptr;
  QTreeWidgetItem* text = nullptr;
  // Each run gets a new window so one command's effects never reach the next. documentOpener is
  // replaced so that opening a file records its path instead of launching anything.
  const auto freshWindow = [&] {
    form = std::make_unique<MainWindow>();
    form->settings.tempDir = dir();
    form->settings.startDir = dir();  // where the help file lies
    form->settings.documentOpener = [&](const QString& path) {
      opened = path;
      return true;
    };
    folder = new QTreeWidgetItem(form->tree->topLevelItem(0), QStringList("folder"));
    text = new QTreeWidgetItem(folder, QStringList(path("a.txt")));
    folder->setExpanded(true);
    opened.clear();
    dialogShown.clear();
    dialogs.requests.clear();
  };
  writeFile(path("a.txt"));
  writeFile(path("qs.htm"));
  writeFile(path("qs$index.htm"));
  // The success check for commands that ask something: the first request has this title or text,
  // and the command stopped there because the scripted dialog cancelled it.
  const auto asked = [&](const QString& titleOrText) {
    return [&, titleOrText] {
      return !dialogs.requests.empty() &&
             (dialogs.requests[0].title == titleOrText || dialogs.requests[0].text == titleOrText);
    };
  };
  // Runs before the command: arranges for the named modal dialog to be recorded and closed when it
  // appears, so its exec returns.
  const auto closesModal = [&](const char* name) {
    return [&, name] {
      whenShown(name, [&](QWidget* dialog) {
        dialogShown = dialog->objectName();
        dialog->close();
      });
    };
  };
  const auto showedModal = [&](const char* name) {
    return [&, name] { return dialogShown == name; };
  };
  const auto nothing = [] {};
  const auto selectFolder = [&] { form->tree->setCurrentItem(folder); };
  const auto selectText = [&] { form->tree->setCurrentItem(text); };

  struct Command {
    // Member pointers, so that each new window's own action and button can be reached from the
    // same table.
    QAction* MainWindow::*item;               // nullptr: on the toolbar only
    MarkableToolButton* MainWindow::*button;  // nullptr: in a menu only
    const char* english;                      // the item's caption, or else the button's hint
    const char* russian;
    const char* englishHint;  // the button's hint, when it has both
    const char* russianHint;
    std::function<void()> prepare;
    std::function<bool()> didItsWork;
  };
  const std::vector<Command> commands{
      {&MainWindow::menuFileOpen, &MainWindow::tbOpenProject, "Open", "Открыть",
       "Open project file", "Открыть файл проекта", nothing, asked("Open Project File")},
      {&MainWindow::menuFileNew, nullptr, "New", "Новый", nullptr, nullptr, nothing,
       asked("Do you want save current project?")},
      {&MainWindow::menuFileSave, &MainWindow::tbSaveProject, "Save", "Сохранить",
       "Save current project to file", "Сохранить текущий проект", nothing,
       asked("Save Project to File")},
      {&MainWindow::menuFileSaveAs, nullptr, "Save As", "Сохранить Как", nullptr, nullptr, nothing,
       asked("Save Project File")},
      {&MainWindow::menuFileExit, &MainWindow::tbQuit, "Exit", "Выход", "Exit from the program",
       "Выйти из программы", nothing, asked("Do you really want to exit?")},
      {&MainWindow::menuEditCreate, &MainWindow::tbCreate, "Create New Folder", "Создать Раздел",
       "Create new folder in the project tree", "Создать новый раздел в структуре проекта",
       selectFolder,
       [&] { return folder->childCount() == 2 && folder->child(1)->text(0) == "new folder"; }},
      {&MainWindow::menuEditClear, &MainWindow::tbClear, "Clear", "Очистить",
       "Clear current folder in the project tree", "Очистить текущий раздел в структуре проекта",
       selectFolder, asked("Do you really want to clear current folder?")},
      {&MainWindow::menuEditRename, nullptr, "Rename", "Переименовать", nullptr, nullptr,
       selectFolder,
       [&] {
         // Rename has worked when an inline QLineEdit editor is open on the folder's row.
         return qobject_cast<QLineEdit*>(
                    form->tree->indexWidget(form->tree->indexFromItem(folder))) != nullptr;
       }},
      {&MainWindow::menuEditCollapse, nullptr, "Collapse", "Свернуть", nullptr, nullptr,
       selectFolder, [&] { return !folder->isExpanded(); }},
      {&MainWindow::menuEditOpen, nullptr, "Open Item", "Открыть пункт", nullptr, nullptr,
       selectText, [&] { return opened == path("a.txt"); }},
      {&MainWindow::menuProjectAddFiles, &MainWindow::tbAddFiles, "Add File(s) to Project",
       "Добавить Файл(ы) к Проекту", "Add text file(s) to the project",
       "Добавить к проекту файл(ы)", nothing, asked("Add Text File(s)")},
      {&MainWindow::menuProjectAddDir, &MainWindow::tbAddFolders, "Add Directory",
       "Добавить Директорию", "Add file directory to the project",
       "Добавить к проекту директорию с файлами", nothing, asked("Select directory")},
      {&MainWindow::menuProjectRemove, &MainWindow::tbDelete, "Remove from Project",
       "Удалить из Проекта", "Delete current file or folder from the project tree",
       "Удалить текущий файл или раздел из структуры проекта", selectText,
       asked("Do you really want to delete selected item?")},
      {&MainWindow::menuProjectOptions, &MainWindow::tbOptions, "Project's Options",
       "Опции Проекта", "Set project options", "Задать параметры проекта", closesModal("Form3"),
       showedModal("Form3")},
      {&MainWindow::menuProjectPrefs, &MainWindow::tbPrefs, "Preferences", "Настройки",
       "Set preferences", "Настройки", closesModal("Form2"), showedModal("Form2")},
      {&MainWindow::menuHelpContents, nullptr, "Help Contents", "Содержание", nullptr, nullptr,
       nothing, [&] { return opened == path("qs.htm"); }},
      {&MainWindow::menuHelpAbout, nullptr, "About", "О Программе", nullptr, nullptr, nothing,
       asked("Information")},
      {nullptr, &MainWindow::tbStart, "Start word processing", "Начать обработку словоформ",
       nullptr, nullptr, nothing,
       [&] { return QFileInfo::exists(QString::fromStdString(workingFile(dir(), "qs$proj.qs"))); }},
      {nullptr, &MainWindow::tbViewResults, "View results", "Просмотреть результаты", nullptr,
       nullptr, [&] { form->tbViewResults->setMarked(false); },
       [&] { return opened == path("qs$index.htm"); }},
  };

  // The layout is checked in a first window. The non-separator menu items must be exactly the
  // table's items, in the table's order.
  freshWindow();
  QList<QAction*> listed;
  QList<QWidget*> buttons;
  for (const Command& c : commands) {
    if (c.item) listed << form.get()->*c.item;
    if (c.button) buttons << form.get()->*c.button;
  }
  QList<QAction*> inMenus;
  for (QAction* menu : form->menuBar()->actions()) {
    for (QAction* item : menu->menu()->actions()) {
      if (!item->isSeparator()) inMenus << item;
    }
  }
  EXPECT_EQ(inMenus, listed) << "the menus hold these items, in this order";
  // Every non-separator toolbar widget must be one of the table's buttons.
  for (QAction* action : form->toolBar->actions()) {
    QWidget* button = form->toolBar->widgetForAction(action);
    if (!action->isSeparator()) {
      EXPECT_TRUE(buttons.contains(button)) << button->objectName().toStdString();
    }
  }

  // The menus and the two root sets are captioned too, the roots keeping
  // their contents. Any language but English is Russian.
  const std::pair<const char*, bool> kLanguages[] = {{"RU", false}, {"EN", true}, {"XX", false}};
  // The menu titles and root captions are checked for every language code; XX must come out
  // Russian, like RU.
  const struct {
    QMenu* menu;
    const char* english;
    const char* russian;
  } menus[] = {{form->menuFile, "File", "Файл"},
               {form->menuEdit, "Edit", "Правка"},
               {form->menuProject, "Project", "Проект"},
               {form->menuHelp, "Help", "Помощь"}};
  for (const auto& [language, english] : kLanguages) {
    form->settings.options.Language = language;
    form->applyLanguage();
    for (const auto& m : menus) {
      EXPECT_EQ(m.menu->title(), QString::fromUtf8(english ? m.english : m.russian)) << language;
    }
    EXPECT_EQ(form->tree->topLevelItem(0)->text(0),
              QString::fromUtf8(english ? "Input Texts Set" : "Множество Входных Текстов"));
    EXPECT_EQ(form->tree->topLevelItem(1)->text(0),
              QString::fromUtf8(english ? "Exclusions Set" : "Множество Исключений"));
    // Changing the language must re-caption the roots in place, keeping the folder under the first
    // root.
    EXPECT_EQ(form->tree->topLevelItem(0)->child(0), folder);
  }

  for (const Command& c : commands) {
    SCOPED_TRACE(c.english);
    for (const auto& [language, english] : kLanguages) {
      form->settings.options.Language = language;
      form->applyLanguage();
      const QString caption = QString::fromUtf8(english ? c.english : c.russian);
      // A button's tooltip is its own hint when the table gives one, else the caption. Exit's
      // button shows "Exit from the program", while View results, which has no item and no
      // separate hint, shows "View results".
      const char* hint = english ? (c.englishHint ? c.englishHint : c.english)
                                 : (c.russianHint ? c.russianHint : c.russian);
      if (c.item) {
        EXPECT_EQ((form.get()->*c.item)->text(), caption) << language;
      }
      if (c.button) {
        EXPECT_EQ((form.get()->*c.button)->toolTip(), QString::fromUtf8(hint)) << language;
      }
    }
    // Each command runs from its menu item and from its button, where it has them, each time in a
    // fresh window after its preparation step.
    for (const bool fromMenu : {true, false}) {
      if (!(fromMenu ? c.item != nullptr : c.button != nullptr)) continue;
      freshWindow();
      c.prepare();
      if (fromMenu) {
        (form.get()->*c.item)->trigger();
      } else {
        (form.get()->*c.button)->click();
      }
      EXPECT_TRUE(c.didItsWork()) << (fromMenu ? "from the menu" : "from the toolbar");
    }
  }
}

TEST_F(CommandsTest, AboutAndSplitter) {
  form->settings.options.Language = "RU";
  form->showAbout();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Information");
  // The About text starts with the version and the Russian platform line.
  EXPECT_TRUE(dialogs.requests[0].text.startsWith("Quistrel v" QUISTREL_VERSION
                                                  " для Windows 9x/NT/2000/XP\n"));
  // A requested height of 5 comes back as 32, while 200 is kept unchanged.
  EXPECT_EQ(form->allowedTreeHeight(5), 32);
  EXPECT_EQ(form->allowedTreeHeight(200), 200);
}

}  // namespace
