// The File and Help commands, leaving the program, and the splitter.
#include <QFileInfo>

#include "core/text/strings.h"
#include "desktop.h"
#include "mainwindow.h"
#include "resultswindow.h"

namespace {

constexpr const char* kProjectFilter = "QS Project Files|*.qs|All Files|*.*";

bool english() { return AppSettings._Options.Language == "EN"; }

QString localized(const char* en, const char* ru) { return QString::fromUtf8(english() ? en : ru); }

quistrel::Answer ask(QWidget* owner, const QString& text, quistrel::MessageButtons buttons) {
  return quistrel::dialogs().message(owner, QStringLiteral("Quistrel"), text,
                                     quistrel::MessageIcon::Question, buttons);
}

// Always English, whatever the interface language, and asked whatever
// ShowPrompts says.
bool confirmOverwrite(QWidget* owner, const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  const QString text = QStringLiteral("File \"%1\" already exists.\n\rOverwrite it?").arg(path);
  return ask(owner, text, quistrel::MessageButtons::OkCancel) == quistrel::Answer::Ok;
}

std::optional<QString> chooseProjectToSave(QWidget* owner, const char* title) {
  quistrel::FileDialogRequest request;
  request.title = QString::fromUtf8(title);
  request.filter = kProjectFilter;
  request.defaultExtension = ".qs";
  return quistrel::dialogs().saveFile(owner, request);
}

}  // namespace

void MainWindow::menuFileNewClick() {
  QTreeWidgetItem* first = TreeView1->topLevelItem(0);
  QTreeWidgetItem* second = TreeView1->topLevelItem(1);
  const bool holdsMore = (first && first->childCount() > 0) ||
                         (second && second->childCount() > 0) || TreeView1->topLevelItemCount() > 2;
  if (holdsMore) {
    const auto answer = ask(
        this,
        localized("Do you want save current project?", "Не желаете ли сохранить текущий проект?"),
        quistrel::MessageButtons::YesNoCancel);
    if (answer == quistrel::Answer::Yes) {
      menuFileSaveAsClick();
    } else if (answer != quistrel::Answer::No) {
      return;
    }
  }
  for (QTreeWidgetItem* root : {first, second}) {
    if (root) qDeleteAll(root->takeChildren());
  }
  AppSettings.ProjectFile.clear();
  setWindowTitle(QString::fromStdString(AppSettings.TitlePrefix));
}

void MainWindow::menuFileOpenClick() {
  quistrel::FileDialogRequest request;
  request.title = QStringLiteral("Open Project File");
  request.filter = kProjectFilter;
  request.multiSelect = true;
  const QStringList chosen = quistrel::dialogs().openFiles(this, request);
  if (chosen.isEmpty()) return;
  openProject(chosen.first().toStdString());
}

void MainWindow::openProject(const std::string& path) {
  AppSettings.ProjectFile = path;
  if (!LoadQSProject(AppSettings.ProjectFile)) return;
  setWindowTitle(QString::fromStdString("Quistrel " + AppSettings.ProjectFile));
  tbViewResults->setMarked(true);
}

void MainWindow::openProjectGiven(const QStringList& arguments) {
  // The desktop passes one file (the entry's %f); it is taken against the
  // folder the program started in, before a run changes the current folder.
  if (arguments.size() < 2) return;
  openProject(QFileInfo(arguments.at(1)).absoluteFilePath().toStdString());
}

void MainWindow::menuFileSaveClick() {
  if (!AppSettings.ProjectFile.empty()) {
    SaveQSProject(AppSettings.ProjectFile);
    return;
  }
  const auto chosen = chooseProjectToSave(this, "Save Project to File");
  if (!chosen || !confirmOverwrite(this, *chosen)) return;
  AppSettings.ProjectFile = chosen->toStdString();
  SaveQSProject(AppSettings.ProjectFile);
}

void MainWindow::menuFileSaveAsClick() {
  const auto chosen = chooseProjectToSave(this, "Save Project File");
  if (!chosen || !confirmOverwrite(this, *chosen)) return;
  AppSettings.ProjectFile = chosen->toStdString();
  if (!SaveQSProject(AppSettings.ProjectFile)) return;
  setWindowTitle(QString::fromStdString("Quistrel " + AppSettings.ProjectFile));
}

void MainWindow::menuFileExitClick() { close(); }

void MainWindow::tbQuitClick() { close(); }

void MainWindow::menuHelpContentsClick() {
  showDocument(quistrel::joinPath(AppSettings.StartDir, "qs.htm"), false);
}

void MainWindow::menuHelpAboutClick() {
  const QString text =
      QString::fromStdString(AppSettings.TitlePrefix) +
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

bool MainWindow::FormClose() {
  if (AppSettings._Options.ShowPrompts &&
      ask(this, localized("Do you really want to exit?", "Вы действительно хотите выйти?"),
          quistrel::MessageButtons::OkCancel) != quistrel::Answer::Ok) {
    return false;
  }
  if (AppSettings.MorphoProcess.Process != 0) StopChildProcess(AppSettings.MorphoProcess);
  // A run or a markup in progress must not outlive the program.
  if (AppSettings.EngineProcess.Process != 0) StopChildProcess(AppSettings.EngineProcess);
  if (resultsWindow) resultsWindow->close();
  return true;
}

int MainWindow::Splitter1CanResize(int newTreeHeight) {
  constexpr int kSplitterMinSize = 30;
  return std::max(newTreeHeight, kSplitterMinSize + 2);
}
