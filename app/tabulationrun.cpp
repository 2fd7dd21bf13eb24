// Start: the tabulation run. The project is saved to a temporary file, the
// engine is started on it, and Timer1 ticks pump the engine's lines into the
// output pane and advance the progress panel until the engine ends or the
// user stops it.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <filesystem>

#include <sys/wait.h>

#include "core/io/files.h"
#include "desktop.h"
#include "mainwindow.h"
#include "runprogresspanel.h"

namespace {

// Most bytes taken from the engine in one tick: an engine that prints without
// pause cannot hold the window inside one tick; the rest waits in the pipe.
constexpr std::size_t kMaxBytesPerTick = 1024 * 1024;

QString text(const char* en, const char* ru) {
  return QString::fromUtf8(AppSettings._Options.Language == "EN" ? en : ru);
}

// The pane is a list of lines; an empty document holds none.
int paneLineCount(const QPlainTextEdit* pane) {
  const QTextDocument* document = pane->document();
  return document->isEmpty() ? 0 : document->blockCount();
}

// Deletes lines from the top until at most `keep` remain (a negative `keep`
// counts as 0). The work is proportional to the lines deleted.
void trimPane(QPlainTextEdit* pane, int keep) {
  keep = std::max(keep, 0);
  const int surplus = paneLineCount(pane) - keep;
  if (surplus <= 0) return;
  if (keep == 0) {
    pane->clear();
    return;
  }
  QTextDocument* document = pane->document();
  QTextCursor cursor(document);
  cursor.setPosition(document->findBlockByNumber(surplus).position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

// Shows the bar and the percentage for the texts finished so far. The bar
// stops at its maximum; the percentage stays within 0..100.
void showProgress(RunProgressPanel& panel, int textsDone, int textCount) {
  panel.ProgressBar->setValue(std::min(1 + textsDone, panel.ProgressBar->maximum()));
  const long long percent =
      textCount > 0 ? std::min<long long>(100, textsDone * 100LL / textCount) : 100;
  panel.PrctCounter->setText(QStringLiteral("%1%").arg(percent));
}

// An engine that was killed may have left a page of the index half written
// beside the index; that page goes, nothing else.
void removeWhatTheEngineLeft(pid_t engine) {
  std::string index = AppSettings._Options.OutputFile;
  if (index.empty()) index = quistrel::joinPath(AppSettings.TempDir, "qs$index.htm");
  const std::filesystem::path folder = std::filesystem::path(index).parent_path();
  quistrel::io::removeTemporariesLeftBy(folder.empty() ? "." : folder.string(), engine);
}

}  // namespace

void MainWindow::tbStartClick() {
  if (!startRun()) return;
  // Timer1 ticks arrive inside the modal showing; the panel is closed by
  // resetForm1 when the engine ends, or by Stop.
  const QPointer<RunProgressPanel> panel = runPanel;
  const int result = panel->exec();
  runPanelClosed(result);
}

bool MainWindow::startRun() {
  if (tbStart->marked()) return false;
  if (!tbViewResults->marked()) {
    const auto answer = quistrel::dialogs().message(
        this, QStringLiteral("Confirm"),
        text("The results' index will be cleared. Do you want to start again?",
             "Индекс результатов будет очищен. Вы хотите начать заново?"),
        quistrel::MessageIcon::Question, quistrel::MessageButtons::OkCancel);
    if (answer != quistrel::Answer::Ok) return false;
  }

  const std::string folder = readyWorkingFolder();
  if (folder.empty()) return false;
  const std::string projectPath = quistrel::joinPath(folder, "qs$proj.qs");
  if (!SaveQSProject(projectPath)) return false;
  if (AppSettings.InputFileCount == 0) return false;

  if (!AppSettings.StartDir.empty()) QDir::setCurrent(QString::fromStdString(AppSettings.StartDir));
  auto& engine = AppSettings.EngineProcess;
  quistrel::StartChildProcess("qs.exe @@" + projectPath, engine);
  if (engine.Process == 0) {
    // Nothing is shown; the pipes are released rather than left to the next start.
    quistrel::CloseChildProcess(engine);
    return false;
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The pane keeps no edit history: a long run would otherwise keep its whole log.
  tOutput->setUndoRedoEnabled(false);
  tOutput->clear();
  tOutput->appendPlainText(text("Start word processing.", "Начат процесс обработки."));
  tbStart->setMarked(true);
  setTimer1Handler(&MainWindow::WaitTabulator);
  Timer1->start();

  runPanel = new RunProgressPanel(this);
  runPanel->move(x() + 130, y() + 180);
  PrctCounter = 0;
  AnimFrame = 0;
  runPanel->drawFrame(ImageList2.value(AnimFrame).pixmap(32, 32));
  runPanel->ProgressBar->setRange(0, AppSettings.InputFileCount + 1);
  runPanel->ProgressBar->setValue(1);
  runPanel->PrctCounter->setText(QStringLiteral("  0%"));
  return true;
}

void MainWindow::runPanelClosed(int result) {
  if (result != QDialog::Accepted) return;  // the run ended and resetForm1 closed the panel
  auto& engine = AppSettings.EngineProcess;
  const pid_t stopped = engine.Process;
  // A refused kill has been shown; the engine is forgotten all the same.
  if (quistrel::StopChildProcess(engine))
    removeWhatTheEngineLeft(stopped);
  else
    quistrel::CloseChildProcess(engine);
  engine.Process = 0;
  if (runPanel) {
    if (auto last = takeUnfinishedLine(runPanel->engineOutput)) {
      tOutput->appendPlainText(engineLineText(*last));
    }
  }
  tOutput->appendPlainText(text("Process was interrupted.", "Процесс обработки был прерван."));
  resetForm1();
  tbViewResults->setMarked(true);
}

void MainWindow::WaitTabulator() {
  if (!runPanel) return;  // no run in progress
  RunProgressPanel& panel = *runPanel;
  auto& engine = AppSettings.EngineProcess;

  AnimFrame = AnimFrame >= 3 ? 0 : AnimFrame + 1;
  panel.drawFrame(ImageList2.value(AnimFrame).pixmap(32, 32));
  trimPane(tOutput, AppSettings.OutBufSize);

  // Asked before reading: whatever the engine wrote before it ended is then
  // already in the pipe and is read below, not lost when the record closes.
  const bool ended = quistrel::childHasEnded(engine);

  std::vector<std::string> lines;
  std::size_t taken = 0;
  std::string chunk;
  while (taken < kMaxBytesPerTick) {
    const int count = quistrel::ReadPipe(engine.OutRead, chunk);
    if (count <= 0) break;
    taken += static_cast<std::size_t>(count);
    for (auto& line : splitEngineLines(panel.engineOutput, chunk)) lines.push_back(std::move(line));
  }
  if (ended) {
    if (auto last = takeUnfinishedLine(panel.engineOutput)) lines.push_back(std::move(*last));
  }

  if (!lines.empty()) {
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines) {
      if (isProgressLine(line)) ++PrctCounter;
      shown << engineLineText(line);
    }
    tOutput->appendPlainText(shown.join(QChar('\n')));
  }
  if (taken > 0) showProgress(panel, PrctCounter, AppSettings.InputFileCount);

  if (ended) {
    const pid_t finished = engine.Process;
    const bool killed = WIFSIGNALED(engine.exitStatus);
    quistrel::CloseChildProcess(engine);
    if (killed) removeWhatTheEngineLeft(finished);
    resetForm1();
  }
}
