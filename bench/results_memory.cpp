// Memory that the viewer's browser control holds for a large page: loads each
// page offscreen, then compares what stays when the page is kept (as a closed
// results window kept it before) with what stays after Unload (what closing
// the window does now). Memory is the proportional set size (Pss, shared pages
// split among their users) of this process and of the WebEngine processes
// below it, in MB.
// Usage: results_memory PAGE...
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <set>

#include "platform/browser_webengine.h"

namespace {

struct Sink : quistrel::BrowserEvents {
  std::function<void()> completed = [] {};
  void BeforeNavigate2(const std::string&, bool&) override {}
  void DocumentComplete(const std::string&) override { completed(); }
  void NewWindow2(bool& cancel) override { cancel = true; }
  void CommandStateChange(int, bool) override {}
  void StatusTextChange(const std::string&) override {}
};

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

Memory measure() {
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

void load(quistrel::WebEngineBrowser& control, Sink& sink, const std::string& address) {
  QEventLoop loop;
  sink.completed = [&] { loop.quit(); };
  QTimer::singleShot(180000, &loop, &QEventLoop::quit);
  control.Navigate(address);
  loop.exec();
  sink.completed = [] {};
}

void print(const char* state, const Memory& m) {
  std::printf("  %-34s program %6.0f MB   WebEngine %6.0f MB in %d processes\n", state, m.program,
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
  load(control, sink, "data:text/html,<title>warm</title>");
  control.Unload();
  print("engine started, no page", measure());
  for (int i = 1; i < argc; ++i) {
    const QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    std::printf("%s\n", url.fileName().toLocal8Bit().constData());
    load(control, sink, url.toString().toStdString());
    print("shown", measure());
    control.widget()->hide();
    print("window closed, page kept (before)", measure());
    control.Unload();
    print("window closed, page let go (now)", measure());
    control.widget()->show();
  }
  return 0;
}
