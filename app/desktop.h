// What the windows ask of the desktop: the information box, stopping a tool
// with the system's reason shown, the browser version, opening documents and
// choosing folders.
#pragma once

#include <QCursor>
#include <QList>
#include <QString>
#include <functional>
#include <string>

#include "platform/childprocess.h"
#include "platform/dialogs.h"

class QWidget;

// The program's information box: title "Information", one OK button.
void ShowInfo(const QString& text, QWidget* owner = nullptr);

// Whether a file chosen in a save dialog may be written: yes when there is
// none, else the user's answer. Always English, whatever the interface
// language, and asked whatever ShowPrompts says.
bool confirmOverwrite(QWidget* owner, const QString& path);

// Stops the child; a refusal is shown with the system's text, and the child
// is then let go all the same, so the record is empty either way. Returns
// whether the child was stopped.
bool stopChild(quistrel::ChildProcess& child);

// The program's working files (the directory list "dir$$$.tmp", the project
// copy "qs$proj.qs", the markup's "words.lst" and "source.lst" and its marked
// copies) lie in a folder of its own inside TempDir, closed to other users:
// "quistrel-<user id>". Made ready on each use; empty with `error` set when it
// cannot be used (it is missing and cannot be made, or it is not the user's).
std::string workingFolder(const std::string& tempDir, QString& error);
// The same, the reason shown over `owner` when it cannot be used.
std::string readyWorkingFolder(const std::string& tempDir, QWidget* owner);

// The version of the browser component (Qt WebEngine), "0" when none.
std::string GetBrowserVersion();

// Hands a file to the program the desktop associates with its type; false
// when the desktop names none or it fails.
bool openWithDesktop(const QString& path);

// What a window hands an existing file to (openWithDesktop, or a stand-in).
using DocumentOpener = std::function<bool(const QString& path)>;

// Opens an existing file with `opener`. False when the file is missing or the
// opener fails; the caller then shows it another way.
bool OpenDocument(const DocumentOpener& opener, const QString& path);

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
