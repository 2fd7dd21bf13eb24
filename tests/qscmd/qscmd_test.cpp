// The built qscmd, run as the program runs it, over folder trees made in a
// fresh temporary folder; its listing is compared with a plain second walk.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text/strings.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Path of the built tool, taken from the build-defined QUISTREL_BIN_DIR, so every test runs the
// binary and not a copy of its code.
const std::string kQscmd = std::string(QUISTREL_BIN_DIR) + "/qscmd";

// What one run gives back; exitCode stays -1 when the pipe cannot be made or the child ends by a
// signal.
struct RunResult {
  int exitCode = -1;
  std::string messages;  // stdout and stderr together, as the program's pipe gets them
};

// Runs `program` with exactly these words (no shell). As the user "nobody"
// (so that folder permissions hold even when the tests run as root) the child
// drops root's groups too and starts in "/", as the build folder may be closed
// to it; exit code 125 then means the system refused the change of user, and
// the messages say why.
RunResult runProgram(const std::string& program, const std::vector<std::string>& words,
                     bool asNobody) {
  // One pipe carries everything the child prints, including why a change of user failed.
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // The groups are dropped before setgid and setuid, because once the user is changed the
    // process no longer has the right to change its groups.
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
                     chdir("/") != 0)) {
      // The reason goes straight into the pipe's write end, since stdout and stderr are not yet
      // joined to it.
      const std::string why = std::strerror(errno);
      (void)!write(fds[1], why.data(), why.size());
      _exit(125);
    }
    // Both stdout and stderr go to the one write end, so messages keep the order the child wrote
    // them in.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    // The original descriptors are closed so that only fds 1 and 2 hold the pipe; the parent then
    // sees end of file when the child is done.
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // execv returns only on failure, which then shows as exit code 126.
    execv(program.c_str(), argv.data());
    _exit(126);
  }
  // The parent must close its own write end, or read would never return 0 and the loop would run
  // to the deadline.
  close(fds[1]);
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buffer[4096];
  while (true) {
    pollfd p{fds[0], POLLIN, 0};
    // The 200 ms timeout lets the deadline be checked even while the child prints nothing.
    if (poll(&p, 1, 200) > 0) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      // A read of 0 (every writer gone) or an error ends the reading.
      if (n <= 0) break;
      result.messages.append(buffer, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // After SIGKILL the child is still reaped by waitpid below, and its exit code becomes -1.
      kill(pid, SIGKILL);
      result.messages += "\n[killed: no end within 30 s]";
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Only a normal exit gives a code; a death by signal, such as the timeout's kill, gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs the built tool as the current user.
RunResult runQscmd(const std::vector<std::string>& words) {
  return runProgram(kQscmd, words, /*asNobody=*/false);
}

// The words the program's line "<qscmd> /cdir /a-d /on /s /b "<pattern>" ><list>"
// splits into.
std::vector<std::string> listingWords(const std::string& pattern, const std::string& listFile,
                                      bool subfolders = true) {
  std::vector<std::string> words{"/cdir", "/a-d", "/on"};
  if (subfolders) words.push_back("/s");
  words.push_back("/b");
  words.push_back(pattern);
  words.push_back(">" + listFile);
  return words;
}

// getline strips each '\n', a last line without one is still kept, and a file that cannot be
// opened gives an empty list.
std::vector<std::string> readLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Creates every missing parent folder first; each file holds the same short text.
void makeFile(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "text\n";
}

// Names that fold to the same key fall back to byte order, so two distinct names never compare
// equal and the expected order is fixed.
bool sortsBefore(const std::string& a, const std::string& b) {
  const auto ka = quistrel::caseFoldedKey(a), kb = quistrel::caseFoldedKey(b);
  return ka != kb ? ka < kb : a < b;
}

// The second walk: std::filesystem, real folders only (a link to a folder is
// not entered, so no loop can arise), regular files and links to them, names
// with line breaks left out, files of a folder before its sub-folders.
void plainListing(const fs::path& folder, const std::string& mask, bool subfolders,
                  std::vector<std::string>& out) {
  std::vector<std::string> files, folders;
  // Only one folder level is read per call; deeper folders are reached by the recursion at the
  // end.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    std::error_code ec;
    // is_regular_file follows a link, so a link to a file counts as a file; the error_code form
    // gives false for a dangling link instead of throwing.
    if (entry.is_regular_file(ec) && quistrel::matchesFileMask(name, mask)) {
      files.push_back(name);
    } else if (subfolders && !entry.is_symlink() && entry.is_directory()) {
      folders.push_back(name);
    }
  }
  // Files and folders are sorted apart, so all of a folder's files come before anything in its
  // sub-folders.
  std::sort(files.begin(), files.end(), sortsBefore);
  std::sort(folders.begin(), folders.end(), sortsBefore);
  // A name with a line break is dropped, and for a folder that means everything under it too.
  const auto hasLineBreak = [](const std::string& n) { return n.find('\n') != n.npos; };
  for (const std::string& name : files) {
    if (!hasLineBreak(name)) out.push_back((folder / name).string());
  }
  for (const std::string& name : folders) {
    if (!hasLineBreak(name)) plainListing(folder / name, mask, subfolders, out);
  }
}

// Each line ends in "\n", so an empty list gives "" and a mismatch prints the whole list.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Full rights for the owner and read and enter for everyone else.
constexpr fs::perms kOpenToAll = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;

// A fresh folder straight under /tmp that every user may enter, wherever the
// build folder and TMPDIR are; removed with all it holds.
struct FolderOpenToAll {
  // Members are set up before the body runs, in their declared order, so folder and then path
  // already exist here.
  FolderOpenToAll() { fs::permissions(path, kOpenToAll); }
  const quistrel::test::TempFolder folder{"/tmp"};
  const fs::path path = folder.path();
};

class Qscmd : public ::testing::Test {
 protected:
  // The test folder is made enterable by every user; "top" is the tree that patterns point into,
  // while the list file sits beside it, outside the listed tree.
  void SetUp() override {
    fs::permissions(root_, kOpenToAll);
    fs::create_directory(top_);
  }

  std::string pattern(const std::string& mask) const { return (top_ / mask).string(); }
  std::vector<std::string> under(std::initializer_list<const char*> relative) const {
    std::vector<std::string> out;
    for (const char* r : relative) out.push_back((top_ / r).string());
    return out;
  }

  // Must stay declared first: root_, top_ and listFile_ are all derived from it in declaration
  // order.
  const quistrel::test::TempFolder folder_;
  const fs::path root_ = folder_.path();
  const fs::path top_ = root_ / "top";
  const std::string listFile_ = (root_ / "dir$$$.tmp").string();
};

TEST_F(Qscmd, OrderIsFilesByNameThenEachSubfolderByName) {
  // Making the nested files also creates alpha, alpha/Beta and Zeta.
  for (const char* name : {"b.htm", "A.htm", "a.HTM", ".dot.htm", "а.htm", "Б.htm", "alpha/w.htm",
                           "alpha/x.htm", "alpha/Beta/y.htm", "Zeta/z.htm"}) {
    makeFile(top_ / name);
  }
  // Case is ignored, ASCII and Cyrillic alike: "alpha" comes before "Zeta".
  const auto all = under({".dot.htm", "A.htm", "a.HTM", "b.htm", "а.htm", "Б.htm", "alpha/w.htm",
                          "alpha/x.htm", "alpha/Beta/y.htm", "Zeta/z.htm"});
  // With /s, top's six files come first, then alpha's files, then alpha/Beta, and Zeta last.
  RunResult run = runQscmd(listingWords(pattern("*.htm"), listFile_));
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(joined(readLines(listFile_)), joined(all));

  run = runQscmd(listingWords(pattern("*.htm"), listFile_, /*subfolders=*/false));
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  // Without /s only the first six expected entries remain: the files straight in top.
  EXPECT_EQ(joined(readLines(listFile_)), joined({all.begin(), all.begin() + 6}));
}

TEST_F(Qscmd, OddNamesAndHiddenFilesMatchAPlainWalk) {
  // Several stems would start a command or expand a variable if any name ever reached a shell;
  // INJECTED is checked for at the end.
  const std::vector<std::string> stems = {"plain",
                                          "with blank",
                                          "quote\"d",
                                          "it's",
                                          "amp&er",
                                          "semi;colon",
                                          "$(touch INJECTED)",
                                          "`touch INJECTED`",
                                          "$HOME",
                                          "-rf",
                                          "--help",
                                          "back\\slash",
                                          "tab\tname",
                                          "Ёлка",
                                          "ёж",
                                          "Привет мир",
                                          "UPPER",
                                          "mixedCase",
                                          ".hidden",
                                          "%PATH%",
                                          "a>b",
                                          "star*"};
  // The empty extension gives names without a dot.
  const std::vector<std::string> extensions = {".htm", ".HTM", ".Htm", ".html", ".txt", ""};
  const std::vector<std::string> folders = {
      "",      "sub",   ".hidden dir",        "Папка", "with blank/-dash",
      "$HOME", "a&b;c", "sub/deeper/deepest", "Sub2"};
  // One counter runs across all folders, so with 22 stems and 6 extensions the first folder starts
  // at ".htm", the second at index 22 % 6 = 4, ".txt", and so on.
  std::size_t n = 0;
  for (const std::string& folder : folders) {
    for (const std::string& stem : stems) {
      // A spread of extensions per folder without making every combination.
      makeFile(top_ / folder / (stem + extensions[n++ % extensions.size()]));
    }
  }
  // A file whose name holds a line break, and a folder with one, which hides its file from the
  // list.
  makeFile(top_ / "sub" / "line\nbreak.htm");
  makeFile(top_ / "new\nline folder" / "inside.htm");
  // Links back to top and to Sub2 itself lead only to folders already walked; the plain walk never
  // enters links, so the lister must list those folders only once to match it.
  fs::create_directory_symlink("..", top_ / "sub" / "up");
  fs::create_directory_symlink(".", top_ / "Sub2" / "self");

  // "*" is checked as well as "*.htm", so names without an extension and the hidden ones are
  // compared too.
  for (const char* mask : {"*.htm", "*"}) {
    SCOPED_TRACE(mask);
    std::vector<std::string> expected;
    plainListing(top_, mask, true, expected);
    // Guards against an empty or tiny walk making the comparison pass trivially.
    ASSERT_GT(expected.size(), 40u);
    const RunResult run = runQscmd(listingWords(pattern(mask), listFile_));
    // Exit 4: the two names with line breaks were left out, and said so.
    EXPECT_EQ(run.exitCode, 4) << run.messages;
    // The messages show each line break as the two characters backslash and n.
    EXPECT_NE(run.messages.find("sub/line\\nbreak.htm: the name holds a line break"),
              std::string::npos)
        << run.messages;
    EXPECT_NE(run.messages.find("new\\nline folder: the name holds a line break; its files"),
              std::string::npos)
        << run.messages;
    EXPECT_EQ(joined(readLines(listFile_)), joined(expected));
  }
  // Checked both inside the tree and in the test's working folder, where a shell would have run.
  EXPECT_FALSE(fs::exists(top_ / "INJECTED"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "INJECTED"));
}

TEST_F(Qscmd, MaskIgnoresCaseAndStarDotStarFindsNamesWithoutExtension) {
  // "README" and "x.y.z" check names with no dot and with several dots.
  for (const char* name :
       {"a.htm", "B.HTM", "c.Htm", "d.html", "e.txt", "README", "Файл.TXT", "файл2.txt", "x.y.z"}) {
    makeFile(top_ / name);
  }
  struct Case {
    const char* mask;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.htm", {"a.htm", "B.HTM", "c.Htm"}},
      {"*.HTM", {"a.htm", "B.HTM", "c.Htm"}},
      {"?.htm", {"a.htm", "B.HTM", "c.Htm"}},
      {"*.*",
       {"a.htm", "B.HTM", "c.Htm", "d.html", "e.txt", "README", "x.y.z", "Файл.TXT", "файл2.txt"}},
      {"readme.*", {"README"}},
      {"ф*.txt", {"Файл.TXT", "файл2.txt"}},
      {"*.y", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    std::vector<std::string> expected;
    for (const std::string& name : c.names) expected.push_back((top_ / name).string());
    const RunResult run = runQscmd(listingWords(pattern(c.mask), listFile_));
    // A mask that matches nothing, such as "*.y" (x.y.z ends in ".z"), exits 1; every other case
    // exits 0.
    EXPECT_EQ(run.exitCode, expected.empty() ? 1 : 0) << run.messages;
    EXPECT_EQ(joined(readLines(listFile_)), joined(expected));
  }
}

TEST_F(Qscmd, LinksAreFollowedButEveryFolderIsListedOnce) {
  makeFile(top_ / "a.htm");
  makeFile(top_ / "sub" / "b.htm");
  makeFile(root_ / "elsewhere" / "c.htm");
  // "up" and "self" lead back into folders already walked, and "outside" and "again" both reach
  // "elsewhere".
  fs::create_directory_symlink("..", top_ / "sub" / "up");
  fs::create_directory_symlink(".", top_ / "sub" / "self");
  fs::create_directory_symlink("../elsewhere", top_ / "outside");
  fs::create_directory_symlink("../../elsewhere", top_ / "sub" / "again");
  // A link to a file is listed under the link's own name; the dangling link, the two links that
  // point at each other and the FIFO are not regular files and are left out without raising the
  // exit code.
  fs::create_symlink("sub/b.htm", top_ / "link.htm");
  fs::create_symlink("missing.htm", top_ / "dangling.htm");
  fs::create_symlink("loop2.htm", top_ / "loop1.htm");
  fs::create_symlink("loop1.htm", top_ / "loop2.htm");
  // A FIFO whose name matches the mask.
  ASSERT_EQ(mkfifo((top_ / "pipe.htm").c_str(), 0644), 0);

  const RunResult run = runQscmd(listingWords(pattern("*.htm"), listFile_));
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  // "outside" comes before "sub", so the other way to "elsewhere" is not taken.
  EXPECT_EQ(joined(readLines(listFile_)),
            joined(under({"a.htm", "link.htm", "outside/c.htm", "sub/b.htm"})));
}

TEST_F(Qscmd, UnreadableFolderIsSkippedWithAMessage) {
  // Root reads every folder, so the lister then runs as "nobody". All it
  // touches, a copy of the lister included, lies in a folder open to every
  // user: the build folder and TMPDIR may be closed to nobody.
  const bool asNobody = geteuid() == 0;
  const FolderOpenToAll open;
  const fs::path lister = open.path / "qscmd";
  // The copy lies in the open folder, so it can be run as nobody even when the build folder is
  // closed to that user.
  fs::copy_file(kQscmd, lister);
  fs::permissions(lister, kOpenToAll);
  const fs::path top = open.path / "top";
  makeFile(top / "a.htm");
  makeFile(top / "locked" / "secret.htm");
  makeFile(top / "open" / "b.htm");
  for (const fs::path& folder : {top, top / "open"}) fs::permissions(folder, kOpenToAll);
  // No rights at all, so nobody can neither read nor enter it.
  fs::permissions(top / "locked", fs::perms::none);
  fs::create_directory(open.path / "out");
  // Full rights for everyone, because the run as nobody must create the list file here.
  fs::permissions(open.path / "out", fs::perms::all);  // nobody writes the list here
  const std::string listFile = (open.path / "out" / "dir$$$.tmp").string();

  const RunResult run =
      runProgram(lister.string(), listingWords((top / "*.htm").string(), listFile), asNobody);
  // 125 is runProgram's code for a change of user the system refused.
  if (run.exitCode == 125)
    GTEST_SKIP() << "the system lets no program run as nobody: " << run.messages;
  // Exit 4 means the list was written but something was skipped.
  EXPECT_EQ(run.exitCode, 4) << run.messages;
  EXPECT_NE(run.messages.find((top / "locked").string() + ": cannot read the folder"),
            std::string::npos)
      << run.messages;
  EXPECT_EQ(joined(readLines(listFile)),
            joined({(top / "a.htm").string(), (top / "open" / "b.htm").string()}));
}

TEST_F(Qscmd, MissingFolderOrNoMatchLeavesAnEmptyListAndExitsOne) {
  makeFile(top_ / "a.txt");
  struct Case {
    std::string pattern;
    std::string message;
  };
  // A pattern in a folder that does not exist, and a mask with no match in a folder that does.
  const Case cases[] = {
      {(root_ / "gone" / "*.htm").string(), (root_ / "gone").string() + ": no such folder"},
      {pattern("*.htm"), "no file matches " + pattern("*.htm")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const RunResult run = runQscmd(listingWords(c.pattern, listFile_));
    EXPECT_EQ(run.exitCode, 1) << run.messages;
    EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
    // Either way an empty list file is still made, so whatever reads the list finds a file.
    EXPECT_TRUE(fs::exists(listFile_));
    EXPECT_EQ(fs::file_size(listFile_), 0u);
  }
}

TEST_F(Qscmd, ListFileInsideTheListedFolderIsNotListed) {
  makeFile(top_ / "a.htm");
  const std::string listFile = (top_ / "dir$$$.tmp").string();
  // "*.*" would match dir$$$.tmp itself, yet only a.htm may be listed.
  const RunResult run = runQscmd(listingWords(pattern("*.*"), listFile));
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(joined(readLines(listFile)), joined(under({"a.htm"})));
}

TEST_F(Qscmd, ListFileInAFolderWithBlanksReachedAsSeveralWords) {
  makeFile(top_ / "a.htm");
  fs::create_directory(root_ / "my temp");
  // The program's line ends in ">" + the unquoted list file.
  const RunResult run = runQscmd({"/cdir", "/a-d", "/on", "/s", "/b", pattern("*.htm"),
                                  ">" + (root_ / "my").string(), "temp/dir$$$.tmp"});
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(joined(readLines(root_ / "my temp" / "dir$$$.tmp")), joined(under({"a.htm"})));
}

TEST_F(Qscmd, ManyProblemsKeepTheMessagesSmallEnoughForAnUnreadPipe) {
  makeFile(top_ / "a.htm");
  // Each name holds a line break, so this gives 2000 problems to report.
  for (int i = 0; i < 2000; ++i) makeFile(top_ / ("bad\n" + std::to_string(i) + ".htm"));
  const RunResult run = runQscmd(listingWords(pattern("*.htm"), listFile_));
  EXPECT_EQ(run.exitCode, 4);
  // Stays under 16 KiB; the messages end with a line saying that more problems were left out.
  EXPECT_LT(run.messages.size(), 16u * 1024);
  EXPECT_NE(run.messages.find("more problems not shown"), std::string::npos) << run.messages;
  EXPECT_EQ(joined(readLines(listFile_)), joined(under({"a.htm"})));
}

TEST_F(Qscmd, ListFileThatCannotBeWrittenExitsThree) {
  makeFile(top_ / "a.htm");
  for (const std::string& listFile :
       {std::string("/dev/full"), (root_ / "no" / "l.tmp").string()}) {
    SCOPED_TRACE(listFile);
    const RunResult run = runQscmd(listingWords(pattern("*.htm"), listFile));
    EXPECT_EQ(run.exitCode, 3) << run.messages;
    EXPECT_NE(run.messages.find("cannot write the list file " + listFile), std::string::npos)
        << run.messages;
  }
}

// Another user of a shared temporary folder can plant a link where the list
// file goes; it is replaced, never written through.
TEST_F(Qscmd, LinkPlantedAtTheListPathIsReplacedNotFollowed) {
  makeFile(top_ / "a.htm");
  const fs::path victim = root_ / "victim.txt";
  const fs::path wouldBe = root_ / "created-through-the-link";
  // Once the link points at a file that exists, whose text must stay, and once at a path that must
  // never be created.
  for (const fs::path& linkTarget : {victim, wouldBe}) {
    SCOPED_TRACE(linkTarget);
    std::ofstream(victim) << "the victim's text\n";
    // Clears the list file or link left by the round before; no error if there is none.
    fs::remove(listFile_);
    fs::create_symlink(linkTarget, listFile_);
    const RunResult run = runQscmd(listingWords(pattern("*.htm"), listFile_));
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_FALSE(fs::is_symlink(listFile_));
    EXPECT_EQ(joined(readLines(listFile_)), joined(under({"a.htm"})));
    EXPECT_EQ(joined(readLines(victim)), "the victim's text\n");
    EXPECT_FALSE(fs::exists(wouldBe));
  }
}

// As on a full disk: the write is refused halfway by the file size limit.
TEST_F(Qscmd, RefusedWriteExitsThreeAndLeavesTheEarlierListAndNoPart) {
  // With paths this long, the listing needs far more room than the limit set below allows.
  for (int i = 0; i < 400; ++i)
    makeFile(top_ / ("a rather long name for a text, number " + std::to_string(i) + ".htm"));
  // The earlier list must still be there, whole, after the refused write.
  std::ofstream(listFile_) << "earlier list\n";
  // exec makes qscmd replace the shell, so the exit code seen is qscmd's. Single quotes keep the
  // shell from expanding "$$$" and "*" in the words.
  std::string command = "ulimit -f 8; exec '" + kQscmd + "'";
  for (const std::string& word : listingWords(pattern("*.htm"), listFile_))
    command += " '" + word + "'";
  const RunResult run = runProgram("/bin/sh", {"-c", command}, /*asNobody=*/false);
  EXPECT_EQ(run.exitCode, 3) << run.messages;
  EXPECT_NE(run.messages.find("cannot write the list file " + listFile_ + ": File too large"),
            std::string::npos)
      << run.messages;
  EXPECT_EQ(joined(readLines(listFile_)), "earlier list\n");
  std::vector<std::string> names;
  // Anything else in root_, such as a partly written file, would show up here.
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dir$$$.tmp", "top"}));
}

TEST_F(Qscmd, RefusesWhatItDoesNotUnderstandAndWritesNothing) {
  makeFile(top_ / "a.htm");
  // out is the usual ">" + list file; the last case prefixes one more ">" to make ">>".
  const std::string p = pattern("*.htm"), out = ">" + listFile_;
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  const Case cases[] = {
      {{}, "nothing to do"},
      {{"/k", "dir", "/a-d", "/b", p, out}, "expected /c and a command, got \"/k\""},
      {{"dir", "/a-d", "/b", p, out}, "expected /c"},
      {{"/c"}, "missing command after /c"},
      {{"/c", "echo", "hi", out}, "unknown command \"echo\""},
      {{"/cdel", "/s", p}, "unknown command \"del\""},
      {{"/cdir", "/a-d", "/on", "/s", "/b", out}, "missing pattern"},
      {{"/cdir", "/a-d", "/on", "/s", "/b", p}, "missing redirection"},
      {{"/cdir", "/a-d", "/on", "/s", "/b", "/x", p, out}, "unknown switch \"/x\""},
      {{"/cdir", "/a", "/b", p, out}, "unknown switch \"/a\""},
      {{"/cdir", "/a-d", "/on", "/s", p, out}, "/a-d and /b are required"},
      {{"/cdir", "/on", "/s", "/b", p, out}, "/a-d and /b are required"},
      {{"/cdir", "/a-d", "/b", p, pattern("*.txt"), out}, "more than one pattern"},
      {{"/cdir", "/a-d", "/b", "", out}, "empty pattern"},
      {{"/cdir", "/a-d", "/b", p, ">"}, "missing file name after >"},
      {{"/cdir", "/a-d", "/b", p, ">" + out}, "appending redirection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult run = runQscmd(c.words);
    // Every refused line exits 2, prints the usage line, and creates no list file.
    EXPECT_EQ(run.exitCode, 2) << run.messages;
    EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find("usage: qscmd /c dir"), std::string::npos);
    EXPECT_FALSE(fs::exists(listFile_));
  }
}

}  // namespace
