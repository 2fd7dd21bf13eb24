// The preferences dialog and the main-window command that runs it.
#include "preferencesdialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/numbers.h"
#include "desktop.h"
#include "dialogwidgets.h"
#include "language.h"
#include "mainwindow.h"
#include "morphologyclient.h"

namespace {

// Positions of "English" and "Russian" in cbLanguage, which are added in that order in
// createControls; loadFromSettings selects an entry by these and storeSettings reads the choice
// back through them.
constexpr int kEnglishEntry = 0;
constexpr int kRussianEntry = 1;

}  // namespace

// The labels, check boxes and Cancel button stay without text until loadFromSettings calls
// setCaptions, so the dialog is meant to be loaded before it is shown.
PreferencesDialog::PreferencesDialog(QWidget* parent) : EscapeProofDialog(parent) {
  setObjectName(QStringLiteral("Form2"));
  setWindowIcon(QIcon(QStringLiteral(":/images/quistrel.svg")));
  setModal(true);
  setSizeGripEnabled(true);
  createControls();
  move(150, 100);
}

// Every control is a child of Panel1. Buddies, layout, tab chain and signal connections are set up
// here once, and values and captions come later from loadFromSettings.
void PreferencesDialog::createControls() {
  Panel1 = newNamed<QWidget>(this, "Panel1");
  QWidget* p = Panel1;
  labelFileFilter = newNamed<QLabel>(p, "labelFileFilter");
  cbFileFilter = newEditableBox(p, "cbFileFilter");
  cbFileFilter->addItems({"*.htm", "*.txt", "*.*"});
  isSubDirSearch = newNamed<QCheckBox>(p, "isSubDirSearch");
  isShowPrompts = newNamed<QCheckBox>(p, "isShowPrompts");
  isLoadMorpho = newNamed<QCheckBox>(p, "isLoadMorpho");
  isUnloadMorpho = newNamed<QCheckBox>(p, "isUnloadMorpho");
  // Stays disabled until loadFromSettings finds the morphology module running.
  isUnloadMorpho->setEnabled(false);
  isWordBrowser = newNamed<QCheckBox>(p, "isWordBrowser");
  labelLanguage = newNamed<QLabel>(p, "labelLanguage");
  cbLanguage = newEditableBox(p, "cbLanguage");
  cbLanguage->addItems({"English", "Russian"});
  labelTempDir = newNamed<QLabel>(p, "labelTempDir");
  edTempDir = newNamed<QLineEdit>(p, "edTempDir");
  btTempDir = newNamed<QToolButton>(p, "Button1");
  btTempDir->setText(QStringLiteral("..."));
  // A tool button takes no focus by default; this one is in the tab order.
  btTempDir->setFocusPolicy(Qt::StrongFocus);
  lbOutBufSize = newNamed<QLabel>(p, "lbOutBufSize");
  edOutBufSize = newNamed<QLineEdit>(p, "edOutBufSize");
  btOK = newPushButton(p, "btOK");
  btOK->setText(QStringLiteral("OK"));
  btCancel = newPushButton(p, "btCancel");

  // A buddy lets the label's mnemonic move the focus to its field.
  labelFileFilter->setBuddy(cbFileFilter);
  labelLanguage->setBuddy(cbLanguage);
  labelTempDir->setBuddy(edTempDir);
  lbOutBufSize->setBuddy(edOutBufSize);
  layOutControls();

  // Each neighbouring pair is chained with setTabOrder, so these 12 widgets need 11 calls and Tab
  // visits them in this order.
  QWidget* chain[] = {cbFileFilter,   isSubDirSearch, isShowPrompts, isLoadMorpho,
                      isUnloadMorpho, isWordBrowser,  cbLanguage,    edTempDir,
                      btTempDir,      edOutBufSize,   btOK,          btCancel};
  for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);

  connect(btOK, &QPushButton::clicked, this, &PreferencesDialog::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &PreferencesDialog::btCancelClick);
  connect(btTempDir, &QToolButton::clicked, this, &PreferencesDialog::chooseTempDir);
  // Key presses in the filter box go through eventFilter before the box handles them.
  cbFileFilter->installEventFilter(this);
}

void PreferencesDialog::layOutControls() {
  QWidget* p = Panel1;
  // One column, top to bottom in the order of the tab chain.
  auto* column = new QVBoxLayout(p);
  column->setContentsMargins(29, 4, 16, 16);
  // Puts the widgets on one horizontal line. A non-zero stretchAfter adds a trailing stretch that
  // keeps them at their minimum size on the left, while 0 lets them take the whole width, as the
  // temp-dir edit and its button do.
  const auto row = [column](std::initializer_list<QWidget*> widgets, int stretchAfter = 1) {
    auto* line = new QHBoxLayout;
    for (QWidget* w : widgets) line->addWidget(w);
    if (stretchAfter) line->addStretch(stretchAfter);
    column->addLayout(line);
  };
  column->addWidget(labelFileFilter);
  row({cbFileFilter});
  cbFileFilter->setMinimumWidth(220);
  column->addSpacing(8);
  column->addWidget(isSubDirSearch);
  column->addWidget(isShowPrompts);
  column->addWidget(isLoadMorpho);
  column->addWidget(isUnloadMorpho);
  column->addWidget(isWordBrowser);
  column->addSpacing(8);
  column->addWidget(labelLanguage);
  row({cbLanguage});
  cbLanguage->setMinimumWidth(123);
  column->addSpacing(8);
  column->addWidget(labelTempDir);
  row({edTempDir, btTempDir}, 0);
  edTempDir->setMinimumWidth(236);
  btTempDir->setFixedWidth(33);
  column->addSpacing(8);
  column->addWidget(lbOutBufSize);
  row({edOutBufSize});
  edOutBufSize->setFixedWidth(68);
  column->addSpacing(16);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addStretch(1);
  buttons->addWidget(btCancel);
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addStretch(1);
  btOK->setMinimumWidth(75);
  btCancel->setMinimumWidth(82);

  // Panel1 fills the whole dialog with no outer margin.
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(Panel1);
}

// Picks the English or Russian literal for each caption and decodes it as UTF-8. The OK caption is
// the same in both languages and is set in createControls.
void PreferencesDialog::setCaptions(bool english) {
  const auto text = [english](const char* en, const char* ru) {
    return QString::fromUtf8(english ? en : ru);
  };
  setWindowTitle(text("Preferences", "Настройки"));
  labelFileFilter->setText(text("File filter:", "Фильтр для файлов:"));
  labelLanguage->setText(text("Interface language:", "Язык интерфейса:"));
  isSubDirSearch->setText(text("search into subdirectories", "смотреть файлы в поддиректориях"));
  isShowPrompts->setText(text("ask confirmations", "запрашивать подтверждения"));
  isLoadMorpho->setText(text("start morphology module", "подключить морфологический модуль"));
  isUnloadMorpho->setText(text("stop morphology module", "отключить морфологический модуль"));
  isWordBrowser->setText(
      text("use internal browser of results", "встроенный обозреватель результатов"));
  btCancel->setText(text("Cancel", "Отмена"));
  labelTempDir->setText(text("Temp directory", "Папка для временных файлов"));
  lbOutBufSize->setText(text("Output buffer size (lines):", "Размер буфера вывода (строк):"));
}

// Only the first character is checked: "4.0" and "9" pass, while "10.1" fails because '1' is below
// '4', and an empty string fails.
bool PreferencesDialog::browserVersionUsable(const std::string& version) {
  return !version.empty() && version.front() >= '4' && version.front() <= '9';
}

// Captions follow options.Language. If the module is running, "start" shows checked but disabled
// and "stop" is enabled. If it is not running, "start" is enabled only when the module program is
// present, and "stop" is disabled.
void PreferencesDialog::loadFromSettings(const ProgramSettings& settings, ModuleState module) {
  const auto& options = settings.options;
  const bool english = isEnglish(options.Language);
  cbFileFilter->setEditText(QString::fromStdString(options.FileFilter));
  edTempDir->setText(QString::fromStdString(settings.tempDir));
  edOutBufSize->setText(QString::number(settings.outputLines));
  setCaptions(english);

  isWordBrowser->setEnabled(browserVersionUsable(settings.browserVersion));
  isLoadMorpho->setChecked(module.running);
  isLoadMorpho->setEnabled(!module.running && module.programPresent);
  isUnloadMorpho->setChecked(false);
  isUnloadMorpho->setEnabled(module.running);

  isSubDirSearch->setChecked(options.SubDirSearch);
  isShowPrompts->setChecked(options.ShowPrompts);
  isWordBrowser->setChecked(options.UseInternalBrowser);
  // Selecting an entry also puts its text into the edit part, so storeSettings sees a matching
  // index and text.
  cbLanguage->setCurrentIndex(english ? kEnglishEntry : kRussianEntry);
}

void PreferencesDialog::storeSettings(ProgramSettings& settings) const {
  auto& options = settings.options;
  // Typed text that names no entry counts as no entry selected.
  const bool englishChosen = cbLanguage->currentIndex() == kEnglishEntry &&
                             cbLanguage->currentText() == cbLanguage->itemText(kEnglishEntry);
  options.Language = englishChosen ? "EN" : "RU";
  options.FileFilter = cbFileFilter->currentText().toStdString();
  // The output pane keeps a count of lines, which cannot be negative.
  settings.outputLines = std::max(0, quistrel::NumberOrZero(edOutBufSize->text().toStdString()));
  settings.tempDir = edTempDir->text().toStdString();
  options.SubDirSearch = isSubDirSearch->isChecked();
  options.ShowPrompts = isShowPrompts->isChecked();
  options.UseInternalBrowser = isWordBrowser->isChecked();
}

// `running` is the module state at the time OK is taken, not at load. If both boxes are checked,
// Stop wins when running and Start wins when not. A box that contradicts the current state gives
// Keep.
PreferencesDialog::ModuleChoice PreferencesDialog::moduleChoice(bool running) const {
  if (isUnloadMorpho->isChecked() && running) return ModuleChoice::Stop;
  if (isLoadMorpho->isChecked() && !running) return ModuleChoice::Start;
  return ModuleChoice::Keep;
}

void PreferencesDialog::btOKClick() { accept(); }

void PreferencesDialog::btCancelClick() { reject(); }

// The edit changes only when SelectFolder reports a choice, so cancelling the folder picker leaves
// the old text.
void PreferencesDialog::chooseTempDir() {
  QString folder;
  if (SelectFolder(QStringLiteral("Select Temp directory"), folder, this)) {
    edTempDir->setText(folder);
  }
}

// Runs from eventFilter before the box sees the key. Return, Enter and Insert append the typed
// filter when entryIndexIgnoringCase finds no entry for it, and Delete removes the entry it finds.
// For example, "*.doc" plus Enter appends it, and "*.txt" plus Delete removes the listed "*.txt".
void PreferencesDialog::cbFileFilterKeyDown(int key) {
  const QString filter = cbFileFilter->currentText();
  const int entry = entryIndexIgnoringCase(cbFileFilter, filter);
  // A change of the list may replace the edit text; the text and the caret
  // are put back so that the key then acts in the edit part as usual.
  const int caret = cbFileFilter->lineEdit()->cursorPosition();
  const auto keepText = [this, &filter, caret] {
    cbFileFilter->setEditText(filter);
    cbFileFilter->lineEdit()->setCursorPosition(caret);
  };
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Insert:
      // Empty text is never added, and text that already has an entry is not added twice.
      if (!filter.isEmpty() && entry < 0) {
        cbFileFilter->addItem(filter);
        keepText();
      }
      break;
    case Qt::Key_Delete:
      if (entry >= 0) {
        cbFileFilter->removeItem(entry);
        keepText();
      }
      break;
    default:
      break;
  }
}

// The key is never consumed: the base result is always returned, so the box still processes the
// key after cbFileFilterKeyDown.
bool PreferencesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == cbFileFilter) {
    cbFileFilterKeyDown(static_cast<QKeyEvent*>(event)->key());
  }
  return QDialog::eventFilter(watched, event);
}

void MainWindow::editPreferences() {
  // exec runs a nested event loop during which the dialog may be destroyed. The QPointer then
  // turns null, so takePreferences is skipped, and deleting a null pointer does nothing.
  QPointer<PreferencesDialog> dialog = new PreferencesDialog(this);
  dialog->loadFromSettings(settings, {morphology->running(), morphology->programPresent()});
  const int result = dialog->exec();
  if (dialog && result == QDialog::Accepted) takePreferences(*dialog);
  delete dialog;
  // Runs after both OK and Cancel, so the window's language is reapplied either way.
  applyLanguage();
}

// Settings are stored first, and the module is then started or stopped according to the dialog,
// judged against its state at this moment.
void MainWindow::takePreferences(const PreferencesDialog& dialog) {
  dialog.storeSettings(settings);
  switch (dialog.moduleChoice(morphology->running())) {
    case PreferencesDialog::ModuleChoice::Stop:
      morphology->unload();
      break;
    case PreferencesDialog::ModuleChoice::Start:
      morphology->start();
      break;
    case PreferencesDialog::ModuleChoice::Keep:
      break;
  }
}
