/*
 * Tests the file layer's calls and what each one leaves on disk. replaceFile writes new text to a
 * hidden temporary beside the target and then puts it in place of the target. FileReplacement
 * splits that into open, write, finish and commit, and a replacement that is discarded or dropped
 * uncommitted removes its temporary. readWholeFile reads regular files up to a size limit,
 * isTemporaryOf and removeTemporariesLeftBy recognise and clear a process's leftover temporaries,
 * and makePrivateFolder makes or accepts a folder for the user. Each fixture test runs inside its
 * own TempFolder and compares the complete sorted listing, so any stray temporary fails the test.
 */
#include "core/io/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace fs = std::filesystem;
using quistrel::io::FileError;
using quistrel::io::FileReplacement;
using quistrel::io::isTemporaryOf;
using quistrel::io::readWholeFile;
using quistrel::io::replaceFile;

namespace {

// Fixture whose helpers take bare names and resolve them inside the test's own folder, so tests
// never touch files outside it.
class FilesTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir / name).string(); }
  void put(const std::string& name, const std::string& text) const {
    quistrel::test::writeFile(dir / name, text);
  }
  std::string text(const std::string& name) const { return quistrel::test::readFile(dir / name); }
  // Sorted so the comparison with an expected vector does not depend on directory order; hidden
  // names are listed too, which is how leftover temporaries show up.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Uses lstat, so a link at the name reports the link itself and not its destination. If the name
  // is missing, the zeroed struct gives mode 0, which fails every S_IS check.
  mode_t modeOf(const std::string& name) const {
    struct stat info {};
    ::lstat(path(name).c_str(), &info);
    return info.st_mode;
  }

  // Declared before dir: members are initialised in declaration order, so dir reads the path of a
  // folder that already exists.
  const quistrel::test::TempFolder folder;
  const fs::path dir = folder.path();
};

// Sets the umask for one test and puts the old one back.
struct Umask {
  // umask returns the previous mask, which the destructor puts back so later tests see the usual
  // mask.
  explicit Umask(mode_t mask) : old(::umask(mask)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

// Lowers the file size limit for one test (the soft limit can be raised
// back up to the hard one).
struct FileSizeLimit {
  // Only the soft limit is lowered, so the destructor can restore the old limits without
  // privilege.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit lowered = old;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
  rlimit old{};
};

// Whatever stands at the target, the result must be a regular file holding the new text. With
// either kind of link, the link itself is replaced and nothing is written through it.
TEST_F(FilesTest, ReplacingPutsTheNewFileInPlaceOfWhateverIsAtTheTarget) {
  struct Case {
    const char* what;
    std::function<void()> plant;  // what is at "target" before
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}},
      {"a regular file", [&] { put("target", "old text"); }},
      {"a link to another file", [&] { fs::create_symlink(path("victim"), path("target")); }},
      {"a dangling link", [&] { fs::create_symlink(path("planted"), path("target")); }},
  };
  // Each case starts from an emptied folder, so files planted by one case cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directory(dir);
    put("victim", "victim's text");
    c.plant();
    const FileError error = replaceFile(path("target"), "new text");
    EXPECT_FALSE(error) << error.message;
    EXPECT_TRUE(S_ISREG(modeOf("target")));
    EXPECT_EQ(text("target"), "new text");
    EXPECT_EQ(text("victim"), "victim's text");
    // Exactly two names means no temporary was left behind and the dangling link did not create
    // "planted".
    EXPECT_EQ(names(), (std::vector<std::string>{"target", "victim"}));
  }
}

// The expected mode is the limit with the umask bits cleared: 0666 under 027 gives 0640, and 0444
// under 002 stays 0444. The old file's mode is always 0666, so it does not carry over to the new
// file.
TEST_F(FilesTest, TheNewFileHonoursTheUmaskAndIsNeverMoreOpenThanItsLimit) {
  struct Case {
    mode_t umask, limit, expected;
  };
  for (const Case& c : {Case{022, 0666, 0644}, Case{027, 0666, 0640}, Case{077, 0666, 0600},
                        Case{022, 0600, 0600}, Case{0, 0640, 0640}, Case{002, 0444, 0444}}) {
    SCOPED_TRACE(testing::Message() << std::oct << c.umask << " " << c.limit);
    const Umask mask(c.umask);
    put("target", "old");
    ::chmod(path("target").c_str(), 0666);
    // modeLimit is set through a designated initialiser on the options argument, and the other
    // options keep their defaults.
    ASSERT_FALSE(replaceFile(path("target"), "new", {.modeLimit = c.limit}));
    EXPECT_EQ(modeOf("target") & 07777, c.expected);
  }
}

TEST_F(FilesTest, ARefusedWriteLeavesTheOldFileAndNoTemporary) {
  put("target", "old text");
  FileError error;
  {
    // Scoped so the limit is restored before the checks read and list files.
    const FileSizeLimit limit(4096);
    // 100000 bytes against a 4096-byte limit, so a write must be refused partway through.
    error = replaceFile(path("target"), std::string(100000, 'x'));
  }
  EXPECT_EQ(error.code, EFBIG);
  EXPECT_NE(error.message.find(path("target")), std::string::npos) << error.message;
  EXPECT_EQ(text("target"), "old text");
  EXPECT_EQ(names(), std::vector<std::string>{"target"});
}

// A missing parent folder gives ENOENT, a folder gives EISDIR, and a fifo gives EINVAL. The fifo
// must still be a fifo afterwards, and no temporary may remain.
TEST_F(FilesTest, WhatIsNoFileIsNeverReplaced) {
  fs::create_directory(path("folder"));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string target;
    int code;
  };
  for (const Case& c : {Case{path("no such folder/target"), ENOENT}, Case{path("folder"), EISDIR},
                        Case{path("fifo"), EINVAL}}) {
    SCOPED_TRACE(c.target);
    const FileError error = replaceFile(c.target, "text");
    EXPECT_EQ(error.code, c.code);
    EXPECT_NE(error.message.find(c.target), std::string::npos) << error.message;
  }
  EXPECT_TRUE(S_ISFIFO(modeOf("fifo")));
  EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder"}));
}

// A file in place of the target is exchanged with the new one and then
// removed: a folder made there meanwhile must come back untouched.
TEST_F(FilesTest, AFolderMadeAtTheTargetWhileWritingIsNotReplaced) {
  put("target", "old text");
  // Opened and written in separate steps so the target can be swapped for a folder before commit.
  FileReplacement file;
  ASSERT_FALSE(file.open(path("target")));
  ASSERT_FALSE(file.write("new text"));
  // Between write and commit, the file at the target is replaced by a non-empty folder.
  fs::remove(path("target"));
  fs::create_directory(path("target"));
  put("target/inside", "kept");
  const FileError error = file.commit();
  EXPECT_EQ(error.code, EISDIR);
  EXPECT_NE(error.message.find(path("target")), std::string::npos) << error.message;
  EXPECT_TRUE(S_ISDIR(modeOf("target")));
  EXPECT_EQ(text("target/inside"), "kept");
  EXPECT_EQ(names(), std::vector<std::string>{"target"});
}

// Two replacements are open at once. finish alone leaves the target as it was, and only a commit
// puts the new file in place.
TEST_F(FilesTest, FinishedFilesReplaceTheirTargetsOnlyWhenCommitted) {
  put("a", "old a");
  {
    FileReplacement a, b;
    ASSERT_FALSE(a.open(path("a")));
    ASSERT_FALSE(b.open(path("b")));
    ASSERT_FALSE(a.write("new a"));
    ASSERT_FALSE(a.finish());
    ASSERT_FALSE(b.write("new b"));
    ASSERT_FALSE(b.finish());
    EXPECT_EQ(text("a"), "old a");
    // Three entries after both finishes: the untouched "a" and one temporary for each replacement;
    // "b" does not exist yet.
    EXPECT_EQ(names().size(), 3u);  // "a" and two temporaries
    ASSERT_FALSE(a.commit());
  }  // b is dropped uncommitted
  EXPECT_EQ(text("a"), "new a");
  EXPECT_EQ(names(), std::vector<std::string>{"a"});
}

// A symlink is followed to its file. A limit equal to the size (9 bytes) passes, while 8 gives
// EFBIG. A fifo and the /dev/zero device give EINVAL, a folder gives EISDIR, and a missing file
// gives ENOENT.
TEST_F(FilesTest, ReadingTakesRegularFilesOnlyAndWithinTheLimit) {
  put("text", "some text");
  fs::create_symlink(path("text"), path("link"));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::size_t limit;
    int code;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {path("text"), 100, 0, "some text"}, {path("link"), 100, 0, "some text"},
      {path("text"), 9, 0, "some text"},   {path("text"), 8, EFBIG, ""},
      {path("fifo"), 100, EINVAL, ""},     {dir.string(), 100, EISDIR, ""},
      {"/dev/zero", 100, EINVAL, ""},      {path("missing"), 100, ENOENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Prefilled so the checks show that a success replaces the contents rather than appending, and
    // that every failure leaves the string empty.
    std::string bytes = "left from before";
    const FileError error = readWholeFile(c.path, c.limit, bytes);
    EXPECT_EQ(error.code, c.code) << error.message;
    EXPECT_EQ(bytes, c.bytes);
    if (error) {
      EXPECT_NE(error.message.find(c.path), std::string::npos) << error.message;
    }
  }
}

// The first half checks that a name made by open is recognised for this process and not for the
// next pid. The table then fixes the pattern: a leading dot, a non-empty target name, a dot, the
// pid in decimal with no leading zero, a dash, eight lowercase letters or digits, and ".tmp".
TEST(TemporaryNames, OnlyTheNamesThatAProcessGivesItsTemporariesAreTakenForThem) {
  FileReplacement made;
  const std::string folder = fs::temp_directory_path().string();
  // The target name has a '$' and inner dots, like the names in the table below.
  ASSERT_FALSE(made.open(folder + "/qs$index.htm"));
  const std::string own = fs::path(made.temporaryPath()).filename();
  EXPECT_TRUE(isTemporaryOf(own, ::getpid())) << own;
  EXPECT_FALSE(isTemporaryOf(own, ::getpid() + 1)) << own;
  // Removes the temporary, so nothing is left in the shared temporary folder.
  made.discard();

  struct Case {
    const char* name;
    bool taken;
  };
  const Case cases[] = {
      {".qs$index.htm.4242-a1b2c3d4.tmp", true},
      {".a.4242-zzzzzzzz.tmp", true},
      {".page.1.htm.4242-00000000.tmp", true},
      {".qs$index.htm.42420-a1b2c3d4.tmp", false},  // another process
      {".qs$index.htm.424-a1b2c3d4.tmp", false},
      {".qs$index.htm.04242-a1b2c3d4.tmp", false},
      {".qs$index.htm4242-a1b2c3d4.tmp", false},
      {".qs$index.htm.4242-a1b2c3d.tmp", false},
      {".qs$index.htm.4242-a1b2c3d45.tmp", false},
      {".qs$index.htm.4242-A1B2C3D4.tmp", false},
      {".qs$index.htm.4242_a1b2c3d4.tmp", false},
      {".qs$index.htm.4242-a1b2c3d4.TMP", false},
      {"qs$index.htm.4242-a1b2c3d4.tmp", false},  // not hidden
      {"..4242-a1b2c3d4.tmp", false},             // no name
      {".4242-a1b2c3d4.tmp", false},
      {".qs$index.htm.-a1b2c3d4.tmp", false},
      {"qs$index.htm", false},
      {"", false},
  };
  // Each name is matched against pid 4242. For example, "42420" and "04242" do not match and
  // "zzzzzzzz" does, since any lowercase letter counts.
  for (const Case& c : cases) EXPECT_EQ(isTemporaryOf(c.name, 4242), c.taken) << c.name;
}

// Only regular files whose names match pid 4242 are removed, and the return value is 2, the number
// removed. A folder and a link with matching names stay, as do another pid's temporary, ordinary
// files and the link's destination.
TEST_F(FilesTest, WhatAKilledProcessLeftIsRemovedAndNothingElse) {
  put("qs$index.htm", "earlier index");
  put(".qs$index.htm.4242-a1b2c3d4.tmp", "half an index");
  put(".qs$index_2.htm.4242-e5f6g7h8.tmp", "half a page");
  put(".qs$index.htm.4243-a1b2c3d4.tmp", "another process's");
  put("qs$proj.qs", "project");
  fs::create_directory(path(".folder.4242-a1b2c3d4.tmp"));
  put("elsewhere", "kept");
  fs::create_symlink(path("elsewhere"), path(".link.4242-a1b2c3d4.tmp"));

  EXPECT_EQ(quistrel::io::removeTemporariesLeftBy(dir.string(), 4242), 2u);
  EXPECT_EQ(names(),
            (std::vector<std::string>{".folder.4242-a1b2c3d4.tmp", ".link.4242-a1b2c3d4.tmp",
                                      ".qs$index.htm.4243-a1b2c3d4.tmp", "elsewhere",
                                      "qs$index.htm", "qs$proj.qs"}));
  EXPECT_EQ(text("elsewhere"), "kept");
  // A folder that does not exist yields 0 rather than an error.
  EXPECT_EQ(quistrel::io::removeTemporariesLeftBy(path("missing"), 4242), 0u);
}

// A process writing a replacement is asked to end: it removes its temporary
// and ends at once by that signal, the target as it was.
TEST_F(FilesTest, AProcessAskedToEndRemovesItsTemporariesAndEndsAtOnce) {
  put("index.htm", "earlier index");
  // Each signal runs in a fresh child against the same target, which must still hold its earlier
  // text after every round.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The child writes one byte once both temporaries exist and the page has data, so the signal
    // arrives only while a write is under way.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      ::signal(signal, SIG_DFL);  // as a tool started from a terminal has it
      // Installs the handling for the ending signals; it runs after SIG_DFL is set so it takes
      // over from the default.
      quistrel::io::removeTemporariesWhenAskedToEnd();
      // Two temporaries at once: "page" is left unfinished and "other" is finished but never
      // committed. Both must be gone afterwards.
      FileReplacement page, other;
      if (page.open(path("index.htm")) || other.open(path("index_2.htm"))) ::_exit(10);
      if (other.finish() || page.write("<html>")) ::_exit(11);
      // Exit codes 10 to 12 mark a setup failure; any of them fails the WIFSIGNALED check in the
      // parent.
      if (::write(ready[1], "w", 1) != 1) ::_exit(12);
      // Keeps writing 4096-byte blocks until a write fails, so the child is still writing when the
      // parent's signal comes.
      while (!page.write(std::string(4096, 'x'))) {
      }
      ::_exit(13);  // the write failed: the disk is full
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child is ready. If the child ended early, read returns 0 and the assertion
    // stops the test.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must die by the signal itself, not exit with a code after cleaning up.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(names(), std::vector<std::string>{"index.htm"});
    EXPECT_EQ(text("index.htm"), "earlier index");
  }
}

// A missing folder is made, and the user's own folder is accepted even when open to all; both end
// up mode 0700. A link to a folder or a file gives ENOTDIR, and another user's folder gives EPERM.
TEST_F(FilesTest, APrivateFolderIsMadeOrTakenOnlyWhenItIsTheUsers) {
  struct Case {
    const char* what;
    std::function<void()> plant;  // what stands at "work" before
    int code;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, 0},
      {"our folder", [&] { fs::create_directory(path("work")); }, 0},
      {"our folder open to all",
       [&] {
         fs::create_directory(path("work"));
         ::chmod(path("work").c_str(), 0777);
       },
       0},
      {"a link to a folder",
       [&] {
         fs::create_directory(path("elsewhere"));
         fs::create_directory_symlink(path("elsewhere"), path("work"));
       },
       ENOTDIR},
      {"a file", [&] { put("work", "text"); }, ENOTDIR},
      {"another user's folder",
       [&] {
         fs::create_directory(path("work"));
         ASSERT_EQ(::chown(path("work").c_str(), ::geteuid() + 1, ::getegid()), 0);
       },
       EPERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Giving a folder to another uid needs root, so the EPERM case runs only as root.
    if (c.code == EPERM && ::geteuid() != 0) continue;  // only root can give a folder away
    fs::remove_all(dir);
    fs::create_directory(dir);
    // A umask of 0 makes sure the 0700 comes from makePrivateFolder and not from the mask.
    const Umask mask(0);
    c.plant();
    const FileError error = quistrel::io::makePrivateFolder(path("work"));
    EXPECT_EQ(error.code, c.code) << error.message;
    if (c.code == 0) {
      EXPECT_TRUE(S_ISDIR(modeOf("work")));
      EXPECT_EQ(modeOf("work") & 07777, 0700u);
    } else {
      EXPECT_NE(error.message.find(path("work")), std::string::npos) << error.message;
    }
  }
  // A missing parent folder gives ENOENT, so the function does not make parent folders.
  EXPECT_EQ(quistrel::io::makePrivateFolder(path("no such folder/work")).code, ENOENT);
}

}  // namespace
