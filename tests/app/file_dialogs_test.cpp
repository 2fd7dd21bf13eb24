// The program's real file dialogs: each command's request, set on a real
// QFileDialog as the program shows it, gives the mode, filters, default suffix
// and overwrite behaviour the command needs.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>

#include "desktop.h"
#include "mainwindow.h"
#include "optionsdialog.h"
#include "projecttree.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/test_support.h"

namespace {

using quistrel::ScriptedDialogs;
using Kind = ScriptedDialogs::Request::Kind;

// The request of the one file dialog a command asked for (the test cancels it).
quistrel::FileDialogRequest askedFor(ScriptedDialogs& dialogs, const std::function<void()>& act,
                                     Kind kind) {
  dialogs.requests.clear();
  act();
  EXPECT_FALSE(dialogs.requests.empty());
  if (dialogs.requests.empty()) return {};
  EXPECT_EQ(dialogs.requests[0].kind, kind);
  return dialogs.requests[0].file;
}

using FileDialogs = MainWindowTest;

TEST_F(FileDialogs, OpenProjectTakesExistingProjectFiles) {
  const auto request = askedFor(
      dialogs, [&] { form->openProject(); }, Kind::OpenFiles);
  QFileDialog dialog;
  quistrel::prepareOpenDialog(dialog, request);
  EXPECT_EQ(dialog.windowTitle(), "Open Project File");
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog.nameFilters(), (QStringList{"QS Project Files (*.qs)", "All Files (*)"}));
  EXPECT_FALSE(dialog.testOption(QFileDialog::ReadOnly));
}

// Several files may be chosen, and a typed name is taken though no file has
// it (it is added as it stands).
TEST_F(FileDialogs, AddFilesTakesSeveralFilesAndATypedName) {
  const auto request = askedFor(
      dialogs, [&] { form->tree->addFiles(); }, Kind::OpenFiles);
  QFileDialog dialog;
  quistrel::prepareOpenDialog(dialog, request);
  EXPECT_EQ(dialog.windowTitle(), "Add Text File(s)");
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
  EXPECT_EQ(dialog.nameFilters(),
            (QStringList{"HTML Files (*.htm *.html)", "Text Files (*.txt)", "All Files (*)"}));
  const auto views = dialog.findChildren<QAbstractItemView*>(QStringLiteral("listView"));
  ASSERT_FALSE(views.isEmpty());
  for (const auto* view : views) {
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
  }

  dialog.selectFile(path("typed.txt"));
  QMetaObject::invokeMethod(&dialog, "accept");  // as the Open button does
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.selectedFiles(), QStringList{path("typed.txt")});
}

// Save and Save As add ".qs" to a bare name; the program itself asks before
// replacing a file, so the dialog does not ask a second time.
TEST_F(FileDialogs, SaveProjectAddsTheSuffixAndTheProgramAsksBeforeReplacing) {
  const struct {
    const char* title;
    std::function<void()> act;
  } commands[] = {{"Save Project to File", [&] { form->save(); }},
                  {"Save Project File", [&] { form->saveAs(); }}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.title);
    const auto request = askedFor(dialogs, command.act, Kind::SaveFile);
    QFileDialog dialog;
    quistrel::prepareSaveDialog(dialog, request);
    EXPECT_EQ(dialog.windowTitle(), command.title);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.defaultSuffix(), "qs");
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"QS Project Files (*.qs)", "All Files (*)"}));
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));

    writeFile(path("old.qs").toStdString(), "old");
    dialogs.requests.clear();
    dialogs.choose(path("old.qs"));
    dialogs.answer(quistrel::Answer::Cancel);
    command.act();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].text,
              "File \"" + path("old.qs") + "\" already exists.\n\rOverwrite it?");
    EXPECT_EQ(readFile(path("old.qs").toStdString()), "old");
  }
}

// The output index: HTML first, no default suffix (the options dialog adds
// one by the chosen filter) and no overwrite question.
TEST_F(FileDialogs, OutputIndexAsksNothingAndAddsNoSuffix) {
  OptionsDialog options;
  const auto request = askedFor(
      dialogs, [&] { options.tbSaveOutputClick(); }, Kind::SaveFile);
  QFileDialog dialog;
  quistrel::prepareSaveDialog(dialog, request);
  EXPECT_EQ(dialog.windowTitle(), "Save output index");
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.nameFilters(), (QStringList{"HTML (*.htm *.html)", "Text (*.txt)"}));
  EXPECT_EQ(dialog.selectedNameFilter(), "HTML (*.htm *.html)");
  EXPECT_EQ(dialog.defaultSuffix(), "");
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));

  writeFile(path("index.htm").toStdString(), "old");
  dialogs.requests.clear();
  dialogs.choose(path("index.htm"));
  options.tbSaveOutputClick();
  EXPECT_EQ(dialogs.requests.size(), 1u) << "no question about the existing file";
  EXPECT_EQ(options.edOutputFile->text(), path("index.htm"));
}

}  // namespace
