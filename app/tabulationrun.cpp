// The tabulation run.
#include "tabulationrun.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include <sys/wait.h>

#include "core/io/files.h"
#include "core/project/locations.h"
#include "core/text/strings.h"
#include "desktop.h"
#include "mainwindow.h"
#include "runprogresspanel.h"

namespace {

// Most bytes taken from the engine in one tick: an engine that prints without
// pause cannot hold the window inside one tick; the rest waits in the pipe.
constexpr std::size_t kMaxBytesPerTick = 1024 * 1024;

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
  panel.percentLabel->setText(QStringLiteral("%1%").arg(percent));
}

// An engine that was killed may have left a page of the index half written
// beside the index; that page goes, nothing else.
void removeWhatTheEngineLeft(const ProgramSettings& settings, pid_t engine) {
  const std::string index = quistrel::indexPath(settings.options, settings.tempDir);
  const std::filesystem::path folder = std::filesystem::path(index).parent_path();
  quistrel::io::removeTemporariesLeftBy(folder.empty() ? "." : folder.string(), engine);
}

}  // namespace

TabulationRun::TabulationRun(MainWindow& window) : QObject(&window), window(window) {
  for (int i = 0; i < 4; ++i) {
    animationFrames << QIcon(QStringLiteral(":/images/anim%1.svg").arg(i));
  }
  timer = new QTimer(this);
  timer->setObjectName("runTimer");
  timer->setInterval(1000);
  connect(timer, &QTimer::timeout, this, &TabulationRun::tick);
}

TabulationRun::~TabulationRun() { stopEngine(); }

void TabulationRun::startModal() {
  if (!start()) return;
  // Ticks arrive inside the modal showing; the panel is closed by finish
  // when the engine ends, or by Stop.
  const QPointer<RunProgressPanel> shown = panel;
  const int result = shown->exec();
  panelClosed(result);
}

bool TabulationRun::start() {
  if (window.tbStart->marked()) return false;
  if (!window.tbViewResults->marked()) {
    const auto answer = quistrel::dialogs().message(
        &window, QStringLiteral("Confirm"),
        window.localized("The results' index will be cleared. Do you want to start again?",
                         "Индекс результатов будет очищен. Вы хотите начать заново?"),
        quistrel::MessageIcon::Question, quistrel::MessageButtons::OkCancel);
    if (answer != quistrel::Answer::Ok) return false;
  }
  const ProgramSettings& settings = window.settings;
  const std::string folder = readyWorkingFolder(settings.tempDir, &window);
  if (folder.empty()) return false;
  const std::string projectPath = quistrel::joinPath(folder, "qs$proj.qs");
  if (!window.saveProject(projectPath)) return false;
  if (settings.textCount == 0) return false;

  quistrel::StartChildProcess("qs.exe @@" + projectPath, settings.startDir, engine);
  if (engine.Process == 0) {
    // Nothing is shown; the pipes are released rather than left to the next start.
    quistrel::CloseChildProcess(engine);
    return false;
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  QPlainTextEdit* pane = window.outputPane;
  // The pane keeps no edit history: a long run would otherwise keep its whole log.
  pane->setUndoRedoEnabled(false);
  pane->clear();
  pane->appendPlainText(window.localized("Start word processing.", "Начат процесс обработки."));
  window.tbStart->setMarked(true);
  timer->start();

  panel = new RunProgressPanel(&window);
  panel->move(window.x() + 130, window.y() + 180);
  textsDone = 0;
  animationFrame = 0;
  panel->drawFrame(animationFrames.value(animationFrame).pixmap(32, 32));
  panel->ProgressBar->setRange(0, settings.textCount + 1);
  panel->ProgressBar->setValue(1);
  panel->percentLabel->setText(QStringLiteral("  0%"));
  return true;
}

void TabulationRun::panelClosed(int result) {
  if (result != QDialog::Accepted) return;  // the run ended and finish closed the panel
  const pid_t stopped = engine.Process;
  // A refused stop has been shown; the engine is forgotten all the same.
  if (stopChild(engine)) removeWhatTheEngineLeft(window.settings, stopped);
  if (panel) {
    if (auto last = takeUnfinishedLine(panel->engineOutput)) {
      window.outputPane->appendPlainText(engineLineText(*last));
    }
  }
  window.outputPane->appendPlainText(
      window.localized("Process was interrupted.", "Процесс обработки был прерван."));
  finish();
  window.tbViewResults->setMarked(true);
}

void TabulationRun::stopEngine() {
  if (engine.Process != 0) stopChild(engine);
}

void TabulationRun::finish() {
  timer->stop();
  if (panel) {
    panel->close();
    panel->deleteLater();
    panel = nullptr;
  }
  window.tbStart->setMarked(false);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  window.tbStart->setEnabled(true);
  window.tbViewResults->setMarked(false);
}

void TabulationRun::showNextFrame() {
  animationFrame = animationFrame >= 3 ? 0 : animationFrame + 1;
  panel->drawFrame(animationFrames.value(animationFrame).pixmap(32, 32));
}

void TabulationRun::tick() {
  if (!panel) return;  // no run in progress
  showNextFrame();
  trimPane(window.outputPane, window.settings.outputLines);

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
    for (auto& line : splitEngineLines(panel->engineOutput, chunk))
      lines.push_back(std::move(line));
  }
  if (ended) {
    if (auto last = takeUnfinishedLine(panel->engineOutput)) lines.push_back(std::move(*last));
  }

  if (!lines.empty()) {
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines) {
      if (isProgressLine(line)) ++textsDone;
      shown << engineLineText(line);
    }
    window.outputPane->appendPlainText(shown.join(QChar('\n')));
  }
  if (taken > 0) showProgress(*panel, textsDone, window.settings.textCount);

  if (ended) {
    const pid_t finished = engine.Process;
    const bool killed = WIFSIGNALED(engine.exitStatus);
    quistrel::CloseChildProcess(engine);
    if (killed) removeWhatTheEngineLeft(window.settings, finished);
    finish();
  }
}
