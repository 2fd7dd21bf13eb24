// The main window MainWindow and the program-wide settings it owns.
#pragma once

#include <QAction>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdint>
#include <string>

#include "core/project/options.h"
#include "platform/childprocess.h"

class QToolBar;
class RunProgressPanel;
class ResultsWindow;

// The program's values, one instance for the life of the process.
struct ProgramSettings {
  std::string TitlePrefix;
  std::string BrowserVersion;
  std::string ProjectFile;
  std::string ComSpec;
  std::string TempDir;
  std::string StartDir;
  quistrel::Options _Options;
  std::int32_t OutBufSize = 100;
  std::int32_t InputFileCount = 0;
  quistrel::ChildProcess EngineProcess;
  quistrel::ChildProcess MorphoProcess;
};

extern ProgramSettings AppSettings;

inline constexpr const char* kTitlePrefix = "Quistrel v2.2.3 ";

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

class MainWindow;

// The tree view of the project: hands keys, label edits and node drops to
// the main window's handlers.
class ProjectTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  ProjectTreeWidget(MainWindow* form, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

 private:
  MainWindow* form;
};

// Picture `index` of ImageList1 (an empty icon outside 0..17).
const QIcon& imageListIcon(int index);

// A node's image and selected image (indices into ImageList1).
void setNodeImages(QTreeWidgetItem* node, int image, int selectedImage);
int nodeImage(const QTreeWidgetItem* node);
int nodeSelectedImage(const QTreeWidgetItem* node);

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Start-up, language, run state.
  void FormCreate();
  void SetLanguage();
  void resetForm1();
  // The handler Timer1 calls on each tick; switched by whoever starts its work.
  void setTimer1Handler(void (MainWindow::*handler)());
  bool timer1HandlerIs(void (MainWindow::*handler)()) const { return timer1Handler == handler; }

  // Project tree.
  QTreeWidgetItem* TargetNode();
  void SetItemImage(const QString& path, QTreeWidgetItem* node);
  void AddFiles();
  void AddFolders();
  // False (after its message) when the list exists but cannot be read.
  bool AddFilesFromFile(const QString& fileName, int& count);
  void CreateFolder();
  void RenameFolder();
  void DeleteItem();
  void ClearFolder();
  void OpenItem();
  void menuEditCollapseClick();
  bool TreeView1Editing(QTreeWidgetItem* node);
  void TreeView1Edited(QTreeWidgetItem* node, const QString& text);
  bool TreeView1DragOver(QTreeWidgetItem* source, QTreeWidgetItem* target);
  void TreeView1DragDrop(QTreeWidgetItem* source, QTreeWidgetItem* target);
  // Returns whether the key was handled.
  bool TreeView1KeyDown(int key, Qt::KeyboardModifiers modifiers);
  void TreeView1DblClick();
  // A node is a file item exactly when its text names an existing file now.
  static bool isFileItem(const QTreeWidgetItem* node);

  // Project file.
  bool SaveQSProject(const std::string& path);
  bool LoadQSProject(const std::string& path);
  void writeWordForms(std::vector<std::string>& forms);

  // Main window commands.
  void menuFileOpenClick();
  // File > Open of the chosen file; openProjectGiven does it for the file
  // named on the program's command line (arguments as QApplication gives).
  void openProject(const std::string& path);
  void openProjectGiven(const QStringList& arguments);
  void menuFileNewClick();
  void menuFileSaveClick();
  void menuFileSaveAsClick();
  void menuFileExitClick();
  void tbQuitClick();
  void menuHelpContentsClick();
  void menuHelpAboutClick();
  // Whether the window may close now.
  bool FormClose();
  int Splitter1CanResize(int newTreeHeight);

  // Tabulation run.
  void tbStartClick();
  void WaitTabulator();
  // tbStartClick in its two halves around the panel's modal showing, so a
  // run can be driven without a nested event loop: startRun returns whether
  // a run began (runPanel then waits to be shown); runPanelClosed takes the
  // panel's result (1 = Stop).
  bool startRun();
  void runPanelClosed(int result);

  // Morphology module.
  void WaitMorpho();

  // Dialogs and results.
  void editOptions();
  void editPreferences();
  void tbViewResultsClick();
  void openWebBrowser(const std::string& path);
  // The program's working folder inside TempDir (see workingFolder); empty,
  // the reason shown, when it cannot be used.
  std::string readyWorkingFolder();
  // Shows a page with the desktop's program, else (or with internalViewer) in
  // the results window; a file that cannot be read gives a message.
  void showDocument(const std::string& path, bool internalViewer);

  // Controls, named as the program names them.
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
  QAction* N3 = nullptr;
  QAction* menuEditOpen = nullptr;
  QMenu* menuProject = nullptr;
  QAction* menuProjectAddFiles = nullptr;
  QAction* menuProjectAddDir = nullptr;
  QAction* menuProjectDelim = nullptr;
  QAction* menuProjectRemove = nullptr;
  QAction* N1 = nullptr;
  QAction* menuProjectOptions = nullptr;
  QAction* menuProjectPrefs = nullptr;
  QMenu* menuHelp = nullptr;
  QAction* menuHelpContents = nullptr;
  QAction* menuHelpAbout = nullptr;

  QToolBar* ToolBar1 = nullptr;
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

  QTreeWidget* TreeView1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QPlainTextEdit* tOutput = nullptr;
  QTimer* Timer1 = nullptr;
  QList<QIcon> ImageList1;  // 18 images, 24 x 24
  QList<QIcon> ImageList2;  // 4 animation frames, 32 x 32

  // Run state kept beside AppSettings.
  RunProgressPanel* runPanel = nullptr;
  int PrctCounter = 0;
  int AnimFrame = 0;

  // The results window, created on first use and kept hidden between uses.
  ResultsWindow* resultsWindow = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createMenu();
  void createToolBar();
  void createTree();
  MarkableToolButton* addToolButton(const char* name, int image, void (MainWindow::*handler)());
  void onTimer1();
  void showNodeImage(QTreeWidgetItem* node, bool selected);

  void (MainWindow::*timer1Handler)() = nullptr;
};

// Images of ImageList1 by role.
enum ImageIndex {
  kImageFolder = 12,
  kImageOpenFolder = 13,
  kImageWebPage = 14,
  kImageTextFile = 15,
  kImageOtherFile = 16,
};
