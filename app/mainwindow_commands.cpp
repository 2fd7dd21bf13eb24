// The File and Help commands, viewing the results, leaving the program, and
// the splitter.
#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "core/engine/rowpages.h"
#include "core/project/locations.h"
#include "core/text/strings.h"
#include "desktop.h"
#include "indexrows.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "platform/browser_webengine.h"
#include "projecttree.h"
#include "resultswindow.h"
#include "rowpagesjob.h"
#include "tabulationrun.h"

namespace {

constexpr const char* kProjectFilter = "QS Project Files|*.qs|All Files|*.*";

quistrel::Answer ask(QWidget* owner, const QString& text, quistrel::MessageButtons buttons) {
  return quistrel::dialogs().message(owner, QStringLiteral("Quistrel"), text,
                                     quistrel::MessageIcon::Question, buttons);
}

std::optional<QString> chooseProjectToSave(QWidget* owner, const char* title) {
  quistrel::FileDialogRequest request;
  request.title = QString::fromUtf8(title);
  request.filter = kProjectFilter;
  request.defaultExtension = ".qs";
  return quistrel::dialogs().saveFile(owner, request);
}

}  // namespace

void MainWindow::newProject() {
  QTreeWidgetItem* first = tree->topLevelItem(0);
  QTreeWidgetItem* second = tree->topLevelItem(1);
  const bool holdsMore = (first && first->childCount() > 0) ||
                         (second && second->childCount() > 0) || tree->topLevelItemCount() > 2;
  if (holdsMore) {
    const auto answer = ask(
        this,
        localized("Do you want save current project?", "Не желаете ли сохранить текущий проект?"),
        quistrel::MessageButtons::YesNoCancel);
    if (answer == quistrel::Answer::Yes) {
      saveAs();
    } else if (answer != quistrel::Answer::No) {
      return;
    }
  }
  for (QTreeWidgetItem* root : {first, second}) {
    if (root) qDeleteAll(root->takeChildren());
  }
  settings.projectFile.clear();
  setWindowTitle(QString::fromUtf8(kTitlePrefix));
}

void MainWindow::openProject() {
  quistrel::FileDialogRequest request;
  request.title = QStringLiteral("Open Project File");
  request.filter = kProjectFilter;
  request.multiSelect = true;
  const QStringList chosen = quistrel::dialogs().openFiles(this, request);
  if (chosen.isEmpty()) return;
  openProject(chosen.first().toStdString());
}

void MainWindow::openProject(const std::string& path) {
  settings.projectFile = path;
  if (!loadProject(settings.projectFile)) return;
  setWindowTitle(QString::fromStdString("Quistrel " + settings.projectFile));
  tbViewResults->setMarked(true);
}

void MainWindow::openProjectGiven(const QStringList& arguments) {
  // The desktop passes one file (the entry's %f); it is taken against the
  // folder the program started in.
  if (arguments.size() < 2) return;
  openProject(QFileInfo(arguments.at(1)).absoluteFilePath().toStdString());
}

void MainWindow::save() {
  if (!settings.projectFile.empty()) {
    saveProject(settings.projectFile);
    return;
  }
  const auto chosen = chooseProjectToSave(this, "Save Project to File");
  if (!chosen || !confirmOverwrite(this, *chosen)) return;
  settings.projectFile = chosen->toStdString();
  saveProject(settings.projectFile);
}

void MainWindow::saveAs() {
  const auto chosen = chooseProjectToSave(this, "Save Project File");
  if (!chosen || !confirmOverwrite(this, *chosen)) return;
  settings.projectFile = chosen->toStdString();
  if (!saveProject(settings.projectFile)) return;
  setWindowTitle(QString::fromStdString("Quistrel " + settings.projectFile));
}

void MainWindow::showHelp() {
  showDocument(quistrel::joinPath(settings.startDir, "qs.htm"), false);
}

void MainWindow::showAbout() {
  const QString text =
      QString::fromUtf8(kTitlePrefix) +
      localized(
          "for Windows 9x/NT/2000/XP\n"
          "Word-frequency tabulation of Russian and English text collections.\n"
          "Written by the Quistrel developers.\n"
          "Contact: through the project's issue tracker.\n"
          "Free software: you may use, copy and share it freely.\n"
          "Sponsorship: none; word forms come from the hunspell dictionaries.",
          "для Windows 9x/NT/2000/XP\n"
          "Частотный анализ словоформ в собраниях русских и английских текстов.\n"
          "Авторы: разработчики Quistrel.\n"
          "Связь: через трекер задач проекта.\n"
          "Свободная программа: её можно свободно использовать, копировать и передавать.\n"
          "Спонсоров нет; словоформы берутся из словарей hunspell.");
  ShowInfo(text, this);
}

bool MainWindow::mayClose() {
  if (settings.options.ShowPrompts &&
      ask(this, localized("Do you really want to exit?", "Вы действительно хотите выйти?"),
          quistrel::MessageButtons::OkCancel) != quistrel::Answer::Ok) {
    return false;
  }
  morphology->stop();
  // A run or a markup in progress must not outlive the program.
  run->stopEngine();
  if (resultsWindow) resultsWindow->close();
  return true;
}

int MainWindow::allowedTreeHeight(int wanted) {
  constexpr int kSplitterMinSize = 30;
  return std::max(wanted, kSplitterMinSize + 2);
}

void MainWindow::viewResults() {
  if (tbViewResults->marked()) return;
  showDocument(quistrel::indexPath(settings.options, settings.tempDir),
               settings.options.UseInternalBrowser);
}

void MainWindow::showDocument(const std::string& path, bool internalViewer) {
  const QString name = QString::fromStdString(path);
  QFile file(name);
  if (!QFileInfo(name).isFile() || !file.open(QIODevice::ReadOnly)) {
    const QString reason = QFileInfo::exists(name) ? file.errorString()
                                                   : localized("No such file", "Нет такого файла");
    quistrel::dialogs().message(
        this, QStringLiteral("Quistrel"),
        localized("Cannot open \"%1\": %2", "Не удаётся открыть \"%1\": %2").arg(name, reason),
        quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
    return;
  }
  file.close();
  if (internalViewer)
    openInBrowser(path, true);
  else
    writeRowPagesFor(path);
}

void MainWindow::openInBrowser(const std::string& path, bool internalViewer) {
  // Where the desktop has no program for the page, or its opener fails, the
  // program's own viewer shows it.
  if (internalViewer || !OpenDocument(settings.documentOpener, QString::fromStdString(path)))
    showInResultsWindow(path);
}

// Another browser reaches a row's texts through the pages of the rows'
// texts, which the engine leaves to be written here, on a thread of their
// own (seconds for a large index): the index opens once they are written;
// a failure is said, and the index opens all the same.
void MainWindow::writeRowPagesFor(const std::string& indexPath) {
  if (rowPages->running() && rowPages->indexPath() == indexPath) return;  // it opens when done
  if (!quistrel::engine::rowPagesWanted(indexPath)) return openInBrowser(indexPath, false);
  outputPane->appendPlainText(localized("Listing the texts of the rows for the browser...",
                                        "Тексты строк перечисляются для браузера..."));
  rowPages->start(indexPath, [this, indexPath](bool written, const std::string& error) {
    if (!written) {
      quistrel::dialogs().message(
          this, QStringLiteral("Quistrel"),
          localized("The texts of the rows cannot be listed for the browser: %1",
                    "Тексты строк не удаётся перечислить для браузера: %1")
              .arg(QString::fromStdString(error)),
          quistrel::MessageIcon::Warning, quistrel::MessageButtons::Ok);
    }
    openInBrowser(indexPath, false);
  });
}

void MainWindow::showInResultsWindow(const std::string& path) {
  // The markup's list files and marked copies are working files: they go to
  // the program's own folder, never straight into a temporary folder others share.
  const std::string folder = readyWorkingFolder(settings.tempDir, this);
  if (folder.empty()) return;
  if (!resultsWindow) {
    resultsWindow = new ResultsWindow(std::make_unique<quistrel::WebEngineBrowser>(), folder, this);
  }
  resultsWindow->WorkingFolder = folder;
  resultsWindow->MarkupOutDir = quistrel::joinPath(folder, "");
  resultsWindow->MarkupCodePage = settings.options.CodePage;
  resultsWindow->Language = settings.options.Language;
  resultsWindow->browseDoc(path);
  resultsWindow->show();
  resultsWindow->raise();
  resultsWindow->activateWindow();
}

void MainWindow::startTabulation() {
  // The run writes the index anew: pages from the earlier one must not follow it.
  rowPages->stop();
  run->startModal();
}
