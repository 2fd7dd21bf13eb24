#include "desktop.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <unistd.h>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

#include <cstdlib>

#include "core/io/files.h"

std::string GetEnvVar(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string defaultTempDir() {
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
    std::string value = GetEnvVar(name);
    if (!value.empty()) return value;
  }
  return "/tmp";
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

std::string GetBrowserVersion() { return qWebEngineVersion(); }

namespace {

// xdg-open hands a file it has no program for to nothing and still starts,
// so the desktop is first asked whether it names one for the file's type.
bool openWithDesktop(const QString& path) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QMimeDatabase().mimeTypeForFile(path).name()});
  if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit ||
      query.exitCode() != 0 || query.readAllStandardOutput().trimmed().isEmpty()) {
    if (query.state() != QProcess::NotRunning) query.kill();
    return false;
  }
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

DocumentOpener& documentOpener() {
  static DocumentOpener opener = openWithDesktop;
  return opener;
}

}  // namespace

DocumentOpener setDocumentOpener(DocumentOpener opener) {
  std::swap(opener, documentOpener());
  return opener;
}

bool OpenDocument(QWidget*, const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return false;
  return documentOpener()(info.absoluteFilePath());
}

void ListFiles(const QString& pattern, QStringList& list) {
  const int slash = pattern.lastIndexOf('/');
  const QString folder = slash < 0 ? QString() : pattern.left(slash + 1);
  const QString mask = pattern.mid(slash + 1);
  const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  const auto entries = dir.entryInfoList(QDir::Files, QDir::NoSort);
  for (const QFileInfo& entry : entries) {
    // Regular files only (a link to one counts), as the sub-folder listing.
    if (entry.fileName().startsWith('.') || !entry.isFile()) continue;
    if (!quistrel::matchesFileMask(entry.fileName().toStdString(), mask.toStdString())) continue;
    list << folder + entry.fileName();
  }
}

WaitCursorLifted::WaitCursorLifted() {
  while (const QCursor* cursor = QApplication::overrideCursor()) {
    lifted.prepend(*cursor);
    QApplication::restoreOverrideCursor();
  }
}

WaitCursorLifted::~WaitCursorLifted() {
  for (const QCursor& cursor : lifted) QApplication::setOverrideCursor(cursor);
}

bool SelectFolder(const QString& title, QString& folder, QWidget* owner) {
  if (!QFileInfo(folder).isDir()) folder.clear();
  const auto chosen = quistrel::dialogs().folder(owner, title, folder);
  if (!chosen) return false;
  folder = *chosen;
  if (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return true;
}
