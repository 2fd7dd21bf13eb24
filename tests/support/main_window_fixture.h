// The main window over a fresh folder, for the window tests: its questions
// are answered by scripted dialogs, its TempDir is the folder, and the
// current folder, the morphology module and the cursor are put back after.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "mainwindow.h"
#include "morphologyclient.h"
#include "tests/support/scripted_dialogs.h"

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testFolder.isValid());
    previousCurrent = QDir::currentPath();
    // The window's start-up fills form->settings; a test's values go after it.
    form = std::make_unique<MainWindow>();
    form->settings.tempDir = dir();
  }
  void TearDown() override {
    if (form) {
      quistrel::ChildProcess& module = form->morphology->module;
      if (module.Process != 0) quistrel::StopChildProcess(module);
      quistrel::CloseChildProcess(module);
    }
    form.reset();
    QDir::setCurrent(previousCurrent);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }

  std::string dir() const { return testFolder.path().toStdString(); }
  QString path(const QString& name) const { return testFolder.filePath(name); }

  quistrel::ScriptedDialogs dialogs;
  QTemporaryDir testFolder;
  QString previousCurrent;
  std::unique_ptr<MainWindow> form;
};
