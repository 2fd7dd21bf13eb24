// The output pane during a run, offscreen: an engine that prints 200,000
// progress lines as fast as the pipe takes them, pumped by the program's own
// tick (TabulationRun::tick) beside a tick that reads until the pipe is empty and
// rebuilds the whole pane text from a list of lines each time. Figures per
// tick: median and worst time, and the ticking time of the whole run.
// Usage: bench_run_pane [LINES]
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <vector>

#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "runprogresspanel.h"
#include "tabulationrun.h"
#include "tests/support/scripted_dialogs.h"

namespace {

struct Figures {
  int ticks = 0;
  double median = 0, worst = 0, total = 0;
};

// Calls `tick` until the run ends, timing each call; between calls the engine
// has a few milliseconds to fill the pipe, as it has the timer's interval.
Figures timeTicks(MainWindow& form, const std::function<void()>& tick) {
  std::vector<double> times;
  while (form.tbStart->marked()) {
    QElapsedTimer one;
    one.start();
    tick();
    times.push_back(static_cast<double>(one.nsecsElapsed()) / 1e6);
    usleep(5000);
  }
  Figures f;
  f.total = std::accumulate(times.begin(), times.end(), 0.0);
  f.ticks = static_cast<int>(times.size());
  std::sort(times.begin(), times.end());
  f.median = times[times.size() / 2];
  f.worst = times.back();
  return f;
}

// The alternative: the pane kept as a list and its whole text set each tick.
void rebuildingTick(MainWindow& form, QStringList& lines) {
  auto& engine = form.run->engine;
  const int keep = std::max(form.settings.outputLines, 0);
  if (lines.size() > keep) lines.remove(0, lines.size() - keep);
  const bool ended = quistrel::childHasEnded(engine);
  std::string chunk;
  while (quistrel::ReadPipe(engine.OutRead, chunk) > 0) {
    for (const auto& line : splitEngineLines(form.run->panel->engineOutput, chunk)) {
      lines << engineLineText(line);
    }
  }
  form.outputPane->setPlainText(lines.join('\n'));
  if (ended) {
    quistrel::CloseChildProcess(engine);
    form.run->finish();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  const int lineCount = argc > 1 ? std::atoi(argv[1]) : 200000;
  quistrel::ScriptedDialogs dialogs;
  MainWindow form;
  form.show();

  const QTemporaryDir temp;
  const std::string dir = temp.path().toStdString();
  form.settings.startDir = form.settings.tempDir = dir;
  const std::string text = dir + "/text.txt";
  std::ofstream(text) << "word\n";
  auto* item =
      new QTreeWidgetItem(form.tree->topLevelItem(0), QStringList(QString::fromStdString(text)));
  setFileImage(item);
  const std::string engine = dir + "/qs";
  std::ofstream(engine)
      << "#!/bin/sh\nexec seq -f '+ /texts/collection/text %.0f.txt: 1234 words' 1 " << lineCount
      << "\n";
  chmod(engine.c_str(), 0755);

  std::printf(
      "%d engine lines, a tick every 5 ms; ms per tick (median, worst), and ms of\n"
      "ticking for the whole run\n",
      lineCount);
  std::printf("%-34s %8s %8s %8s %9s\n", "", "ticks", "median", "worst", "run");
  for (int size : {100, 10000, 100000}) {
    form.settings.outputLines = size;
    const auto run = [&](const char* label, const std::function<void()>& tick) {
      form.tbViewResults->setMarked(true);
      if (!form.run->start()) {
        std::fprintf(stderr, "the fake engine did not start\n");
        std::exit(1);
      }
      const Figures f = timeTicks(form, tick);
      std::printf("%-34s %8d %8.2f %8.2f %9.1f\n", label, f.ticks, f.median, f.worst, f.total);
    };
    std::printf("OutBufSize %d\n", size);
    run("  appended, trimmed from the top", [&] { form.run->tick(); });
    QStringList lines;
    run("  whole text set each tick", [&] { rebuildingTick(form, lines); });
  }
  return 0;
}
