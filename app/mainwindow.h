// The main window: the menu and toolbar, the project tree above the output
// pane, and the parts it owns (the tree, a tabulation run, the morphology
// client, the results window), each with its own child process and timer.
#pragma once

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/project/options.h"

class QToolBar;
class ProjectTree;
class TabulationRun;
class MorphologyClient;
class ResultsWindow;
class PreferencesDialog;
class RowPagesJob;

// What the title bar shows before the project file's path.
inline constexpr const char* kTitlePrefix = "Quistrel v" QUISTREL_VERSION " ";

// The values the main window works with: the project's options and the
// program's preferences, for the life of the window.
struct ProgramSettings {
  std::string projectFile;         // empty: the project was never saved or opened
  std::string commandInterpreter;  // runs the directory listing of Add Directory
  std::string tempDir;
  std::string startDir;  // where the tools run, with qsm.ini beside them
  std::string browserVersion;
  // Where Open Item, Help and View Results hand a file to be shown: the
  // desktop's program for its type (a window shows the file itself when it
  // answers false).
  std::function<bool(const QString& path)> documentOpener;
  quistrel::Options options;
  std::int32_t outputLines = 100;  // lines the output pane keeps during a run
  std::int32_t textCount = 0;      // texts of the last saved project the engine reads
};

// A toolbar button with a "marked" state that code reads and that is drawn
// highlighted.
class MarkableToolButton : public QToolButton {
  Q_OBJECT
  Q_PROPERTY(bool marked READ marked WRITE setMarked)
 public:
  using QToolButton::QToolButton;
  bool marked() const { return isMarked; }
  void setMarked(bool value);

 private:
  bool isMarked = false;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The captions of menus, buttons and root sets in the options' language.
  void applyLanguage();
  // A text in the interface language.
  QString localized(const char* english, const char* russian) const;

  // Project file.
  bool saveProject(const std::string& path);
  bool loadProject(const std::string& path);

  // Commands.
  void newProject();
  void openProject();
  // File > Open of the chosen file; openProjectGiven does it for the file
  // named on the program's command line (arguments as QApplication gives).
  void openProject(const std::string& path);
  void openProjectGiven(const QStringList& arguments);
  void save();
  void saveAs();
  void showHelp();
  void showAbout();
  void editOptions();
  void editPreferences();
  // What OK in the preferences dialog does: its values stored, the module
  // started or stopped as asked.
  void takePreferences(const PreferencesDialog& dialog);
  void startTabulation();
  void viewResults();
  // Shows a page with the desktop's program, else (or with internalViewer) in
  // the results window; a file that cannot be read gives a message.
  void showDocument(const std::string& path, bool internalViewer);
  // Whether the window may close now; stops the tools when it may.
  bool mayClose();
  // The height the tree may take when the splitter is dragged.
  static int allowedTreeHeight(int wanted);

  ProgramSettings settings;

  QMenu* menuFile = nullptr;
  QAction* menuFileOpen = nullptr;
  QAction* menuFileNew = nullptr;
  QAction* menuFileSave = nullptr;
  QAction* menuFileSaveAs = nullptr;
  QAction* menuFilesDelim = nullptr;
  QAction* menuFileExit = nullptr;
  QMenu* menuEdit = nullptr;
  QAction* menuEditCreate = nullptr;
  QAction* menuEditClear = nullptr;
  QAction* menuEditRename = nullptr;
  QAction* menuEditCollapse = nullptr;
  QAction* menuEditOpenDelim = nullptr;
  QAction* menuEditOpen = nullptr;
  QMenu* menuProject = nullptr;
  QAction* menuProjectAddFiles = nullptr;
  QAction* menuProjectAddDir = nullptr;
  QAction* menuProjectDelim = nullptr;
  QAction* menuProjectRemove = nullptr;
  QAction* menuProjectOptionsDelim = nullptr;
  QAction* menuProjectOptions = nullptr;
  QAction* menuProjectPrefs = nullptr;
  QMenu* menuHelp = nullptr;
  QAction* menuHelpContents = nullptr;
  QAction* menuHelpAbout = nullptr;

  QToolBar* toolBar = nullptr;
  MarkableToolButton* tbOpenProject = nullptr;
  MarkableToolButton* tbSaveProject = nullptr;
  MarkableToolButton* tbAddFolders = nullptr;
  MarkableToolButton* tbAddFiles = nullptr;
  MarkableToolButton* tbCreate = nullptr;
  MarkableToolButton* tbDelete = nullptr;
  MarkableToolButton* tbClear = nullptr;
  MarkableToolButton* tbOptions = nullptr;
  MarkableToolButton* tbPrefs = nullptr;
  MarkableToolButton* tbStart = nullptr;
  MarkableToolButton* tbViewResults = nullptr;
  MarkableToolButton* tbQuit = nullptr;

  QSplitter* splitter = nullptr;
  ProjectTree* tree = nullptr;
  QPlainTextEdit* outputPane = nullptr;

  std::unique_ptr<TabulationRun> run;
  std::unique_ptr<MorphologyClient> morphology;
  // Created on first use and kept hidden between uses.
  ResultsWindow* resultsWindow = nullptr;
  // The pages of the rows' texts being written for another browser; last,
  // so that it stops before anything it reports to goes.
  std::unique_ptr<RowPagesJob> rowPages;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void setDefaults();
  void showInResultsWindow(const std::string& path);
  void writeRowPagesFor(const std::string& indexPath);
  void openInBrowser(const std::string& path, bool internalViewer);
  void createMenu();
  void createToolBar();
  void createPanes();
  void connectTree();
  void applyMenuLanguage(bool english);
  void applyToolTipLanguage(bool english);
  std::function<void()> command(void (MainWindow::*handler)());
  std::function<void()> treeCommand(void (ProjectTree::*handler)());
  MarkableToolButton* addToolButton(const char* name, int image,
                                    const std::function<void()>& handler);
  void closeWindow() { close(); }
  void showProjectTitle(const std::string& path);
};
