// Child processes with piped standard streams, polled from the GUI thread.
// The caller never blocks: ReadPipe takes only the bytes already waiting and
// the end of a child is learnt by a zero wait (childHasEnded).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace quistrel {

inline constexpr int kNullHandle = -1;

// One child and its two pipes. File descriptors; kNullHandle is "null".
// The program keeps its own copies of the child's ends (OutWriteChild,
// InReadChild) while it holds the record, so OutRead never reports end of
// file: the end of a child is known only from Process.
struct ChildProcess {
  pid_t Process = 0;  // 0: no child held
  int OutRead = kNullHandle;
  int OutWrite = kNullHandle;
  int OutWriteChild = kNullHandle;
  int InRead = kNullHandle;
  int InWrite = kNullHandle;
  int InReadChild = kNullHandle;

  // Exit state of an ended child, cached so that every later zero wait gives
  // the same answer until the record is closed.
  bool ended = false;
  int exitStatus = 0;
};

// Splits a command line by the Windows rules: blanks separate, double quotes
// group, 2n backslashes before a quote give n and a grouping quote, 2n+1 give
// n and a literal quote, other backslashes are literal.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// Where the tools are looked for first: the program's own folder (the build
// layout), then PREFIX/libexec/quistrel beside PREFIX/bin (the installed one).
std::vector<std::string> toolFolders(const std::string& programFolder);

// The folder holding qsm.ini, the word lists it names and the help file: the
// program's own folder, else PREFIX/share/quistrel; empty when neither has it.
std::string dataFolderOf(const std::string& programFolder);
std::string programDataFolder();

// Finds a program: a name holding "/" is taken as written (relative to
// `currentFolder`); otherwise the tool folders, `currentFolder`, the
// program's own current folder, then PATH. A name ending in ".exe" that is
// not found is looked up without the suffix. Empty if absent.
std::string findProgram(const std::string& name, const std::string& currentFolder = ".");

// Starts the command line with stdin on the input pipe and stdout and stderr
// both on the output pipe, in `workingFolder` (empty: the program's current
// folder), with the program's environment; the program is looked up with
// that folder as the current one (see findProgram). Process stays 0 when the
// program cannot be started; the pipes then stay in the record until
// CloseChildProcess. Each "NAME=VALUE" of `environmentChanges` takes the place
// of NAME in the environment the child gets.
void StartChildProcess(std::string_view commandLine, const std::string& workingFolder,
                       ChildProcess& child,
                       const std::vector<std::string>& environmentChanges = {});

// Everything waiting in the pipe (exactly those bytes) into `text`; returns
// the count. Nothing waiting: returns 0 and leaves `text` as it was.
int ReadPipe(int pipe, std::string& text);

// Writes all of `text` in one write; the count written, 0 on failure (a child
// that has gone gives 0, never a signal).
int WritePipe(int pipe, std::string_view text);

// The zero wait: true once the child has ended, and on every later call until
// the record is closed. False while running, or when no child is held.
bool childHasEnded(ChildProcess& child);

// Closes the record's handles and forgets the child; does not end it. A child
// still running is reaped later, so none is ever left a zombie.
void CloseChildProcess(ChildProcess& child);

// Asks the child to end (SIGTERM), kills it (SIGKILL) when it has not ended
// after a short moment (half a second), reaps it and closes the record. A
// refusal leaves the record as it was and lastProcessError() set. Returns
// whether the child is gone.
bool StopChildProcess(ChildProcess& child);

// The last error of the process routines above (an errno value), 0 for none.
int lastProcessError();

}  // namespace quistrel
