/*
 * Implements the helpers shared by the GUI tests: writing a file under gtest assertions, polling a
 * condition while Qt events are processed, checking whether a child process has ended without
 * reaping it, running a step once a named top-level window is visible, and forming a working file
 * path. eventually spins the event loop itself, while whenShown relies on a loop that is already
 * running, since its polling timer only fires from one.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "core/project/locations.h"

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // ASSERT in a void function only returns from that function, so the calling test keeps running
  // after a failure here.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

bool eventually(const std::function<bool()>& condition, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > limitMs) return false;
    // Events are processed between checks so that the signals and timers which make the condition
    // true get to fire.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

bool childEnded(pid_t pid) {
  siginfo_t info{};
  // WNOHANG returns at once and WNOWAIT leaves the child waitable, so its owner can still reap it.
  // si_pid stays zero from the zeroed info while the child is still running.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

void whenShown(const QString& name, std::function<void(QWidget*)> step) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, name, step] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == name && window->isVisible()) {
        timer->stop();
        // deleteLater is used because the timer is inside its own timeout handler here.
        timer->deleteLater();
        step(window);
        return;
      }
    }
  });
  timer->start();
}

std::string workingFile(const std::string& tempDir, const std::string& name) {
  return quistrel::workingFolder(tempDir) + "/" + name;
}
