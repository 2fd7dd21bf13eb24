// Routines the windows share: message boxes, the environment, documents,
// folders, file lists, and (re-exported) child processes and code pages.
#pragma once

#include <QCursor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "core/text/codepage.h"
#include "core/text/numbers.h"
#include "core/text/strings.h"
#include "platform/childprocess.h"
#include "platform/dialogs.h"

class QWidget;

using quistrel::CharPos;
using quistrel::CloseChildProcess;
using quistrel::NumberOrZero;
using quistrel::ReadPipe;
using quistrel::ShowInfo;
using quistrel::StartChildProcess;
using quistrel::StopChildProcess;
using quistrel::WritePipe;

// The variable's whole value; empty when it is not set.
std::string GetEnvVar(const char* name);

// "TMP"; when empty "TEMP"; when empty "TMPDIR"; when empty "/tmp".
std::string defaultTempDir();

// The program's working files (the directory list "dir$$$.tmp", the project
// copy "qs$proj.qs", the markup's "words.lst" and "source.lst" and its marked
// copies) lie in a folder of its own inside TempDir, closed to other users:
// "quistrel-<user id>". Made ready on each use; empty with `error` set when it
// cannot be used (it is missing and cannot be made, or it is not the user's).
std::string workingFolder(const std::string& tempDir, QString& error);

// The version of the browser component (Qt WebEngine), "0" when none.
std::string GetBrowserVersion();

// Opens an existing file with the desktop's associated program. False when
// the file is missing, the desktop names no program for its type, or the
// opener fails; the caller then shows it another way.
bool OpenDocument(QWidget* owner, const QString& path);

// What OpenDocument hands an existing file to; tests put in one that fails.
using DocumentOpener = std::function<bool(const QString& path)>;
DocumentOpener setDocumentOpener(DocumentOpener opener);  // returns the previous one

// Appends the full paths of the regular, not hidden files in the pattern's one
// folder whose names match its mask (letter case ignored).
void ListFiles(const QString& pattern, QStringList& list);

// While it lives, no wait cursor is shown (the ones set are put back after):
// a message box never appears under the wait cursor.
class WaitCursorLifted {
 public:
  WaitCursorLifted();
  ~WaitCursorLifted();
  WaitCursorLifted(const WaitCursorLifted&) = delete;
  WaitCursorLifted& operator=(const WaitCursorLifted&) = delete;

 private:
  QList<QCursor> lifted;
};

// The folder browser: true and the chosen folder, or false when cancelled.
// A start folder that is not an existing directory is emptied first.
bool SelectFolder(const QString& title, QString& folder, QWidget* owner = nullptr);
