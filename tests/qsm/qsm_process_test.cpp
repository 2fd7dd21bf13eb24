// The built qsm program over pipes: start-up line, answers from the installed
// Russian and English dictionaries, bad input, flushing, and start-up errors.
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// kQsm and kIni come from QUISTREL_BIN_DIR, a macro given at compile time, so the tests run the
// built program with the settings file that sits beside it, and kIni is passed as qsm's first
// argument.
const std::string kQsm = std::string(QUISTREL_BIN_DIR) + "/qsm";
const std::string kIni = std::string(QUISTREL_BIN_DIR) + "/qsm.ini";
// The trailing slash lets fixture names be appended directly, as in kFixture + "tiny.aff".
const std::string kFixture = std::string(QUISTREL_SOURCE_DIR) + "/tests/qsm/fixture/";

// A running qsm with its three standard streams on pipes.
class QsmChild {
 public:
  // If a pipe cannot be made, the constructor returns with every descriptor still at -1, and
  // exchange then finds nothing to poll.
  explicit QsmChild(const std::vector<std::string>& args, const std::string& folder = ".") {
    // This holds for the whole test process, so a write to a qsm that has ended fails with an
    // error instead of killing the test, and exchange handles that failure.
    std::signal(SIGPIPE, SIG_IGN);  // qsm may end before it has read all its input
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // All six original descriptors are closed, leaving only 0, 1 and 2 on the pipes; a copy of
      // in[1] kept in the child would hold qsm's input open, and qsm would never see its end.
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      // Only _exit is used here, so the forked copy runs none of the test process's exit handlers;
      // 126 and 127 stay apart from the statuses 0, 1 and 2 that the tests expect of qsm.
      if (chdir(folder.c_str()) != 0) _exit(126);
      // argv[0] is the program path, and the strings outlive execv; the const_cast is needed only
      // because execv takes char* const[].
      std::vector<char*> argv{const_cast<char*>(kQsm.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(kQsm.c_str(), argv.data());
      _exit(127);
    }
    // The parent closes the child's ends; if it kept out[1] or err[1] open, its reads would never
    // return end of file after qsm exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    errorsFromChild_ = err[0];
  }

  // Descriptors are closed first; if exitStatus was never called, qsm is killed and reaped, so a
  // hung qsm neither outlives the test nor stays a zombie.
  ~QsmChild() {
    for (int fd : {toChild_, fromChild_, errorsFromChild_}) {
      if (fd >= 0) close(fd);
    }
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Writes `input` while reading both outputs, so that neither side blocks
  // on a full pipe. Returns once `until` has been read, or, with `closeInput`,
  // once both outputs have ended; false on the time limit.
  bool exchange(const std::string& input, bool closeInput, const std::string& until = "") {
    // The 30-second limit covers the whole exchange, not each poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::size_t written = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      // Only out is searched, and it keeps text from earlier calls, so callers clear it before
      // waiting for a fresh answer.
      if (!until.empty() && out.find(until) != std::string::npos) return true;
      // Input is closed only once all of it is written, which is how qsm learns that no query
      // follows; closeFd sets -1, so repeating this is harmless.
      if (written == input.size() && closeInput) closeFd(toChild_);
      std::vector<pollfd> fds;
      for (int fd : {fromChild_, errorsFromChild_}) {
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
      }
      if (toChild_ >= 0 && written < input.size()) fds.push_back({toChild_, POLLOUT, 0});
      // No open output and nothing left to write means both streams have ended, which counts as
      // success only when no text was awaited.
      if (fds.empty()) return until.empty();
      // The 100 ms timeout brings the loop back to the deadline check; a poll error simply
      // retries.
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (const pollfd& p : fds) {
        // revents may hold POLLHUP or POLLERR rather than POLLIN; the read that follows then
        // returns 0 or -1 and that stream is closed.
        if (p.revents == 0) continue;
        if (p.fd == toChild_) {
          // At most 4096 bytes go in per pass, so the outputs are drained between writes; the
          // bad-input test's 250073 bytes take at least 62 writes.
          const std::size_t size = std::min<std::size_t>(input.size() - written, 4096);
          const ssize_t n = write(toChild_, input.data() + written, size);
          if (n > 0) {
            written += static_cast<std::size_t>(n);
          } else {
            // qsm has stopped reading (it ends at once on a start-up error).
            written = input.size();
            closeFd(toChild_);
          }
          continue;
        }
        // A read of 0 (end of stream) or below closes that stream, so the next pass no longer
        // polls it.
        char buffer[65536];
        const ssize_t n = read(p.fd, buffer, sizeof buffer);
        const bool isOut = p.fd == fromChild_;
        if (n <= 0)
          closeFd(isOut ? fromChild_ : errorsFromChild_);
        else
          (isOut ? out : err).append(buffer, static_cast<std::size_t>(n));
      }
    }
    return false;
  }

  // Blocks until qsm exits, so callers end its input first; a death by signal is reported
  // shell-style, so SIGKILL (9) gives 137.
  int exitStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Both strings collect everything read across all exchange calls.
  std::string out;
  std::string err;

 private:
  // The descriptor is taken by reference, so the member becomes -1 and later checks skip it.
  static void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int toChild_ = -1;
  int fromChild_ = -1;
  int errorsFromChild_ = -1;
};

struct QsmRun {
  int status;
  std::string out;
  std::string err;
};

// Sends all input, closes it, waits for both outputs to end, then reaps; a time-out is only an
// EXPECT failure, so the run is still returned.
QsmRun runQsm(const std::vector<std::string>& args, const std::string& input,
              const std::string& folder = ".") {
  QsmChild child(args, folder);
  const bool ended = child.exchange(input, true);
  EXPECT_TRUE(ended) << "qsm did not end in time";
  return {child.exitStatus(), child.out, child.err};
}

// Splits only on "\r\n", so a bare "\n" stays inside its line; "a\r\nb\r\n" gives {"a", "b"}, with
// no empty last line, because pos reaches the size exactly.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// The answers after the start-up line: each the list of its form lines.
std::vector<std::vector<std::string>> answersOf(const std::string& out) {
  std::vector<std::vector<std::string>> answers;
  const auto lines = linesOf(out);
  bool inAnswer = false;
  // Starting at 1 skips the start-up line; each answer's first line (the "? query" echo) is
  // dropped and its form lines run up to a line starting with ">", so {"qsm ready: …", "? flies",
  // "fly", "flies", ">"} gives {{"fly", "flies"}}.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!inAnswer) {
      answers.emplace_back();
      inAnswer = true;  // lines[i] is the answer's first line
    } else if (lines[i].starts_with(">")) {
      inAnswer = false;
    } else {
      answers.back().push_back(lines[i]);
    }
  }
  EXPECT_FALSE(inAnswer) << "the last answer has no \">\" line";
  return answers;
}

bool has(const std::vector<std::string>& forms, const std::string& form) {
  return std::find(forms.begin(), forms.end(), form) != forms.end();
}

TEST(QsmProcessTest, AnswersFromTheRussianAndEnglishDictionaries) {
  // The queries mix "\r\n" and "\n" endings, include a capitalized word, and end with a word no
  // dictionary knows.
  const QsmRun run = runQsm({kIni, "N"}, "дом\r\nhouse\r\nчитаю\nwalked\nДом\nqwzxv\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");  // anything here would reach the program's pipe among the answers
  ASSERT_TRUE(run.out.starts_with("qsm ready: ")) << run.out;
  const auto answers = answersOf(run.out);
  ASSERT_EQ(answers.size(), 6u) << run.out;

  // Only the set of forms is checked, not their order, so both sides are sorted.
  auto dom = answers[0];
  std::sort(dom.begin(), dom.end());
  std::vector<std::string> expected{"дом",   "дома",  "дому",   "домом", "доме",
                                    "домов", "домам", "домами", "домах"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dom, expected);

  for (const char* form : {"house", "houses", "housed", "housing"})
    EXPECT_TRUE(has(answers[1], form)) << form;
  for (const char* form : {"читать", "читаю", "читает", "читал", "читали", "читая"}) {
    EXPECT_TRUE(has(answers[2], form)) << form;
  }
  for (const char* form : {"walk", "walks", "walked", "walking"})
    EXPECT_TRUE(has(answers[3], form)) << form;
  // The form list starts with the query exactly as asked and still holds the lower-case entry's
  // forms.
  EXPECT_EQ(answers[4].front(), "Дом");
  EXPECT_TRUE(has(answers[4], "домами"));
  // An unknown word is answered with itself alone.
  EXPECT_EQ(answers[5], std::vector<std::string>{"qwzxv"});
}

TEST(QsmProcessTest, EveryBadInputGetsItsAnswerAndTheProgramEndsCleanly) {
  const std::vector<std::string> queries{"",
                                         "   ",
                                         "дом дом",
                                         "дом,",
                                         "!?.;",
                                         "дoм",
                                         "\xFF\xFE\xFD",
                                         "\xD0",
                                         ">",
                                         "> дом",
                                         "\t\x01\x02",
                                         std::string(200000, 'x'),
                                         std::string(50000, 'y') + "дом",
                                         "house"};
  std::string input;
  // Each query becomes one "\n"-ended line, so the empty query is an empty line and the
  // 200000-byte line must still yield exactly one answer.
  for (const auto& q : queries) input += q + "\n";
  const QsmRun run = runQsm({kIni, "N"}, input);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto answers = answersOf(run.out);
  // One answer per query is needed for the indexes below to match queries[0], [1], [6] and [8].
  ASSERT_EQ(answers.size(), queries.size());
  EXPECT_TRUE(answers[0].empty());
  EXPECT_TRUE(answers[1].empty());
  EXPECT_TRUE(answers[6].empty());  // invalid UTF-8 gets no form
  EXPECT_TRUE(answers[8].empty());
  EXPECT_TRUE(has(answers.back(), "houses"));  // still answering after all that
}

TEST(QsmProcessTest, AnswersEachQueryBeforeTheNextArrives) {
  QsmChild child({kIni, "N"});
  // Input stays open across these exchanges, so each answer must arrive while qsm still waits for
  // more, which shows it is flushed per query and not at exit.
  ASSERT_TRUE(child.exchange("", false, "\r\n")) << "no start-up line";
  // Cleared so that the next search for ">\r\n" sees only the new answer.
  child.out.clear();
  ASSERT_TRUE(child.exchange("дом\r\n", false, ">\r\n")) << "answer not flushed: " << child.out;
  EXPECT_TRUE(child.out.starts_with("? дом\r\n"));
  child.out.clear();
  ASSERT_TRUE(child.exchange("house\n", false, ">\r\n")) << child.out;
  EXPECT_NE(child.out.find("\r\nhouses\r\n"), std::string::npos);
  // Closing input lets qsm end; whether it ended in time is left to exitStatus's check of 0.
  child.exchange("", true);
  EXPECT_EQ(child.exitStatus(), 0);
}

TEST(QsmProcessTest, RelativeDictionaryPathsAreTakenAgainstTheSettingsFolder) {
  // The settings name dicts/tiny relatively, and qsm runs from "/", so the dictionary is found
  // only if the path is joined to the settings file's folder.
  const fs::path folder = fs::path(testing::TempDir()) / "qsm_relative";
  fs::create_directories(folder / "dicts");
  fs::copy_file(kFixture + "tiny.aff", folder / "dicts/tiny.aff",
                fs::copy_options::overwrite_existing);
  fs::copy_file(kFixture + "tiny.dic", folder / "dicts/tiny.dic",
                fs::copy_options::overwrite_existing);
  std::ofstream(folder / "qsm.ini") << "[Dictionaries]\ntiny=dicts/tiny\n";
  const QsmRun run = runQsm({(folder / "qsm.ini").string(), "N"}, "flies\n", "/");
  EXPECT_EQ(run.status, 0) << run.err;
  // The exact output: a start-up line with the dictionary's name and word count, the echo, the
  // forms and the ">" line.
  EXPECT_EQ(run.out, "qsm ready: tiny 8 words\r\n? flies\r\nfly\r\nflies\r\n>\r\n");
}

// name also names the temporary folder and the test; status is the expected exit code, and
// messagePart must appear in stderr.
struct StartErrorCase {
  const char* name;
  std::string ini;  // settings text; empty: no settings file at all
  std::vector<std::string> extraArgs;
  int status;
  std::string messagePart;
};

// Makes gtest show a failing case by its name.
void PrintTo(const StartErrorCase& c, std::ostream* os) { *os << c.name; }

class QsmStartErrorTest : public testing::TestWithParam<StartErrorCase> {};

// A dictionary that is a pipe would hang the module and a device would be
// read until memory ran out: only regular files are dictionaries.
TEST(QsmDictionaryFiles, WhatIsNotARegularFileIsRefusedAtOnce) {
  const fs::path folder = fs::path(testing::TempDir()) / "qsm_not_regular";
  // Clearing the folder first keeps files from an earlier run from making copy_file or mkfifo
  // fail.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path ini = folder / "qsm.ini";
  std::ofstream(ini) << "[Dictionaries]\nd=" << (folder / "d").string() << "\n";
  fs::copy_file(kFixture + "tiny.dic", folder / "d.dic");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const fs::path& aff) { ASSERT_EQ(::mkfifo(aff.c_str(), 0600), 0); }},
      {"an endless device", [](const fs::path& aff) { fs::create_symlink("/dev/zero", aff); }},
      {"a folder", [](const fs::path& aff) { fs::create_directory(aff); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's d.aff, whether a FIFO, link or folder, since none of the makers
    // overwrite.
    fs::remove_all(folder / "d.aff");
    c.make(folder / "d.aff");
    const QsmRun run = runQsm({ini.string(), "N"}, "дом\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("qsm: cannot read dictionary " + (folder / "d.aff").string()),
              std::string::npos)
        << run.err;
  }
}

TEST_P(QsmStartErrorTest, WritesAClearErrorAndExits) {
  const StartErrorCase& c = GetParam();
  const fs::path folder = fs::path(testing::TempDir()) / (std::string("qsm_error_") + c.name);
  fs::create_directories(folder);
  const fs::path ini = folder / "qsm.ini";
  // Removes any settings file from an earlier run, so an empty c.ini really means the file is
  // absent.
  fs::remove(ini);
  if (!c.ini.empty()) std::ofstream(ini) << c.ini;
  std::vector<std::string> args{ini.string()};
  // extraArgs follow the settings path; "X" is expected to give status 2 and a usage message.
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  const QsmRun run = runQsm(args, "дом\n");
  EXPECT_EQ(run.status, c.status);
  // A start-up error writes nothing to stdout, only the "qsm: " message on stderr.
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("qsm: ")) << run.err;
  EXPECT_NE(run.err.find(c.messagePart), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, QsmStartErrorTest,
    testing::Values(
        StartErrorCase{"MissingSettings", "", {"N"}, 1, "qsm.ini: No such file or directory"},
        StartErrorCase{"MissingDictionary",
                       "[Dictionaries]\nru=/nonexistent/ru_RU\n",
                       {"N"},
                       1,
                       "cannot read dictionary /nonexistent/ru_RU.aff: No such file or directory"},
        StartErrorCase{"MissingDicBesideAff",
                       "[Dictionaries]\nlonely=" + kFixture + "lonely\n",
                       {},
                       1,
                       "cannot read dictionary " + kFixture + "lonely.dic"},
        StartErrorCase{"NotUtf8",
                       "[Dictionaries]\nkoi=" + kFixture + "koi\n",
                       {"N"},
                       1,
                       "encoding KOI8-R is not supported"},
        StartErrorCase{"BadSettingsLine",
                       "[Dictionaries]\nru /usr/share/hunspell/ru_RU\n",
                       {"N"},
                       1,
                       "line 2: expected name=path"},
        StartErrorCase{"MissingIrregularList",
                       "[Dictionaries]\ntiny=" + kFixture + "tiny\n[tiny]\nirregular=gone.exc\n",
                       {"N"},
                       1,
                       "cannot read irregular forms "},
        StartErrorCase{"MissingWordClassList",
                       "[Dictionaries]\ntiny=" + kFixture + "tiny\n[tiny]\nverbs=/none/index\n",
                       {"N"},
                       1,
                       "cannot read word list /none/index: No such file or directory"},
        StartErrorCase{
            "UnknownMode", "[Dictionaries]\nen=/usr/share/hunspell/en_US\n", {"X"}, 2, "usage"}),
    [](const testing::TestParamInfo<StartErrorCase>& info) {
      // Each case shows up as Errors/QsmStartErrorTest.WritesAClearErrorAndExits/<name>.
      return std::string(info.param.name);
    });

}  // namespace
