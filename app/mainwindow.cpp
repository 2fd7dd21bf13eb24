// The main window: start-up, the program-wide settings, the menu and toolbar,
// the interface language and the run-state marks.
#include "mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/text/codepage.h"
#include "desktop.h"
#include "runprogresspanel.h"

ProgramSettings AppSettings;

const QIcon& imageListIcon(int index) {
  // Kept for the life of the process: icons must not outlive the application
  // object in static destructors.
  static const auto* icons = [] {
    auto* list = new QList<QIcon>;
    for (int i = 0; i < 18; ++i) {
      *list << QIcon(QStringLiteral(":/images/image%1.svg").arg(i, 2, 10, QChar('0')));
    }
    *list << QIcon();
    return list;
  }();
  return icons->at(index >= 0 && index < 18 ? index : 18);
}

void MarkableToolButton::setMarked(bool value) {
  isMarked = value;
  // Re-apply the style sheet so the [marked="true"] highlight follows.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  resize(588, 492);
  setWindowIcon(QIcon(":/images/quistrel.svg"));
  for (int i = 0; i < 18; ++i) ImageList1 << imageListIcon(i);
  for (int i = 0; i < 4; ++i) ImageList2 << QIcon(QStringLiteral(":/images/anim%1.svg").arg(i));

  createMenu();
  createToolBar();

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  createTree();
  tOutput = new QPlainTextEdit(Splitter1);
  tOutput->setObjectName("tOutput");
  // Out of the Tab chain; a click gives it the focus, so its text can be copied.
  tOutput->setFocusPolicy(Qt::ClickFocus);
  tOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Splitter1->addWidget(TreeView1);
  Splitter1->addWidget(tOutput);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStyleSheet("QSplitter::handle { background: white; }");
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = Splitter1->sizes();
    const int tree = Splitter1CanResize(sizes[0]);
    if (tree != sizes[0]) Splitter1->setSizes({tree, sizes[0] + sizes[1] - tree});
  });
  setCentralWidget(Splitter1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &MainWindow::onTimer1);

  FormCreate();
}

MainWindow::~MainWindow() = default;

void MainWindow::FormCreate() {
  AppSettings.TitlePrefix = kTitlePrefix;
  setWindowTitle(QString::fromStdString(AppSettings.TitlePrefix));
  AppSettings.ComSpec = GetEnvVar("COMSPEC");
  if (AppSettings.ComSpec.empty()) AppSettings.ComSpec = quistrel::findProgram("qscmd");
  AppSettings.TempDir = defaultTempDir();
  // The tools run where qsm.ini and the help file lie (the program's folder,
  // or share/quistrel of an installed program); else in the current folder.
  AppSettings.StartDir = quistrel::programDataFolder();
  if (AppSettings.StartDir.empty()) AppSettings.StartDir = QDir::currentPath().toStdString();
  AppSettings.EngineProcess.Process = 0;
  AppSettings.MorphoProcess.Process = 0;
  tOutput->setReadOnly(true);
  AppSettings.OutBufSize = 100;
  AppSettings.ProjectFile.clear();
  AppSettings._Options = quistrel::Options{};
  tbViewResults->setMarked(true);

  TreeView1->clear();
  for (const char* text : {"Input Texts Set", "Exclusions Set"}) {
    auto* root = new QTreeWidgetItem(TreeView1, QStringList(QString::fromUtf8(text)));
    setNodeImages(root, kImageFolder, kImageOpenFolder);
  }
  SetLanguage();

  Splitter1->setSizes({height() - 150, 150});
  tOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont outputFont = tOutput->font();
  outputFont.setPointSize(10);
  tOutput->setFont(outputFont);
  tOutput->setStyleSheet("QPlainTextEdit { background: black; color: white; }");

  AppSettings.BrowserVersion = GetBrowserVersion();
  quistrel::InitCodePageTables();
}

std::string MainWindow::readyWorkingFolder() {
  QString failure;
  const std::string folder = workingFolder(AppSettings.TempDir, failure);
  if (folder.empty()) {
    quistrel::dialogs().message(this, QApplication::applicationName(), failure,
                                quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
  }
  return folder;
}

void MainWindow::createMenu() {
  const auto addMenu = [this](const char* name) {
    QMenu* menu = menuBar()->addMenu(QString());
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
  };
  const auto addItem = [this](QMenu* menu, const char* name, void (MainWindow::*handler)()) {
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  const auto addSeparator = [](QMenu* menu, const char* name, bool enabled) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(name);
    separator->setEnabled(enabled);
    return separator;
  };

  menuFile = addMenu("menuFile");
  menuFileOpen = addItem(menuFile, "menuFileOpen", &MainWindow::menuFileOpenClick);
  menuFileNew = addItem(menuFile, "menuFileNew", &MainWindow::menuFileNewClick);
  menuFileSave = addItem(menuFile, "menuFileSave", &MainWindow::menuFileSaveClick);
  menuFileSaveAs = addItem(menuFile, "menuFileSaveAs", &MainWindow::menuFileSaveAsClick);
  menuFilesDelim = addSeparator(menuFile, "menuFilesDelim", false);
  menuFileExit = addItem(menuFile, "menuFileExit", &MainWindow::menuFileExitClick);

  menuEdit = addMenu("menuEdit");
  menuEditCreate = addItem(menuEdit, "menuEditCreate", &MainWindow::CreateFolder);
  menuEditClear = addItem(menuEdit, "menuEditClear", &MainWindow::ClearFolder);
  menuEditRename = addItem(menuEdit, "menuEditRename", &MainWindow::RenameFolder);
  menuEditCollapse = addItem(menuEdit, "menuEditCollapse", &MainWindow::menuEditCollapseClick);
  N3 = addSeparator(menuEdit, "N3", true);
  menuEditOpen = addItem(menuEdit, "menuEditOpen", &MainWindow::OpenItem);

  menuProject = addMenu("menuProject");
  menuProjectAddFiles = addItem(menuProject, "menuProjectAddFiles", &MainWindow::AddFiles);
  menuProjectAddDir = addItem(menuProject, "menuProjectAddDir", &MainWindow::AddFolders);
  menuProjectDelim = addSeparator(menuProject, "menuProjectDelim", false);
  menuProjectRemove = addItem(menuProject, "menuProjectRemove", &MainWindow::DeleteItem);
  N1 = addSeparator(menuProject, "N1", true);
  menuProjectOptions = addItem(menuProject, "menuProjectOptions", &MainWindow::editOptions);
  menuProjectPrefs = addItem(menuProject, "menuProjectPrefs", &MainWindow::editPreferences);

  menuHelp = addMenu("menuHelp");
  menuHelpContents = addItem(menuHelp, "menuHelpContents", &MainWindow::menuHelpContentsClick);
  menuHelpAbout = addItem(menuHelp, "menuHelpAbout", &MainWindow::menuHelpAboutClick);
}

MarkableToolButton* MainWindow::addToolButton(const char* name, int image,
                                              void (MainWindow::*handler)()) {
  auto* button = new MarkableToolButton(ToolBar1);
  button->setObjectName(name);
  button->setIcon(ImageList1.value(image));
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(31, 30);
  button->setAutoRaise(true);
  connect(button, &QToolButton::clicked, this, handler);
  ToolBar1->addWidget(button);
  return button;
}

void MainWindow::createToolBar() {
  ToolBar1 = addToolBar(QString());
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFixedHeight(40);
  ToolBar1->setIconSize(QSize(24, 24));
  ToolBar1->setStyleSheet(
      "QToolButton[marked=\"true\"] { background: #ffe08a; border: 1px solid #b8860b;"
      " border-radius: 3px; }");
  const auto separator = [this] { ToolBar1->addSeparator(); };

  separator();
  tbOpenProject = addToolButton("tbOpenProject", 0, &MainWindow::menuFileOpenClick);
  tbSaveProject = addToolButton("tbSaveProject", 1, &MainWindow::menuFileSaveClick);
  tbAddFolders = addToolButton("tbAddFolders", 2, &MainWindow::AddFolders);
  tbAddFiles = addToolButton("tbAddFiles", 3, &MainWindow::AddFiles);
  tbCreate = addToolButton("tbCreate", 4, &MainWindow::CreateFolder);
  tbDelete = addToolButton("tbDelete", 5, &MainWindow::DeleteItem);
  tbClear = addToolButton("tbClear", 6, &MainWindow::ClearFolder);
  separator();
  tbOptions = addToolButton("tbOptions", 7, &MainWindow::editOptions);
  tbPrefs = addToolButton("tbPrefs", 17, &MainWindow::editPreferences);
  separator();
  tbStart = addToolButton("tbStart", 8, &MainWindow::tbStartClick);
  separator();
  tbViewResults = addToolButton("tbViewResults", 10, &MainWindow::tbViewResultsClick);
  separator();
  tbQuit = addToolButton("tbQuit", 11, &MainWindow::tbQuitClick);
}

void MainWindow::createTree() {
  TreeView1 = new ProjectTreeWidget(this, Splitter1);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setColumnCount(1);
  TreeView1->setIndentation(23);
  TreeView1->setIconSize(QSize(24, 24));
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView1->setDragDropMode(QAbstractItemView::InternalMove);
  TreeView1->setDragEnabled(true);
  TreeView1->setAcceptDrops(true);
  TreeView1->setDropIndicatorShown(true);
  // The selected node shows its selected image, the others their image.
  connect(TreeView1, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            if (previous) showNodeImage(previous, false);
            if (current) showNodeImage(current, true);
          });
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1DblClick(); });
}

void MainWindow::SetLanguage() {
  const bool english = AppSettings._Options.Language == "EN";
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

  if (QTreeWidgetItem* first = TreeView1->topLevelItem(0)) {
    first->setText(0, text("Input Texts Set", "Множество Входных Текстов"));
    if (QTreeWidgetItem* second = TreeView1->topLevelItem(1)) {
      second->setText(0, text("Exclusions Set", "Множество Исключений"));
    }
  }
}

void MainWindow::resetForm1() {
  Timer1->stop();
  if (runPanel) {
    runPanel->close();
    runPanel->deleteLater();
    runPanel = nullptr;
  }
  tbStart->setMarked(false);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  tbStart->setEnabled(true);
  tbViewResults->setMarked(false);
}

void MainWindow::setTimer1Handler(void (MainWindow::*handler)()) { timer1Handler = handler; }

void MainWindow::onTimer1() {
  if (timer1Handler) (this->*timer1Handler)();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (FormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}
