// Program entry: the application, its title and the main window.
#include <unistd.h>

#include <QApplication>

#include "mainwindow.h"

int main(int argc, char* argv[]) {
  // Chromium's sandbox cannot start as root; the viewer shows local files only.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quistrel");
  MainWindow form;
  form.show();
  return QApplication::exec();
}
