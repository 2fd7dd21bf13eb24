// Program entry: the application, its title, the main window and the project
// named on the command line.
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include "mainwindow.h"

int main(int argc, char* argv[]) {
  // Chromium's sandbox cannot start as root; the viewer shows local files only.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quistrel");
  MainWindow form;
  form.show();
  // A project named on the command line (a double click on a .qs file) opens
  // once the window is up, as File > Open would.
  QTimer::singleShot(0, &form, [&form] { form.openProjectGiven(QApplication::arguments()); });
  return QApplication::exec();
}
