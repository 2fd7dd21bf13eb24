/*
 * Tests the child-process routines against a real shell. They cover splitting a command line into
 * arguments, finding a program on the search path, locating the data and tool folders from a
 * program folder, and starting, reading, writing, stopping and closing children. Each
 * ChildProcessTest counts the process's open descriptors in SetUp, and TearDown checks that the
 * count is unchanged and that no child is left unreaped, so every test must close or stop each
 * child it starts. Children are shell scripts written into a per-test temporary folder. Their end
 * is found by polling childHasEnded, never by a blocking wait.
 */
#include "platform/childprocess.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dialogs.h"

namespace quistrel {
namespace {

using namespace std::chrono_literals;

// Counts the entries readdir lists in /proc/self/fd, which include the dot entries and the
// descriptor opendir holds. The same extras appear on every call, so only the difference between
// two counts means anything.
int openDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// WNOWAIT leaves an ended child unreaped, so this check does not itself clean up what TearDown is
// looking for. WNOHANG makes it return 0 at once when children exist but none has ended yet.
bool hasChildren() {
  // -1 with ECHILD: no child of ours exists, zombie or alive.
  return waitid(P_ALL, 0, nullptr, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Polls as the program's timers do, never with a blocking wait.
bool waitForEnd(ChildProcess& child, std::chrono::milliseconds limit = 5s) {
  // Gives up with false once the limit has passed; the default 5 s allows roughly a thousand 5 ms
  // polls.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!childHasEnded(child)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Stops at the first read that brings nothing, so it returns only what has already been written.
// Callers first wait for the child's end.
std::string readAll(ChildProcess& child) {
  std::string all, chunk;
  while (ReadPipe(child.OutRead, chunk) > 0) all += chunk;
  return all;
}

// Runs of blanks separate arguments, and quotes group text and vanish. Before a quote, 2n
// backslashes give n backslashes and an open quote, and 2n+1 give n backslashes and a literal
// quote. Backslashes not before a quote stay as they are. An unterminated quote runs to the end of
// the line, "" gives one empty argument and an empty line gives none.
TEST(SplitCommandLine, WindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"qs.exe @@/tmp/qs$proj.qs", {"qs.exe", "@@/tmp/qs$proj.qs"}},
      {"  a   b  ", {"a", "b"}},
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"dir /b \"/my files/*.htm\" >/tmp/dir$$$.tmp",
       {"dir", "/b", "/my files/*.htm", ">/tmp/dir$$$.tmp"}},
      {"a\"b c\"d", {"ab cd"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"a\\b\\\\c", {"a\\b\\\\c"}},
      {"\"\"", {""}},
      {"x \"unterminated arg", {"x", "unterminated arg"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

// The name with .exe and the bare name must resolve to the same path, and an empty name finds
// nothing.
TEST(FindProgram, ExeSuffixFallsBackToTheBareName) {
  EXPECT_FALSE(findProgram("sh").empty());
  EXPECT_EQ(findProgram("sh.exe"), findProgram("sh"));
  EXPECT_TRUE(findProgram("no-such-program-here.exe").empty());
  EXPECT_TRUE(findProgram("").empty());
}

// The build keeps everything in one folder; an installed program has bin/,
// libexec/quistrel/ and share/quistrel/ under one prefix.
TEST(ProgramLayout, DataAndToolsFoundInTheBuildAndTheInstalledLayout) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps concurrent test runs from sharing one tree.
  const fs::path top = fs::temp_directory_path() / ("qs-layout-" + std::to_string(getpid()));
  fs::create_directories(top / "build");
  fs::create_directories(top / "usr/bin");
  fs::create_directories(top / "usr/share/quistrel");
  fs::create_directories(top / "bare/bin");
  fs::create_directories(top / "bare/share/quistrel/qsm.ini");  // a folder is no settings file
  std::ofstream(top / "build/qsm.ini") << "[Dictionaries]\n";
  std::ofstream(top / "usr/share/quistrel/qsm.ini") << "[Dictionaries]\n";
  std::ofstream(top / "usr/bin/qsm.ini.bak") << "";

  // A program folder holding a qsm.ini file is its own data folder; otherwise share/quistrel
  // beside its parent is used. A qsm.ini that is a folder counts for nothing, and so does
  // qsm.ini.bak.
  EXPECT_EQ(dataFolderOf((top / "build").string()), (top / "build").string());
  EXPECT_EQ(dataFolderOf((top / "usr/bin").string()), (top / "usr/share/quistrel").string());
  EXPECT_EQ(dataFolderOf((top / "bare/bin").string()), "");
  EXPECT_EQ(dataFolderOf(""), "");
  // Tools are searched in the program folder first, then in libexec/quistrel beside its parent.
  // That second path may contain .. and is compared after normalising.
  const auto tools = toolFolders((top / "usr/bin").string());
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0], (top / "usr/bin").string());
  EXPECT_EQ(fs::path(tools[1]).lexically_normal(), top / "usr/libexec/quistrel");
  fs::remove_all(top);
}

class ChildProcessTest : public ::testing::Test {
 protected:
  // Members, including the temporary folder, are built before SetUp, so only descriptors opened by
  // the test body are compared.
  void SetUp() override { descriptorsBefore = openDescriptorCount(); }
  void TearDown() override {
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << "descriptors leaked";
    EXPECT_FALSE(hasChildren()) << "a child was left unreaped";
  }
  // Writes an executable shell script into the temporary folder and returns its path for use as a
  // command line.
  std::string script(const std::string& name, const std::string& body) {
    const auto path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
  const quistrel::test::TempFolder scratch;
  const std::filesystem::path folder = scratch.path();
  int descriptorsBefore = 0;
};

TEST_F(ChildProcessTest, OutputAndErrorArriveMixedAndStayReadableAfterTheEnd) {
  ChildProcess child;
  // The expected text shows standard error sharing the output pipe, in the order written.
  StartChildProcess(script("mixed.sh", "echo out1; echo err1 >&2; echo out2"), {}, child);
  ASSERT_NE(child.Process, 0);
  ASSERT_TRUE(waitForEnd(child));
  // A second call must still report the end; the first answer is kept rather than given only once.
  EXPECT_TRUE(childHasEnded(child)) << "the end test must keep its answer";
  EXPECT_EQ(readAll(child), "out1\nerr1\nout2\n");
  CloseChildProcess(child);
  EXPECT_EQ(child.Process, 0);
}

TEST_F(ChildProcessTest, NothingWaitingLeavesTheTextUnchanged) {
  ChildProcess child;
  StartChildProcess(script("quiet.sh", "read line; echo \"got $line\""), {}, child);
  ASSERT_NE(child.Process, 0);
  // With nothing waiting, ReadPipe returns 0 and must leave the given string as it was.
  std::string text = "previous";
  EXPECT_EQ(ReadPipe(child.OutRead, text), 0);
  EXPECT_EQ(text, "previous");
  EXPECT_FALSE(childHasEnded(child));

  // The non-ASCII text checks that WritePipe returns a byte count, not a character count.
  EXPECT_EQ(WritePipe(child.InWrite, "дом\n"), static_cast<int>(std::string("дом\n").size()));
  ASSERT_TRUE(waitForEnd(child));
  EXPECT_EQ(readAll(child), "got дом\n");
  CloseChildProcess(child);
}

TEST_F(ChildProcessTest, MissingProgramLeavesNoProcessAndLeaksNothing) {
  ChildProcess child;
  // An unfound program leaves Process at 0, and childHasEnded reports false for a child that never
  // started. Closing it must still be harmless, and an empty command line behaves the same.
  StartChildProcess("no-such-program.exe @@x", {}, child);
  EXPECT_EQ(child.Process, 0);
  EXPECT_FALSE(childHasEnded(child));
  CloseChildProcess(child);
  StartChildProcess("", {}, child);
  EXPECT_EQ(child.Process, 0);
  CloseChildProcess(child);
}

// Stop asks the child to end and gives it a moment to clean up; one that
// does not end in that moment is killed. Either way none is left running.
TEST_F(ChildProcessTest, StopAsksTheChildToEndThenKillsIt) {
  struct Case {
    const char* name;
    const char* onRequest;  // the trap for SIGTERM
    bool cleanedUp;
  };
  const Case cases[] = {
      {"answers.sh", "echo cleaned > cleaned-up; exit 0", true},
      {"ignores.sh", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string marker = (folder / "cleaned-up").string();
    std::filesystem::remove(marker);
    ChildProcess running;
    // The script moves into the temporary folder so its marker lands where the test looks. It sets
    // the trap before announcing ready, then loops forever, so only the stop ends it.
    StartChildProcess(script(c.name, "cd '" + folder.string() + "'; trap '" + c.onRequest +
                                         "' TERM; echo ready; while :; do sleep 0.02; done"),
                      {}, running);
    ASSERT_NE(running.Process, 0);
    std::string line;
    while (ReadPipe(running.OutRead, line) == 0) std::this_thread::sleep_for(5ms);  // trap set
    // Both cases must report success and clear Process: the first ends by its trap, the second
    // only once killed.
    EXPECT_TRUE(StopChildProcess(running));
    EXPECT_EQ(running.Process, 0);
    EXPECT_EQ(std::filesystem::exists(marker), c.cleanedUp);
  }
}

TEST_F(ChildProcessTest, StopOfAChildThatHasEndedIsNoError) {
  ScriptedDialogs dialogs;
  ChildProcess ended;
  StartChildProcess(script("quick.sh", "exit 3"), {}, ended);
  ASSERT_TRUE(waitForEnd(ended));
  // The child already exited with status 3; stopping it must still succeed and raise no dialog.
  EXPECT_TRUE(StopChildProcess(ended));
  EXPECT_EQ(ended.Process, 0);
  EXPECT_TRUE(dialogs.requests.empty()) << "stopping an ended child is not an error";
}

TEST_F(ChildProcessTest, ClosingARunningChildNeverLeavesAZombie) {
  ChildProcess child;
  StartChildProcess(script("short.sh", "sleep 0.2"), {}, child);
  ASSERT_NE(child.Process, 0);
  // The pid is kept because closing clears Process while the script is still sleeping.
  const pid_t orphan = child.Process;
  CloseChildProcess(child);
  ASSERT_TRUE(eventually([&] { return childEnded(orphan); }, 5000));
  // The next use of the routines reaps the orphan.
  ChildProcess next;
  StartChildProcess(script("done.sh", "true"), {}, next);
  ASSERT_TRUE(waitForEnd(next));
  CloseChildProcess(next);
}

TEST_F(ChildProcessTest, WritingToAChildThatHasGoneReturnsZero) {
  ChildProcess child;
  // The script closes its standard input and exits, leaving the test's copy of the child's read
  // end as the only reader.
  StartChildProcess(script("gone.sh", "exec 0<&-; exit 0"), {}, child);
  ASSERT_TRUE(waitForEnd(child));
  // Our own copy of the child's read end keeps the pipe open, so the first
  // write may succeed; close it to see the broken pipe.
  close(child.InReadChild);
  child.InReadChild = kNullHandle;
  // With no reader left, WritePipe is expected to return 0.
  EXPECT_EQ(WritePipe(child.InWrite, "x"), 0);
  CloseChildProcess(child);
}

TEST_F(ChildProcessTest, ChildrenDoNotInheritEachOthersPipes) {
  ChildProcess first, second;
  // The first child keeps running, so its pipes are still open when the second starts.
  StartChildProcess(script("first.sh", "exec sleep 30"), {}, first);
  StartChildProcess(script("fds.sh", "ls -l /proc/$$/fd"), {}, second);
  ASSERT_TRUE(waitForEnd(second));
  const std::string listing = readAll(second);
  // Each of the first child's descriptors resolves to a pipe name; none may appear in the second
  // child's descriptor listing.
  for (int fd : {first.OutRead, first.InWrite, first.OutWriteChild, first.InReadChild}) {
    const auto pipeName = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
    EXPECT_EQ(listing.find(pipeName.string()), std::string::npos) << pipeName << " leaked";
  }
  CloseChildProcess(second);
  // Stopping ends the first child's 30-second sleep, so TearDown finds no child.
  StopChildProcess(first);
}

}  // namespace
}  // namespace quistrel
