// The results window.
#include "resultswindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <utility>

#include <sys/wait.h>

#include "concordanceview.h"
#include "core/engine/indexwriter.h"
#include "core/engine/rowpages.h"
#include "core/engine/rowtexts.h"
#include "core/io/files.h"
#include "core/markup/markup.h"
#include "core/text/codepage.h"
#include "core/text/strings.h"
#include "desktop.h"
#include "language.h"

namespace {

constexpr int kMarkupTick = 200;  // ms between two looks at the running tool

// Addresses the control reports for its own pages (error pages and the like)
// are not file paths.
bool isControlPage(const std::string& url) { return url.empty() || url.front() != '/'; }

// Writes a list file whole, as a new file renamed into place; the reason on
// failure.
std::optional<QString> writeListFile(const std::string& folder, const char* name,
                                     const std::string& bytes) {
  const std::string path = quistrel::joinPath(folder, name);
  if (const quistrel::io::FileError failure = quistrel::io::replaceFile(path, bytes))
    return QString("Cannot create file \"%1\". %2")
        .arg(QString::fromStdString(path), QString::fromStdString(failure.reason));
  return std::nullopt;
}

// A markup tool that was killed may have left its copy half written beside
// the copy's place; that file goes, nothing else.
void removeWhatTheToolLeft(const std::string& markedAddress, pid_t tool) {
  const std::filesystem::path folder =
      std::filesystem::path(addressPath(markedAddress)).parent_path();
  if (!folder.empty()) quistrel::io::removeTemporariesLeftBy(folder.string(), tool);
}

// The last line the tool wrote ("zb: <reason>"), without its line end.
std::string toolMessage(const std::string& output) {
  std::string text = output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t lineStart = text.find_last_of('\n');
  return lineStart == std::string::npos ? text : text.substr(lineStart + 1);
}

}  // namespace

std::string fileAddress(const std::string& path) {
  if (isControlPage(path)) return path;
  return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
}

std::string addressPath(const std::string& address) {
  return QUrl(QString::fromStdString(address)).toLocalFile().toStdString();
}

ResultsWindow::ResultsWindow(std::unique_ptr<quistrel::BrowserControl> control,
                             std::string workingFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), ownedBrowser(std::move(control)) {
  WorkingFolder = std::move(workingFolder);
  setObjectName("wbForm");
  setWindowTitle("wbForm");
  setGeometry(122, 95, 596, 447);
  setWindowIcon(QIcon(":/images/results_window.svg"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(32);
  btnGoBack = addButton("btnGoBack", "back", 10, &ResultsWindow::goBack);
  btnGoForward = addButton("btnGoForward", "forward", 50, &ResultsWindow::goForward);
  btnStop = addButton("btnStop", "stop", 90, &ResultsWindow::stopDownload);
  btnGoHome = addButton("btnGoHome", "home", 130, &ResultsWindow::goHome);
  btnGoFirst = addButton("btnGoFirst", "first", 194, &ResultsWindow::goFirst);
  btnGoPrev = addButton("btnGoPrev", "prev", 234, &ResultsWindow::goPrevious);
  btnGoNext = addButton("btnGoNext", "next", 274, &ResultsWindow::goNext);
  btnGoLast = addButton("btnGoLast", "last", 314, &ResultsWindow::goLast);
  btnConcordance = addButton("btnConcordance", "concordance", 378, nullptr);
  btnConcordance->setCheckable(true);
  btnConcordance->setToolTip(
      "Concordance: click a text link of a row to list every occurrence of its item");
  QIcon stopIcon(":/images/stop.svg");
  stopIcon.addFile(":/images/stop_disabled.svg", QSize(), QIcon::Disabled);
  btnStop->setIcon(stopIcon);
  // The history buttons carry no hint.
  btnStop->setToolTip("Stop Download");
  btnGoHome->setToolTip("Back To Index");
  btnGoFirst->setToolTip("First Item");
  btnGoPrev->setToolTip("Previous Item");
  btnGoNext->setToolTip("Next Item");
  btnGoLast->setToolTip("Last Item");
  makeFindAndSave();
  layout->addWidget(Panel1);

  browser = ownedBrowser.get();
  browser->setEvents(this);
  QWidget* view = browser->widget();
  if (!view) view = new QWidget(this);
  view->setObjectName("browser");
  layout->addWidget(view, 1);

  statusBar = new QStatusBar(this);
  statusBar->setObjectName("StatusBar1");
  statusBar->setSizeGripEnabled(false);
  statusBar->setFixedHeight(25);
  statusBar->setBackgroundRole(QPalette::Window);
  statusLabel = new QLabel(statusBar);
  statusLabel->setTextFormat(Qt::PlainText);
  statusBar->addWidget(statusLabel, 1);
  layout->addWidget(statusBar);

  timer = new QTimer(this);
  timer->setObjectName("markupTimer");
  timer->setInterval(100);
  connect(timer, &QTimer::timeout, this, &ResultsWindow::waitForMarkup);

  reset();
}

ResultsWindow::~ResultsWindow() {
  // Nothing the control reports while it goes may reach a half-gone window.
  browser->setEvents(nullptr);
  if (MarkupProcess.Process != 0) quistrel::StopChildProcess(MarkupProcess);
  quistrel::CloseChildProcess(MarkupProcess);
}

// Right of the buttons: the find box (Ctrl+F) and Save table as....
void ResultsWindow::makeFindAndSave() {
  auto* strip = new QHBoxLayout(Panel1);
  strip->setContentsMargins(420, 3, 6, 3);  // right of the concordance button
  findBox = new QLineEdit(Panel1);
  findBox->setObjectName("findBox");
  findBox->setClearButtonEnabled(true);
  findBox->setMaximumWidth(260);
  findBox->setPlaceholderText("Find item (Ctrl+F)");
  findBox->setToolTip(
      "Rows whose item starts with the text, on every page; * and ? match as in a template. "
      "Enter goes to the next one.");
  connect(findBox, &QLineEdit::textEdited, this, [this] { findItem(false); });
  connect(findBox, &QLineEdit::returnPressed, this, [this] { findItem(true); });
  strip->addWidget(findBox, 1);
  btnSaveTable = new QToolButton(Panel1);
  btnSaveTable->setObjectName("btnSaveTable");
  btnSaveTable->setText("Save table as...");
  btnSaveTable->setToolTip("Save the index's rows as CSV or tab-separated text");
  connect(btnSaveTable, &QToolButton::clicked, this, &ResultsWindow::saveTableAs);
  strip->addWidget(btnSaveTable);
  auto* focusFind = new QShortcut(QKeySequence::Find, this);
  connect(focusFind, &QShortcut::activated, this, [this] {
    findBox->setFocus(Qt::ShortcutFocusReason);
    findBox->selectAll();
  });
}

QToolButton* ResultsWindow::addButton(const char* name, const char* image, int left,
                                      void (ResultsWindow::*handler)()) {
  auto* button = new QToolButton(Panel1);
  button->setObjectName(name);
  button->setIcon(QIcon(QString(":/images/%1.svg").arg(image)));
  button->setIconSize(QSize(28, 28));
  button->setAutoRaise(true);
  button->setGeometry(left, 0, 32, 32);
  if (handler)
    connect(button, &QToolButton::clicked, this, [this, handler] { std::invoke(handler, this); });
  return button;
}

QString ResultsWindow::statusText() const { return statusLabel->text(); }

QString ResultsWindow::localized(const char* english, const char* russian) const {
  return inLanguage(Language, english, russian);
}

QString ResultsWindow::occurrenceText() const {
  return localized("occurrence %1 of %2", "вхождение %1 из %2").arg(AnchorIndex).arg(AnchorCount);
}

void ResultsWindow::showRowWhenShown(const std::string& address, const std::string& row,
                                     const QString& status) {
  rowPageAddress = address;
  rowToShow = row;
  rowStatus = status;
}

bool ResultsWindow::isRowTextsPage(const std::string& url) const {
  return !RowTextsPage.empty() && fileAddress(url) == fileAddress(RowTextsPage);
}

void ResultsWindow::setStatusText(const std::string& text) {
  statusLabel->setText(QString::fromStdString(text));
}

void ResultsWindow::reset() {
  btnGoHome->setEnabled(false);
  btnGoBack->setEnabled(false);
  btnGoForward->setEnabled(false);
  btnStop->setEnabled(false);
  hideNavButtons();
  timer->stop();
  HomeAddress.clear();
  MarkupProcess = quistrel::ChildProcess{};
  DeleteMarkedFiles = 1;
  MarkedShown = false;
  MarkupOutDir.clear();
  MarkupCodePage = "WIN";
  rowToShow.clear();
}

void ResultsWindow::browseDoc(const std::string& path) {
  IndexPath = path;
  // A new run may have rewritten the index at the same path: its rows are read again.
  finder = RowFinder();
  MarkedShown = false;
  BrowseState = BrowsingState::Other;
  browser->Navigate(fileAddress(path));
}

// Only the copy the tool reported writing where the window asked for it: a
// page that took the copy's place in view (a refresh, a redirect) is never it.
void ResultsWindow::deleteMarkedCopy() {
  const std::string copy = addressPath(MarkedAddress);
  if (DeleteMarkedFiles == 1 && MarkedShown && mayDeleteMarkedCopy(copy, LastMarkup, MarkupOutDir))
    QFile::remove(QString::fromStdString(copy));
}

bool ResultsWindow::isReportedCopy(const std::string& url) const {
  return LastMarkup && fileAddress(url) == MarkedAddress &&
         fileAddress(LastMarkup->copyPath) == MarkedAddress;
}

void ResultsWindow::closeDown() {
  // A tool still running when the window closes is ended with its bar, so no
  // tool runs unwatched and no bar is left behind for the next View Results.
  if (MarkupProcess.Process != 0) stopMarkupTool();
  deleteMarkedCopy();
  reset();
  // Its concordances go with it: their lines lead into this window.
  for (ConcordanceView* view : findChildren<ConcordanceView*>()) view->close();
  // The page and its renderer are let go; the next View Results loads the index again.
  browser->Unload();
}

void ResultsWindow::closeEvent(QCloseEvent* event) {
  closeDown();
  event->accept();  // hidden, kept for the next View Results
}

void ResultsWindow::newWindowRequested(bool& cancel) { cancel = true; }

void ResultsWindow::statusTextChanged(const std::string& text) {
  if (!text.empty()) setStatusText(text);
}

void ResultsWindow::commandStateChanged(int command, bool enable) {
  switch (command) {
    case quistrel::kCommandUpdate:
      if (BrowseState != BrowsingState::Marking) btnStop->setEnabled(browser->Busy());
      break;
    case quistrel::kCommandNavigateForward:
      btnGoForward->setEnabled(DeleteMarkedFiles == 0 && enable);
      break;
    case quistrel::kCommandNavigateBack:
      btnGoBack->setEnabled(DeleteMarkedFiles == 0 && enable);
      break;
    default:
      btnStop->setEnabled(true);
      break;
  }
}

void ResultsWindow::goBack() { browser->GoBack(); }
void ResultsWindow::goForward() { browser->GoForward(); }

void ResultsWindow::removeMarkupBar() {
  if (MarkupBar) {
    statusBar->removeWidget(MarkupBar);
    delete MarkupBar.data();
  }
  MarkupBar = nullptr;
}

void ResultsWindow::stopMarkupTool() {
  const pid_t tool = MarkupProcess.Process;
  // A refusal is shown; the tool is let go rather than left in the record,
  // so a later markup starts from an empty record.
  if (stopChild(MarkupProcess)) removeWhatTheToolLeft(MarkedAddress, tool);
  removeMarkupBar();
  timer->stop();
  BrowseState = BrowsingState::IndexShown;
}

void ResultsWindow::stopDownload() {
  if (MarkupProcess.Process != 0) stopMarkupTool();
  browser->Stop();
}

void ResultsWindow::goHome() {
  hideNavButtons();
  if (MarkedShown) {
    showRowWhenShown(ReturnAddress, ReturnRow);
    browser->Navigate(ReturnAddress);
  } else if (isRowTextsPage(addressPath(CurrentAddress)) && !RowTextsFromAddress.empty()) {
    showRowWhenShown(RowTextsFromAddress, RowTextsFromRow);
    browser->Navigate(RowTextsFromAddress);
  } else {
    browser->Navigate(HomeAddress);
  }
  deleteMarkedCopy();
  MarkedShown = false;
  btnGoHome->setEnabled(false);
}

void ResultsWindow::hideNavButtons() {
  btnGoFirst->hide();
  btnGoLast->hide();
  btnGoPrev->hide();
  btnGoNext->hide();
}

void ResultsWindow::showNavButtons() {
  btnGoFirst->show();
  btnGoLast->show();
  btnGoPrev->show();
  btnGoNext->show();
  btnGoPrev->setEnabled(true);
  btnGoNext->setEnabled(true);
}

void ResultsWindow::beforeNavigate(const std::string& URL, bool& Cancel) {
  // A step between the occurrences of the copy in view says which one it is.
  if (MarkedShown && AnchorIndex > 0 && fileAddress(URL) == CurrentAddress)
    statusLabel->setText(occurrenceText());
  else
    setStatusText(URL);
  if (isControlPage(URL)) return;
  if (HomeAddress.empty()) HomeAddress = fileAddress(URL);
  if (BrowseState != BrowsingState::IndexShown) return;

  // The clicked link must sit directly in a cell of a row with at least two
  // cells; anything else is an ordinary link.
  if (!CurrentDocument) return;
  const std::optional<quistrel::ClickedRow> row = browser->ActiveElementRow();
  if (!row) return;
  if (row->className == "navbar") return;
  if (!row->cells || row->cells->size() < 2) return;
  const std::string& word = (*row->cells)[1];
  if (word.empty()) return;
  // "+N": the row's texts beyond those it links, in a page of their own
  // (the link leads to the pages of the rows' texts, or in an index of an
  // earlier version to the list of row texts).
  if (isSameFile(URL, quistrel::engine::rowTextsPath(IndexPath)) ||
      isIndexPage(URL, quistrel::engine::rowTextsPagePath(IndexPath, 0))) {
    Cancel = true;
    RowTextsFromCells = *row->cells;
    showRowTexts((*row->cells)[0], word);
    return;
  }
  // A text on the page of a row's texts stands for that row of the index.
  const std::vector<std::string>& indexRow =
      isRowTextsPage(addressPath(CurrentAddress)) && !RowTextsFromCells.empty() ? RowTextsFromCells
                                                                                : *row->cells;
  if (btnConcordance->isChecked()) {
    Cancel = true;
    ReturnRow = std::string(quistrel::trimBlanks((*row->cells)[0]));
    showConcordance(indexRow);
    return;
  }

  // A text whose copy would take the place of the index (a text named
  // "qs$index.htm") is opened as it is.
  const std::string copyPath = quistrel::markup::markedCopyPath(URL, MarkupOutDir);
  if (isIndexPage(copyPath, IndexPath)) {
    BrowseState = BrowsingState::Other;
    return;
  }
  ReturnAddress = CurrentAddress;
  ReturnRow = std::string(quistrel::trimBlanks((*row->cells)[0]));
  Cancel = markSource(URL, wordsToMark(indexRow, URL));
}

std::vector<std::string> ResultsWindow::wordsToMark(const std::vector<std::string>& cells,
                                                    const std::string& text) const {
  // A row counted by dictionary form stands for the forms counted under it
  // in that text.
  std::string error;
  const std::optional<ConcordanceSource> source =
      readConcordanceSource(concordanceProject(), error);
  if (!source) return {cells.at(1)};
  std::vector<std::string> forms = rowItems(cells, source->options);
  const std::optional<std::vector<TextForms>> byText = formsByText(cells, forms);
  if (!byText) return forms;
  for (const TextForms& listed : *byText)
    if (!listed.forms.empty() && isSameFile(text, listed.path)) return listed.forms;
  return forms;
}

std::optional<std::vector<TextForms>> ResultsWindow::formsByText(
    const std::vector<std::string>& cells, const std::vector<std::string>& forms) const {
  // An index without the list, or a row of one form: every form everywhere.
  std::uint64_t number = 0;
  const std::string_view shown = quistrel::trimBlanks(cells.at(0));
  if (forms.size() < 2 ||
      std::from_chars(shown.data(), shown.data() + shown.size(), number).ec != std::errc())
    return std::nullopt;
  std::string error;
  return rowFormsByText(IndexPath, number, cells.at(1), forms, error);
}

bool ResultsWindow::markSource(const std::string& source, const std::vector<std::string>& words) {
  MarkedSource = source;
  MarkedAddress = fileAddress(quistrel::markup::markedCopyPath(source, MarkupOutDir));
  LastMarkup.reset();
  markupOutput.clear();
  PendingOccurrence = 0;

  // One tool at a time: a markup that replaces a running one ends it first.
  if (MarkupProcess.Process != 0) stopMarkupTool();

  const std::optional<pid_t> process = startMarkup(source, words, MarkupOutDir);
  if (!process) return false;
  if (*process == 0) {
    BrowseState = BrowsingState::Other;
    return false;
  }
  showMarkupBar();
  timer->setInterval(kMarkupTick);
  timer->start();
  setStatusText(MarkedAddress);
  BrowseState = BrowsingState::Marking;
  return true;
}

std::string ResultsWindow::concordanceProject() const {
  return quistrel::joinPath(WorkingFolder, "qs$proj.qs");
}

bool ResultsWindow::runMatchesCase() const {
  std::string error;
  const std::optional<ConcordanceSource> source =
      readConcordanceSource(concordanceProject(), error);
  return source && !source->options.IgnoreCase;
}

void ResultsWindow::showConcordance(const std::vector<std::string>& cells) {
  const std::string& item = cells.at(1);
  std::string error;
  const std::optional<ConcordanceSource> source =
      readConcordanceSource(concordanceProject(), error);
  if (!source) {
    quistrel::dialogs().message(
        this, QApplication::applicationName(),
        QString("The concordance of \"%1\" needs the project of the last run (%2): %3")
            .arg(QString::fromStdString(item), QString::fromStdString(concordanceProject()),
                 QString::fromStdString(error)),
        quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
    return;
  }
  const std::vector<std::string> forms = rowItems(cells, source->options);
  std::vector<std::vector<std::string>> formsOfText;
  if (const std::optional<std::vector<TextForms>> byText = formsByText(cells, forms))
    for (const TextForms& listed : *byText) formsOfText.push_back(listed.forms);
  auto* view = new ConcordanceView(item, forms, *source, this, std::move(formsOfText));
  connect(view, &ConcordanceView::occurrenceChosen, this, &ResultsWindow::markOccurrence);
  view->show();
  Concordance = view;
}

void ResultsWindow::markOccurrence(const std::string& path, const std::string& item,
                                   int occurrence) {
  const std::string copyPath = quistrel::markup::markedCopyPath(path, MarkupOutDir);
  if (isIndexPage(copyPath, IndexPath)) return;
  // From a marked copy the way back still leads to the index.
  if (MarkedShown) {
    hideNavButtons();
    deleteMarkedCopy();
    MarkedShown = false;
  } else {
    ReturnAddress = CurrentAddress;
  }
  if (markSource(path, {item})) {
    PendingOccurrence = occurrence;
  } else {
    browser->Navigate(fileAddress(path));
  }
  raise();
  activateWindow();
}

void ResultsWindow::showMarkupBar() {
  MarkupBar = new QProgressBar(this);
  MarkupBar->setObjectName("MarkupBar");
  MarkupBar->setOrientation(Qt::Horizontal);
  MarkupBar->setRange(1, 10);
  MarkupBar->setValue(1);
  MarkupBar->setTextVisible(false);
  MarkupBar->setFixedSize(100, statusBar->height() - 8);
  statusBar->addPermanentWidget(MarkupBar);
}

std::optional<pid_t> ResultsWindow::startMarkup(const std::string& Source,
                                                const std::vector<std::string>& Words,
                                                const std::string& OutDir) {
  const std::string item =
      quistrel::markup::wordsListBytes(Words, quistrel::codePageFromSetting(MarkupCodePage));
  const std::string folder =
      WorkingFolder.empty() ? QDir::currentPath().toStdString() : WorkingFolder;
  std::optional<QString> failure = writeListFile(folder, "words.lst", item);
  if (!failure) failure = writeListFile(folder, "source.lst", Source);
  if (failure) {
    quistrel::dialogs().message(this, QApplication::applicationName(), *failure,
                                quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
    return std::nullopt;
  }
  std::string command = "zb.exe " + std::string(quistrel::markup::kMarkupKey);
  if (!OutDir.empty()) command += " -o" + OutDir;
  // The index's items keep their letter case when its run did: "Дом" is then
  // not "дом", and the tool must not mark both. Always set, so that a value
  // the program inherited cannot decide.
  const std::string matchCase =
      std::string(quistrel::markup::kMatchCaseVariable) + (runMatchesCase() ? "=1" : "=0");
  quistrel::StartChildProcess(command, WorkingFolder, MarkupProcess, {matchCase});
  if (MarkupProcess.Process == 0) CloseChildProcess(MarkupProcess);  // no tool: let its pipes go
  return MarkupProcess.Process;
}

void ResultsWindow::drainMarkupOutput() {
  std::string piece;
  if (quistrel::ReadPipe(MarkupProcess.OutRead, piece) > 0) markupOutput += piece;
}

void ResultsWindow::waitForMarkup() {
  btnStop->setEnabled(true);
  if (MarkupBar) {
    if (MarkupBar->value() == MarkupBar->maximum())
      MarkupBar->setValue(MarkupBar->minimum());
    else
      MarkupBar->setValue(MarkupBar->value() + 1);
  }
  // Drained on every tick, so the tool never waits on a full pipe; what
  // each tick takes is added to what came before.
  drainMarkupOutput();
  if (!quistrel::childHasEnded(MarkupProcess)) return;
  drainMarkupOutput();
  LastMarkup = readMarkupReport(markupOutput);
  removeMarkupBar();
  timer->stop();
  const pid_t tool = MarkupProcess.Process;
  const bool killed = WIFSIGNALED(MarkupProcess.exitStatus);
  const bool refused =
      WIFEXITED(MarkupProcess.exitStatus) && WEXITSTATUS(MarkupProcess.exitStatus) != 0;
  if (refused) LastMarkup.reset();
  CloseChildProcess(MarkupProcess);
  if (killed) removeWhatTheToolLeft(MarkedAddress, tool);
  BrowseState = BrowsingState::Other;
  if (!refused) {
    browser->Navigate(MarkedAddress);
    return;
  }
  // No copy was made (zb never replaces a file it did not write): the text
  // opens unmarked, with the tool's reason in the status bar.
  MarkupMessage = toolMessage(markupOutput);
  browser->Navigate(MarkedSource);
}

void ResultsWindow::documentComplete(const std::string& URL) {
  if (!MarkupMessage.empty()) setStatusText(std::exchange(MarkupMessage, std::string()));
  if (MarkedShown) return;
  btnStop->setEnabled(false);
  CurrentAddress = fileAddress(URL);
  if (CurrentAddress != HomeAddress) btnGoHome->setEnabled(true);
  AnchorCount = 0;
  AnchorIndex = 0;
  CurrentDocument = browser->Document();
  if (!CurrentDocument) {
    quistrel::dialogs().message(
        this, QApplication::applicationName(),
        QString("The document %1 cannot be read as HTML.").arg(QString::fromStdString(URL)),
        quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
    return;
  }
  // Anchors count only in the copy asked for, and no more than the tool
  // reports making: a page cannot add occurrences of its own.
  if (isReportedCopy(URL)) {
    for (const std::string& id : CurrentDocument->spanIds) {
      if (quistrel::asciiLower(id.substr(0, 3)) == "zb_") ++AnchorCount;
    }
    AnchorCount = std::min(AnchorCount, LastMarkup->anchors);
  }
  if (AnchorCount >= 1) {
    showNavButtons();
    MarkedShown = true;
    btnGoBack->setEnabled(false);
    statusLabel->setText(localized("occurrences: %1", "вхождений: %1").arg(AnchorCount));
  } else {
    MarkedShown = false;
  }
  const std::string title = CurrentDocument->title.empty() ? URL : CurrentDocument->title;
  if (QWidget* active = QApplication::activeWindow())
    active->setWindowTitle(QString::fromStdString(title));
  BrowseState =
      title.starts_with("Word Index") && (isIndexPage(URL, IndexPath) || isRowTextsPage(URL))
          ? BrowsingState::IndexShown
          : BrowsingState::Other;
  if (!rowToShow.empty() && CurrentAddress == rowPageAddress) {
    if (BrowseState == BrowsingState::IndexShown) browser->ShowRow(rowToShow);
    if (!rowStatus.isEmpty()) statusLabel->setText(rowStatus);
    rowToShow.clear();
  }
  // A copy asked for from the concordance opens at the occurrence chosen there.
  if (MarkedShown && PendingOccurrence > 0) {
    AnchorIndex = std::min(PendingOccurrence, AnchorCount) - 1;
    goNext();
  }
  PendingOccurrence = 0;
}

void ResultsWindow::goFirst() {
  AnchorIndex = 1;
  btnGoPrev->setEnabled(false);
  btnGoNext->setEnabled(true);
  browser->Navigate(CurrentAddress + "#ZB_1");
  statusLabel->setText(occurrenceText());
}

void ResultsWindow::goPrevious() {
  if (AnchorIndex <= 1) {
    btnGoPrev->setEnabled(false);
    return;
  }
  btnGoNext->setEnabled(true);
  --AnchorIndex;
  browser->Navigate(CurrentAddress + "#ZB_" + std::to_string(AnchorIndex));
  statusLabel->setText(occurrenceText());
}

void ResultsWindow::goNext() {
  if (AnchorIndex >= AnchorCount) {
    btnGoNext->setEnabled(false);
    return;
  }
  btnGoPrev->setEnabled(true);
  ++AnchorIndex;
  browser->Navigate(CurrentAddress + "#ZB_" + std::to_string(AnchorIndex));
  statusLabel->setText(occurrenceText());
}

void ResultsWindow::goLast() {
  AnchorIndex = AnchorCount;
  btnGoPrev->setEnabled(true);
  btnGoNext->setEnabled(false);
  browser->Navigate(MarkedAddress + "#ZB_" + std::to_string(AnchorIndex));
  statusLabel->setText(occurrenceText());
}

void ResultsWindow::showRowTexts(const std::string& number, const std::string& item) {
  std::uint64_t row = 0;
  std::string error;
  const std::string folder =
      WorkingFolder.empty() ? QDir::currentPath().toStdString() : WorkingFolder;
  const std::string page = quistrel::joinPath(folder, "qs$texts.htm");
  const std::string trimmed(quistrel::trimBlanks(number));
  const auto [end, failed] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), row);
  std::optional<std::string> html;
  if (failed == std::errc() && end == trimmed.data() + trimmed.size())
    html = rowTextsPage(IndexPath, row, item, page, error);
  else
    error = "the row's number \"" + number + "\" is not a number";
  if (html) {
    if (const quistrel::io::FileError failure = quistrel::io::replaceFile(page, *html)) {
      error = failure.message;
      html.reset();
    }
  }
  if (!html) {
    quistrel::dialogs().message(
        this, QApplication::applicationName(),
        localized("The texts of \"%1\" cannot be listed: %2",
                  "Тексты единицы \"%1\" не удаётся перечислить: %2")
            .arg(QString::fromStdString(item), QString::fromStdString(error)),
        quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
    return;
  }
  RowTextsFromAddress = CurrentAddress;
  RowTextsFromRow = trimmed;
  RowTextsPage = page;
  browser->Navigate(fileAddress(page));
}

void ResultsWindow::findItem(bool next) {
  const QString text = findBox->text().trimmed();
  findBox->setStyleSheet(QString());
  if (text.isEmpty() || IndexPath.empty()) return;
  std::string error;
  if (finder.loadedIndex() != IndexPath && !finder.load(IndexPath, error)) {
    setStatusText(error);
    return;
  }
  const std::optional<RowFinder::Found> found = finder.find(text, next ? lastFound : 0);
  if (!found) {
    findBox->setStyleSheet("QLineEdit{background:#ffd0d0}");
    statusLabel->setText(
        localized("No item starts with \"%1\"", "Нет единицы, начинающейся с \"%1\"").arg(text));
    return;
  }
  lastFound = found->number;
  const std::string row = std::to_string(found->number);
  const QString status =
      localized("\"%1\": row %2, match %3 of %4", "\"%1\": строка %2, совпадение %3 из %4")
          .arg(text)
          .arg(found->number)
          .arg(found->match)
          .arg(found->matches);
  const std::string page = fileAddress(quistrel::engine::pagePath(IndexPath, found->page));
  if (!MarkedShown && BrowseState == BrowsingState::IndexShown && CurrentAddress == page) {
    browser->ShowRow(row);
    statusLabel->setText(status);
    return;
  }
  if (MarkedShown) goHome();
  showRowWhenShown(page, row, status);
  browser->Navigate(page);
}

void ResultsWindow::saveTableAs() {
  quistrel::FileDialogRequest request;
  request.title = localized("Save table as", "Сохранить таблицу как");
  request.filter =
      "CSV, a row per item|*.csv|CSV, a row per item and text|*.csv|"
      "Tab-separated, a row per item|*.tsv|Tab-separated, a row per item and text|*.tsv";
  request.defaultExtension = ".csv";
  request.mustExist = false;
  request.fileName =
      QString::fromStdString(std::filesystem::path(IndexPath).stem().string() + ".csv");
  const std::optional<QString> chosen = quistrel::dialogs().saveFile(this, request);
  if (!chosen || !confirmOverwrite(this, *chosen)) return;
  const quistrel::engine::TableLayout layout{request.filterIndex >= 3
                                                 ? quistrel::engine::TableFormat::Tsv
                                                 : quistrel::engine::TableFormat::Csv,
                                             request.filterIndex % 2 == 0};
  std::string error;
  const std::optional<std::size_t> rows =
      saveTable(IndexPath, chosen->toStdString(), layout, error);
  if (!rows) {
    quistrel::dialogs().message(
        this, QApplication::applicationName(),
        localized("The table cannot be saved: %1", "Таблицу не удаётся сохранить: %1")
            .arg(QString::fromStdString(error)),
        quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
    return;
  }
  statusLabel->setText(
      localized("%1 rows saved to %2", "%1 строк сохранено в %2").arg(*rows).arg(*chosen));
}
