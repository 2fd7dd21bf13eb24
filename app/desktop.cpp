#include "desktop.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <cstring>

#include "core/io/files.h"
#include "core/text/strings.h"

void ShowInfo(const QString& text, QWidget* owner) {
  quistrel::dialogs().message(owner, QStringLiteral("Information"), text,
                              quistrel::MessageIcon::Information, quistrel::MessageButtons::Ok);
}

bool stopChild(quistrel::ChildProcess& child) {
  if (quistrel::StopChildProcess(child)) return true;
  ShowInfo(QString::fromLocal8Bit(std::strerror(quistrel::lastProcessError())));
  quistrel::CloseChildProcess(child);
  return false;
}

std::string workingFolder(const std::string& tempDir, QString& error) {
  const std::string folder = quistrel::joinPath(tempDir.empty() ? "/tmp" : tempDir,
                                                "quistrel-" + std::to_string(::geteuid()));
  if (const quistrel::io::FileError failure = quistrel::io::makePrivateFolder(folder)) {
    error = QString::fromStdString("The working folder cannot be used: " + failure.message);
    return {};
  }
  return folder;
}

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

void OpenDocument(QWidget*, const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool SelectFolder(const QString& title, QString& folder, QWidget* owner) {
  if (!QFileInfo(folder).isDir()) folder.clear();
  const auto chosen = quistrel::dialogs().folder(owner, title, folder);
  if (!chosen) return false;
  folder = *chosen;
  if (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return true;
}
