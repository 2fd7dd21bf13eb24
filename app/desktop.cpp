/*
 * Carries out the desktop requests the windows make: boxes through quistrel::dialogs, stopping
 * child processes, a private working folder, opening files with their associated program, and
 * folder choice. The functions keep no state between calls. readyWorkingFolder adds a shown error
 * to workingFolder, OpenDocument checks the file before any opener such as openWithDesktop is
 * called, and WaitCursorLifted saves Qt's override-cursor stack and restores it.
 */
#include "desktop.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>
#include <cstring>

#include "core/io/files.h"
#include "core/project/locations.h"
#include "core/text/strings.h"

void ShowInfo(const QString& text, QWidget* owner) {
  quistrel::dialogs().message(owner, QStringLiteral("Information"), text,
                              quistrel::MessageIcon::Information, quistrel::MessageButtons::Ok);
}

bool confirmOverwrite(QWidget* owner, const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  const QString text = QStringLiteral("File \"%1\" already exists.\n\rOverwrite it?").arg(path);
  return quistrel::dialogs().message(owner, QStringLiteral("Quistrel"), text,
                                     quistrel::MessageIcon::Question,
                                     quistrel::MessageButtons::OkCancel) == quistrel::Answer::Ok;
}

// The system's error text is shown before CloseChildProcess runs, so the text shown is the one the
// failed stop left.
bool stopChild(quistrel::ChildProcess& child) {
  if (quistrel::StopChildProcess(child)) return true;
  ShowInfo(QString::fromLocal8Bit(std::strerror(quistrel::lastProcessError())));
  quistrel::CloseChildProcess(child);
  return false;
}

// An empty result is the failure signal, and error then holds the FileError's message after a
// fixed prefix.
std::string workingFolder(const std::string& tempDir, QString& error) {
  const std::string folder = quistrel::workingFolder(tempDir);
  if (const quistrel::io::FileError failure = quistrel::io::makePrivateFolder(folder)) {
    error = QString::fromStdString("The working folder cannot be used: " + failure.message);
    return {};
  }
  return folder;
}

// Callers test the result for empty. The error box is titled with the application name.
std::string readyWorkingFolder(const std::string& tempDir, QWidget* owner) {
  QString failure;
  const std::string folder = workingFolder(tempDir, failure);
  if (folder.empty()) {
    quistrel::dialogs().message(owner, QApplication::applicationName(), failure,
                                quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
  }
  return folder;
}

std::string GetBrowserVersion() { return qWebEngineVersion(); }

// xdg-open hands a file it has no program for to nothing and still starts,
// so the desktop is first asked whether it names one for the file's type.
bool openWithDesktop(const QString& path) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QMimeDatabase().mimeTypeForFile(path).name()});
  // The wait is at most five seconds. A timeout, a crash, a non-zero exit or empty output all
  // count as no program. A query still running is killed before the QProcess is destroyed.
  if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit ||
      query.exitCode() != 0 || query.readAllStandardOutput().trimmed().isEmpty()) {
    if (query.state() != QProcess::NotRunning) query.kill();
    return false;
  }
  // The file's URL is handed to the desktop only once a default program has been named.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// A directory or a missing path is refused before the opener is called. The opener receives the
// absolute path, with a relative one resolved against the current directory.
bool OpenDocument(const DocumentOpener& opener, const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return false;
  return opener(info.absoluteFilePath());
}

WaitCursorLifted::WaitCursorLifted() {
  // Pops every override cursor off Qt's stack and prepends each one, so the list ends bottom
  // first: with A under B, B is popped first and the list becomes A, B.
  while (const QCursor* cursor = QApplication::overrideCursor()) {
    lifted.prepend(*cursor);
    QApplication::restoreOverrideCursor();
  }
}

WaitCursorLifted::~WaitCursorLifted() {
  // Setting them in list order rebuilds the stack as it was, with A first and B on top.
  for (const QCursor& cursor : lifted) QApplication::setOverrideCursor(cursor);
}

bool SelectFolder(const QString& title, QString& folder, QWidget* owner) {
  // The clearing happens before the dialog opens, so after a cancel a start folder that was not a
  // directory stays cleared.
  if (!QFileInfo(folder).isDir()) folder.clear();
  const auto chosen = quistrel::dialogs().folder(owner, title, folder);
  if (!chosen) return false;
  folder = *chosen;
  // A trailing slash is dropped except on a one-character path, so "/home/u/" becomes "/home/u"
  // while "/" stays.
  if (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return true;
}
