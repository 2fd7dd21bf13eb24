// The main window: start-up, the menu and toolbar, the interface language,
// and the parts it owns.
#include "mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <functional>

#include "core/project/locations.h"
#include "core/text/codepage.h"
#include "desktop.h"
#include "language.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "resultswindow.h"
#include "rowpagesjob.h"
#include "tabulationrun.h"

// The [marked="true"] selector is matched when the button is polished, so after the flag changes
// unpolish and polish make the toolbar's style sheet match again, and update repaints the button.
void MarkableToolButton::setMarked(bool value) {
  isMarked = value;
  // Re-apply the style sheet so the [marked="true"] highlight follows.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

// The widgets come first because setDefaults, run last, marks tbViewResults, resets the tree's
// roots and sizes the splitter; all of these must exist by then.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  resize(588, 492);
  setWindowIcon(QIcon(":/images/quistrel.svg"));
  createMenu();
  createToolBar();
  createPanes();
  run = std::make_unique<TabulationRun>(*this);
  morphology = std::make_unique<MorphologyClient>(settings, this);
  rowPages = std::make_unique<RowPagesJob>();
  setDefaults();
}

MainWindow::~MainWindow() = default;

// Fills settings before applyLanguage, which reads the options' language, and after resetRoots, so
// that both root sets get their captions.
void MainWindow::setDefaults() {
  setWindowTitle(QString::fromUtf8(kTitlePrefix));
  // COMSPEC wins when set; otherwise the interpreter is whatever findProgram finds for "qscmd",
  // possibly empty.
  settings.commandInterpreter = qEnvironmentVariable("COMSPEC").toStdString();
  if (settings.commandInterpreter.empty()) {
    settings.commandInterpreter = quistrel::findProgram("qscmd");
  }
  settings.tempDir = quistrel::temporaryFolder();
  // The tools run where qsm.ini and the help file lie (the program's folder,
  // or share/quistrel of an installed program); else in the current folder.
  settings.startDir = quistrel::programDataFolder();
  if (settings.startDir.empty()) settings.startDir = QDir::currentPath().toStdString();
  settings.browserVersion = GetBrowserVersion();
  settings.documentOpener = openWithDesktop;
  // While View Results is marked, viewResults returns at once; openProject marks it again after
  // each load.
  tbViewResults->setMarked(true);
  tree->resetRoots();
  applyLanguage();
  // Asks for 150 pixels for the output pane and the rest for the tree; QSplitter scales the pair
  // to the height it really has.
  splitter->setSizes({height() - 150, 150});
  quistrel::InitCodePageTables();
}

// The splitter holds the tree above a read-only black output pane. Dragging the handle is bounded
// by allowedTreeHeight, and extra height on resize goes to the tree.
void MainWindow::createPanes() {
  splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  splitter->setHandleWidth(3);
  splitter->setChildrenCollapsible(false);
  tree = new ProjectTree(settings, splitter);
  outputPane = new QPlainTextEdit(splitter);
  outputPane->setObjectName("tOutput");
  // Out of the Tab chain; a click gives it the focus, so its text can be copied.
  outputPane->setFocusPolicy(Qt::ClickFocus);
  outputPane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  outputPane->setReadOnly(true);
  outputPane->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont outputFont = outputPane->font();
  outputFont.setPointSize(10);
  outputPane->setFont(outputFont);
  outputPane->setStyleSheet("QPlainTextEdit { background: black; color: white; }");
  // Must follow the creation of outputPane, since the tree's report signal is connected to its
  // appendPlainText.
  connectTree();
  splitter->addWidget(tree);
  splitter->addWidget(outputPane);
  // Only the tree stretches, so the output pane keeps its height when the window grows.
  splitter->setStretchFactor(0, 1);
  splitter->setStyleSheet("QSplitter::handle { background: white; }");
  // Holds the tree to at least allowedTreeHeight and keeps the total height, e.g. sizes {10, 400}
  // become {32, 378}; when the tree is already tall enough nothing is set, so the handler does not
  // feed on itself.
  connect(splitter, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = splitter->sizes();
    const int treeHeight = allowedTreeHeight(sizes[0]);
    if (treeHeight != sizes[0]) splitter->setSizes({treeHeight, sizes[0] + sizes[1] - treeHeight});
  });
  setCentralWidget(splitter);
}

void MainWindow::connectTree() {
  connect(tree, &ProjectTree::helpRequested, this, &MainWindow::showHelp);
  connect(tree, &ProjectTree::openRequested, this, qOverload<>(&MainWindow::openProject));
  connect(tree, &ProjectTree::saveAsRequested, this, &MainWindow::saveAs);
  connect(tree, &ProjectTree::report, outputPane, &QPlainTextEdit::appendPlainText);
}

QString MainWindow::localized(const char* english, const char* russian) const {
  return inLanguage(settings.options.Language, english, russian);
}

// Menus and items are made with empty captions; applyLanguage sets the texts in the options'
// language.
void MainWindow::createMenu() {
  const auto addMenu = [this](const char* name) {
    QMenu* menu = menuBar()->addMenu(QString());
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
  };
  // With this as the context object, the connection ends when the window is destroyed.
  const auto addItem = [this](QMenu* menu, const char* name, const std::function<void()>& handler) {
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  // Separators take an object name and an enabled state given per call; menuFilesDelim and
  // menuProjectDelim are made disabled, N3 and N1 enabled.
  const auto addSeparator = [](QMenu* menu, const char* name, bool enabled) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(name);
    separator->setEnabled(enabled);
    return separator;
  };

  menuFile = addMenu("menuFile");
  menuFileOpen = addItem(menuFile, "menuFileOpen", command(&MainWindow::openProject));
  menuFileNew = addItem(menuFile, "menuFileNew", command(&MainWindow::newProject));
  menuFileSave = addItem(menuFile, "menuFileSave", command(&MainWindow::save));
  menuFileSaveAs = addItem(menuFile, "menuFileSaveAs", command(&MainWindow::saveAs));
  menuFilesDelim = addSeparator(menuFile, "menuFilesDelim", false);
  menuFileExit = addItem(menuFile, "menuFileExit", command(&MainWindow::closeWindow));

  menuEdit = addMenu("menuEdit");
  menuEditCreate = addItem(menuEdit, "menuEditCreate", treeCommand(&ProjectTree::createFolder));
  menuEditClear = addItem(menuEdit, "menuEditClear", treeCommand(&ProjectTree::clearFolder));
  menuEditRename = addItem(menuEdit, "menuEditRename", treeCommand(&ProjectTree::renameFolder));
  menuEditCollapse = addItem(menuEdit, "menuEditCollapse", treeCommand(&ProjectTree::collapse));
  menuEditOpenDelim = addSeparator(menuEdit, "N3", true);
  menuEditOpen = addItem(menuEdit, "menuEditOpen", treeCommand(&ProjectTree::openItem));

  menuProject = addMenu("menuProject");
  menuProjectAddFiles =
      addItem(menuProject, "menuProjectAddFiles", treeCommand(&ProjectTree::addFiles));
  menuProjectAddDir =
      addItem(menuProject, "menuProjectAddDir", treeCommand(&ProjectTree::addFolder));
  menuProjectDelim = addSeparator(menuProject, "menuProjectDelim", false);
  menuProjectRemove =
      addItem(menuProject, "menuProjectRemove", treeCommand(&ProjectTree::deleteItem));
  menuProjectOptionsDelim = addSeparator(menuProject, "N1", true);
  menuProjectOptions =
      addItem(menuProject, "menuProjectOptions", command(&MainWindow::editOptions));
  menuProjectPrefs =
      addItem(menuProject, "menuProjectPrefs", command(&MainWindow::editPreferences));

  menuHelp = addMenu("menuHelp");
  menuHelpContents = addItem(menuHelp, "menuHelpContents", command(&MainWindow::showHelp));
  menuHelpAbout = addItem(menuHelp, "menuHelpAbout", command(&MainWindow::showAbout));
}

// The commands call through std::invoke rather than ->*: GCC 12's vptr check
// takes a member-pointer call on a captured this for one on the closure.
std::function<void()> MainWindow::command(void (MainWindow::*handler)()) {
  // The member pointer is bound now, but the call happens on each trigger.
  return [this, handler] { std::invoke(handler, this); };
}

std::function<void()> MainWindow::treeCommand(void (ProjectTree::*handler)()) {
  // The tree member is read when the command runs, not when the lambda is made.
  return [this, handler] { std::invoke(handler, tree); };
}

// Each button takes its icon from treeImage by index, a fixed 31x30 size and auto-raise, and is
// added to the toolbar in call order.
MarkableToolButton* MainWindow::addToolButton(const char* name, int image,
                                              const std::function<void()>& handler) {
  auto* button = new MarkableToolButton(toolBar);
  button->setObjectName(name);
  button->setIcon(treeImage(image));
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(31, 30);
  button->setAutoRaise(true);
  connect(button, &QToolButton::clicked, this, handler);
  toolBar->addWidget(button);
  return button;
}

void MainWindow::createToolBar() {
  toolBar = addToolBar(QString());
  toolBar->setObjectName("ToolBar1");
  toolBar->setMovable(false);
  toolBar->setFixedHeight(40);
  toolBar->setIconSize(QSize(24, 24));
  // Set on the toolbar so that it reaches every button inside it; this is the highlight that
  // setMarked brings back.
  toolBar->setStyleSheet(
      "QToolButton[marked=\"true\"] { background: #ffe08a; border: 1px solid #b8860b;"
      " border-radius: 3px; }");
  const auto separator = [this] { toolBar->addSeparator(); };

  separator();
  tbOpenProject = addToolButton("tbOpenProject", 0, command(&MainWindow::openProject));
  tbSaveProject = addToolButton("tbSaveProject", 1, command(&MainWindow::save));
  tbAddFolders = addToolButton("tbAddFolders", 2, treeCommand(&ProjectTree::addFolder));
  tbAddFiles = addToolButton("tbAddFiles", 3, treeCommand(&ProjectTree::addFiles));
  tbCreate = addToolButton("tbCreate", 4, treeCommand(&ProjectTree::createFolder));
  tbDelete = addToolButton("tbDelete", 5, treeCommand(&ProjectTree::deleteItem));
  tbClear = addToolButton("tbClear", 6, treeCommand(&ProjectTree::clearFolder));
  separator();
  tbOptions = addToolButton("tbOptions", 7, command(&MainWindow::editOptions));
  tbPrefs = addToolButton("tbPrefs", 17, command(&MainWindow::editPreferences));
  separator();
  tbStart = addToolButton("tbStart", 8, command(&MainWindow::startTabulation));
  separator();
  tbViewResults = addToolButton("tbViewResults", 10, command(&MainWindow::viewResults));
  separator();
  tbQuit = addToolButton("tbQuit", 11, command(&MainWindow::closeWindow));
}

// A root's caption is set only when that root exists, and the second only when the first does.
void MainWindow::applyLanguage() {
  const bool english = isEnglish(settings.options.Language);
  applyMenuLanguage(english);
  applyToolTipLanguage(english);
  if (QTreeWidgetItem* first = tree->topLevelItem(0)) {
    first->setText(0, localized("Input Texts Set", "Множество Входных Текстов"));
    if (QTreeWidgetItem* second = tree->topLevelItem(1)) {
      second->setText(0, localized("Exclusions Set", "Множество Исключений"));
    }
  }
}

// Both caption helpers choose by one flag worked out once in applyLanguage, so menus and tooltips
// always share a language.
void MainWindow::applyMenuLanguage(bool english) {
  const auto text = [english](const char* en, const char* ru) {
    return QString::fromUtf8(english ? en : ru);
  };
  menuFile->setTitle(text("File", "Файл"));
  menuFileOpen->setText(text("Open", "Открыть"));
  menuFileNew->setText(text("New", "Новый"));
  menuFileSave->setText(text("Save", "Сохранить"));
  menuFileSaveAs->setText(text("Save As", "Сохранить Как"));
  menuFileExit->setText(text("Exit", "Выход"));
  menuEdit->setTitle(text("Edit", "Правка"));
  menuEditCreate->setText(text("Create New Folder", "Создать Раздел"));
  menuEditClear->setText(text("Clear", "Очистить"));
  menuEditRename->setText(text("Rename", "Переименовать"));
  menuEditCollapse->setText(text("Collapse", "Свернуть"));
  menuEditOpen->setText(text("Open Item", "Открыть пункт"));
  menuProject->setTitle(text("Project", "Проект"));
  menuProjectAddFiles->setText(text("Add File(s) to Project", "Добавить Файл(ы) к Проекту"));
  menuProjectAddDir->setText(text("Add Directory", "Добавить Директорию"));
  menuProjectRemove->setText(text("Remove from Project", "Удалить из Проекта"));
  menuProjectOptions->setText(text("Project's Options", "Опции Проекта"));
  menuProjectPrefs->setText(text("Preferences", "Настройки"));
  menuHelp->setTitle(text("Help", "Помощь"));
  menuHelpContents->setText(text("Help Contents", "Содержание"));
  menuHelpAbout->setText(text("About", "О Программе"));
}

// Every toolbar button made in createToolBar gets a tooltip here.
void MainWindow::applyToolTipLanguage(bool english) {
  const auto text = [english](const char* en, const char* ru) {
    return QString::fromUtf8(english ? en : ru);
  };

  tbOpenProject->setToolTip(text("Open project file", "Открыть файл проекта"));
  tbSaveProject->setToolTip(text("Save current project to file", "Сохранить текущий проект"));
  tbAddFolders->setToolTip(
      text("Add file directory to the project", "Добавить к проекту директорию с файлами"));
  tbAddFiles->setToolTip(text("Add text file(s) to the project", "Добавить к проекту файл(ы)"));
  tbCreate->setToolTip(
      text("Create new folder in the project tree", "Создать новый раздел в структуре проекта"));
  tbDelete->setToolTip(text("Delete current file or folder from the project tree",
                            "Удалить текущий файл или раздел из структуры проекта"));
  tbClear->setToolTip(text("Clear current folder in the project tree",
                           "Очистить текущий раздел в структуре проекта"));
  tbOptions->setToolTip(text("Set project options", "Задать параметры проекта"));
  tbPrefs->setToolTip(text("Set preferences", "Настройки"));
  tbStart->setToolTip(text("Start word processing", "Начать обработку словоформ"));
  tbViewResults->setToolTip(text("View results", "Просмотреть результаты"));
  tbQuit->setToolTip(text("Exit from the program", "Выйти из программы"));
}

// File > Exit and the Quit button call close(), so they too come here. Ignoring the event keeps
// the window open; mayClose has already stopped the tools when it returns true.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (mayClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}
