// Small helpers shared by the program's GUI tests (and the files and folders
// of every test).
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "tests/support/files.h"

class QWidget;

using quistrel::test::readFile;
using quistrel::test::writeFile;

// Where the program keeps its working file `name` for the TempDir `tempDir`:
// in its own folder there.
std::string workingFile(const std::string& tempDir, const std::string& name);
// Writes `bytes` as the whole file, failing the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes = "x");

// Processes events until `condition` holds; false when `limitMs` passed first.
bool eventually(const std::function<bool()>& condition, int limitMs = 60000);

// Whether our child `pid` has ended; it is left unreaped for its owner, which
// learns of the end itself.
bool childEnded(pid_t pid);

// Runs `step` on the first window named `name` once it is shown (inside a
// nested exec), polling so the step never runs before the window exists.
void whenShown(const QString& name, std::function<void(QWidget*)> step);
