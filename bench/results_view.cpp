// Opens pages in the viewer's browser control offscreen and prints, per page,
// the time from Navigate to DocumentComplete (document facts included) beside
// a bare QWebEngineView's loadFinished and a bare load followed by the first
// script the page can answer (the earliest anything can read its DOM), and the
// longest the GUI thread went without serving a 10 ms timer meanwhile (what a
// user would see as a stall). Then, for the first page, the memory that stays
// once the results window has closed: the page kept (as the window kept it
// before) against the page let go (Unload, as closing does now); memory is
// the proportional set size (Pss) of this process and of the WebEngine
// processes below it.
// Usage: results_view PAGE...
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>

#include "platform/browser_webengine.h"

namespace {

struct Sink : quistrel::BrowserEvents {
  std::function<void()> completed;
  void BeforeNavigate2(const std::string&, bool&) override {}
  void DocumentComplete(const std::string&) override { completed(); }
  void NewWindow2(bool& cancel) override { cancel = true; }
  void CommandStateChange(int, bool) override {}
  void StatusTextChange(const std::string&) override {}
};

struct Timing {
  double milliseconds = 0;
  double longestStall = 0;
};

// Runs `start` and the event loop until `done` is called; times both.
Timing measure(const std::function<void(std::function<void()>)>& start) {
  QEventLoop loop;
  QElapsedTimer clock, sinceTick;
  double longest = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  bool finished = false;
  QTimer::singleShot(120000, &loop, [&] {
    std::fprintf(stderr, "a page did not complete within two minutes\n");
    loop.quit();
  });
  clock.start();
  sinceTick.start();
  ticker.start();
  // A load that timed out may still call back later: it must find nothing.
  auto alive = std::make_shared<bool>(true);
  start([&, alive] {
    if (!*alive) return;
    finished = true;
    loop.quit();
  });
  if (!finished) loop.exec();
  *alive = false;
  Timing timing{finished ? static_cast<double>(clock.nsecsElapsed()) / 1e6 : -1, longest};
  return timing;
}

double pssMegabytes(qint64 pid) {
  QFile rollup(QString("/proc/%1/smaps_rollup").arg(pid));
  if (!rollup.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : rollup.readAll().split('\n'))
    if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

// Every process below `root`.
std::set<qint64> descendants(qint64 root) {
  std::set<qint64> found{root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
      bool number = false;
      const qint64 pid = entry.toLongLong(&number);
      if (!number || found.count(pid)) continue;
      QFile stat(QString("/proc/%1/stat").arg(pid));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray text = stat.readAll();
      const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
      if (fields.size() > 1 && found.count(fields[1].toLongLong())) {
        found.insert(pid);
        grew = true;
      }
    }
  }
  return found;
}

struct Memory {
  double program = 0, engine = 0;
  int processes = 0;
};

Memory measureMemory() {
  QEventLoop settle;  // a renderer that is let go takes a moment to end
  QTimer::singleShot(3000, &settle, &QEventLoop::quit);
  settle.exec();
  ::malloc_trim(0);
  Memory memory;
  for (const qint64 pid : descendants(::getpid())) {
    if (pid == ::getpid()) {
      memory.program = pssMegabytes(pid);
    } else {
      memory.engine += pssMegabytes(pid);
      ++memory.processes;
    }
  }
  return memory;
}

void printMemory(const char* state, const Memory& m) {
  std::printf("  %-30s program %5.0f MB, WebEngine %5.0f MB in %d processes\n", state, m.program,
              m.engine, m.processes);
}

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  quistrel::WebEngineBrowser control;
  control.widget()->resize(800, 600);
  control.widget()->show();
  Sink sink;
  control.setEvents(&sink);
  auto bareView = std::make_unique<QWebEngineView>();
  bareView->resize(800, 600);
  bareView->show();

  // A first load warms the engine up so that neither side pays for it.
  measure([&](std::function<void()> done) {
    sink.completed = done;
    control.Navigate("data:text/html,<title>warm</title>");
  });

  std::printf("%-28s %10s %10s %14s %13s %12s\n", "page", "viewer ms", "bare ms", "bare+script ms",
              "viewer stall", "bare stall");
  // One load of each kind: a 27 MB index takes tens of seconds, and a view is
  // emptied after its load so that only one large document is held at a time.
  const auto viewerLoad = [&](const std::string& address) {
    const Timing t = measure([&](std::function<void()> done) {
      sink.completed = done;
      control.Navigate(address);
    });
    sink.completed = [] {};
    return t;
  };
  const auto bareLoad = [&](const QUrl& target, bool thenScript) {
    QMetaObject::Connection connection;
    const Timing t = measure([&](std::function<void()> done) {
      connection = QObject::connect(
          bareView->page(), &QWebEnginePage::loadFinished, [&bareView, done, thenScript](bool) {
            if (thenScript)
              bareView->page()->runJavaScript("1", [done](const QVariant&) { done(); });
            else
              done();
          });
      bareView->setUrl(target);
    });
    QObject::disconnect(connection);
    return t;
  };
  for (int i = 1; i < argc; ++i) {
    const QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    const Timing viewer = viewerLoad(url.toString().toStdString());
    viewerLoad("about:blank");
    const Timing bare = bareLoad(url, false);
    bareLoad(QUrl("about:blank"), false);
    const Timing readable = bareLoad(url, true);
    bareLoad(QUrl("about:blank"), false);
    std::printf("%-28s %10.0f %10.0f %14.0f %13.0f %12.0f\n",
                url.fileName().left(28).toLocal8Bit().constData(), viewer.milliseconds,
                bare.milliseconds, readable.milliseconds, viewer.longestStall, bare.longestStall);
  }
  if (argc < 2) return 0;
  const QUrl first = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
  std::printf("\nmemory, %s in the viewer\n", first.fileName().toLocal8Bit().constData());
  bareView.reset();  // its renderer goes with it
  control.Unload();
  printMemory("no page", measureMemory());
  viewerLoad(first.toString().toStdString());
  printMemory("shown", measureMemory());
  control.widget()->hide();
  printMemory("closed, page kept (before)", measureMemory());
  control.Unload();
  printMemory("closed, page let go (now)", measureMemory());
  return 0;
}
