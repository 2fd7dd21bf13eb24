// Routines the windows share: message boxes, the environment, documents,
// folders, file lists, and (re-exported) child processes and code pages.
#pragma once

#include <QString>
#include <QStringList>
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

// Opens an existing file with the desktop's associated program; a missing
// file or a failure is ignored.
void OpenDocument(QWidget* owner, const QString& path);

// Appends the full paths of the plain, not hidden files in the pattern's one
// folder whose names match its mask (letter case ignored).
void ListFiles(const QString& pattern, QStringList& list);

// The folder browser: true and the chosen folder, or false when cancelled.
// A start folder that is not an existing directory is emptied first.
bool SelectFolder(const QString& title, QString& folder, QWidget* owner = nullptr);
