// The program's side of the morphology module: answers put together from
// several reads, the dialogue with modules that misbehave, the start-up wait,
// and the word forms of a save with the real module.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "tabulationrun.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/test_support.h"

namespace {

using Forms = std::vector<std::string>;
using namespace std::chrono_literals;

// ---- One answer from its reads ----

struct AnswerCase {
  // Also the test's name in listings.
  const char* name;
  // Each string is passed to add in turn, as one read from the module.
  std::vector<std::string> chunks;
  Forms forms;
  bool complete;
};

// Named in test listings by its name alone.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

// Each case feeds a fresh ModuleAnswer, so no state is shared between cases.
class MorphoAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MorphoAnswer, AssemblesLinesAcrossReads) {
  const auto& c = GetParam();
  morpho::ModuleAnswer answer;
  for (const auto& chunk : c.chunks) answer.add(chunk);
  EXPECT_EQ(answer.forms(), c.forms);
  EXPECT_EQ(answer.complete(), c.complete);
}

// One byte at a time splits every line break and every multi-byte letter, so partial lines and
// letters must be buffered. The blanks around a form must still be trimmed.
TEST(MorphoAnswerBytes, AnAnswerReadByteByByteLosesNothing) {
  const std::string whole = "? дом\r\nдом\r\n  дома \r\nдому\r\n>\r\n";
  morpho::ModuleAnswer answer;
  for (char byte : whole) answer.add(std::string(1, byte));
  EXPECT_EQ(answer.forms(), Forms({"дом", "дома", "дому"}));
  EXPECT_TRUE(answer.complete());
}

// The first line echoes the question and is skipped; CRLF or LF ends a line. Blanks and control
// bytes around a form are trimmed, and empty lines are dropped. A line starting with > after
// optional blanks ends the answer even without its break, and later lines of that read are taken,
// unbroken or not, but not later reads. A read starting with > ends the answer at once. A > inside
// the first line does not count, and an unfinished line without the end is no form.
INSTANTIATE_TEST_SUITE_P(
    Chunks, MorphoAnswer,
    ::testing::Values(
        AnswerCase{"OneRead", {"? дом\r\nдом\r\nдома\r\n>\r\n"}, {"дом", "дома"}, true},
        AnswerCase{"BlanksAroundForms",
                   {"? x\r\n  a \t\r\n\x01"
                    "b\x02\r\n>\r\n"},
                   {"a", "b"},
                   true},
        AnswerCase{"EmptyLinesPassedOver", {"? x\r\n\r\n   \r\na\r\n>\r\n"}, {"a"}, true},
        AnswerCase{"SecondReadKeepsItsFirstLine",
                   {"? x\r\na\r\n", "b\r\nc\r\n>\r\n"},
                   {"a", "b", "c"},
                   true},
        AnswerCase{"SplitInsideAForm", {"? x\r\nab", "c\r\n>\r\n"}, {"abc"}, true},
        AnswerCase{"SplitInsideTheFirstLine", {"? д", "ом\r\nдом\r\n>\r\n"}, {"дом"}, true},
        AnswerCase{"SplitBetweenCrAndLf", {"? x\r\na\r", "\nb\r\n>\r\n"}, {"a", "b"}, true},
        AnswerCase{"SplitInsideALetter", {"? дом\r\nд\xd0", "\xbeм\r\n>\r\n"}, {"дом"}, true},
        AnswerCase{"EndLineWithText", {"? x\r\na\r\n> 2 forms\r\n"}, {"a"}, true},
        AnswerCase{"EndLineAfterBlanks", {"? x\r\na\r\n   >\r\n"}, {"a"}, true},
        AnswerCase{"EndLineNotYetBroken", {"? x\r\na\r\n>"}, {"a"}, true},
        AnswerCase{"EndLineInItsOwnRead", {"? x\r\na\r\n", ">\r\n"}, {"a"}, true},
        AnswerCase{"LinesAfterTheEndInItsReadAreTaken",
                   {"? x\r\na\r\n>\r\nb\r\n", "c\r\n"},
                   {"a", "b"},
                   true},
        AnswerCase{"UnbrokenLineAfterTheEndIsTaken", {"? x\r\na\r\n>\r\nb"}, {"a", "b"}, true},
        AnswerCase{"LfLineEnds", {"? x\na\nb\n>\n"}, {"a", "b"}, true},
        AnswerCase{"FirstReadBeginningWithEndEndsTheAnswer", {">\r\na\r\n"}, {"a"}, true},
        AnswerCase{"LaterReadBeginningWithEndEndsTheAnswer",
                   {"? x\r\na\r\n", "> b\r\nc\r\n"},
                   {"a", "c"},
                   true},
        AnswerCase{"NoFormsAtAll", {"? x\r\n>\r\n"}, {}, true},
        AnswerCase{"UnfinishedLineIsNoForm", {"? x\r\na\r\nb"}, {"a"}, false},
        AnswerCase{"OnlyTheFirstLine", {"? x\r\n"}, {}, false},
        AnswerCase{"FirstReadJustTheEnd", {">"}, {}, true},
        AnswerCase{"EndOnlyInsideTheFirstLine", {"? >\r\na\r\n"}, {"a"}, false},
        AnswerCase{"Nothing", {}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The dialogue with fake modules ----

bool processExists(pid_t pid) { return ::kill(pid, 0) == 0; }

// Runs shell scripts as the morphology module inside the main window fixture. Each script is
// written as qsm into the test folder, which SetUp makes the program's start folder.
class MorphoModuleTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    form->settings.startDir = dir();
  }
  // Puts a shell script named qsm into the start folder.
  void putModule(const std::string& script) {
    // Owner read, write and execute only; ModuleThatCannotStart drops the execute bit to make the
    // start fail.
    const QString path = testFolder.filePath("qsm");
    std::ofstream(path.toStdString()) << "#!/bin/sh\n" << script;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // Starts the start folder's module the way the program does.
  void startModule(const std::string& script) {
    putModule(script);
    // The module inherits the current folder, where scripts write files such as asked.txt.
    QDir::setCurrent(testFolder.path());
    quistrel::StartChildProcess(morpho::kCommandLine, {}, form->morphology->module);
    ASSERT_NE(form->morphology->module.Process, 0);
  }
  // Whether the module has written what nobody has read yet.
  bool outputWaiting() const {
    // A zero timeout makes poll only check without blocking, and output stays unread in the pipe.
    pollfd output{form->morphology->module.OutRead, POLLIN, 0};
    return ::poll(&output, 1, 0) > 0;
  }
  bool moduleEnded() const { return childEnded(form->morphology->module.Process); }
  // The 5 s silence limit is shortened only by the silence test.
  morpho::DialogueEnd ask(const Forms& templates, Forms& forms,
                          std::chrono::milliseconds silenceLimit = 5s) {
    return morpho::askWordForms(form->morphology->module, templates, forms, silenceLimit);
  }
};

// Answers every word with two forms, each answer written in several pieces
// with pauses between them.
constexpr const char* kChunkedModule = R"(
while read -r w; do
  w=$(printf '%s' "$w" | tr -d '\r')
  printf '? %s' "$w"; sleep 0.05
  printf '\r\n%s1\r\n%s' "$w" "$w"; sleep 0.05
  printf '2\r\n'; sleep 0.05
  printf '>\r\n'
done
)";

// Each answer arrives in four writes 50 ms apart, with line breaks and a form split across them.
// Plain templates get the module's two forms. Templates with *, %, ? or _ come back as they are,
// in their place; since the module would answer them too, this shows they are never sent.
TEST_F(MorphoModuleTest, AnswersInPiecesKeepEveryForm) {
  startModule(kChunkedModule);
  Forms forms;
  EXPECT_EQ(ask({"a", "b*", "c", "d%", "e?", "f_g"}, forms), morpho::DialogueEnd::Completed);
  EXPECT_EQ(forms, Forms({"a1", "a2", "b*", "c1", "c2", "d%", "e?", "f_g"}));
  // A completed dialogue leaves the module running.
  EXPECT_NE(form->morphology->module.Process, 0);
}

TEST_F(MorphoModuleTest, OutputBetweenDialoguesBelongsToNoAnswer) {
  startModule(std::string("printf 'module ready\\r\\nsecond line\\r\\n'\n") + kChunkedModule);
  // The greeting waits unread in the pipe before the question; none of its lines may become a
  // form.
  ASSERT_TRUE(eventually([&] { return outputWaiting(); }));
  Forms forms;
  EXPECT_EQ(ask({"a"}, forms), morpho::DialogueEnd::Completed);
  EXPECT_EQ(forms, Forms({"a1", "a2"}));
}

TEST_F(MorphoModuleTest, ModuleThatDiesMidAnswerKeepsWhatCame) {
  startModule(R"(
read -r w
printf '? x\r\nx1\r\nx'
exit 0
)");
  const pid_t pid = form->morphology->module.Process;
  Forms forms;
  // The module writes one whole form and part of a second, then exits. x1 is kept and the
  // unfinished line is dropped. y and z* are not handled once the end is seen, so z* is not even
  // copied.
  EXPECT_EQ(ask({"x", "y", "z*"}, forms), morpho::DialogueEnd::ModuleEnded);
  EXPECT_EQ(forms, Forms({"x1"})) << "no further template is handled";
  // The dialogue clears Process and the module's pid no longer exists.
  EXPECT_EQ(form->morphology->module.Process, 0);
  EXPECT_FALSE(processExists(pid));
}

TEST_F(MorphoModuleTest, ModuleThatWritesAnErrorAndEnds) {
  startModule(R"(
read -r w
printf 'qsm: dictionary unreadable\r\n'
exit 1
)");
  Forms forms;
  // a* is copied before any question is sent. The error line stands where the answer's first line
  // goes, which is never a form, and the module ends before b* is reached.
  EXPECT_EQ(ask({"a*", "x", "b*"}, forms), morpho::DialogueEnd::ModuleEnded);
  EXPECT_EQ(forms, Forms({"a*"}));
  EXPECT_EQ(form->morphology->module.Process, 0);
}

TEST_F(MorphoModuleTest, ModuleEndedBeforeTheSaveIsFoundAtTheFirstQuestion) {
  startModule("exit 0\n");
  ASSERT_TRUE(eventually([&] { return moduleEnded(); }));
  Forms forms;
  // The end is found when x is asked; a* before it is still copied.
  EXPECT_EQ(ask({"a*", "x"}, forms), morpho::DialogueEnd::ModuleEnded);
  EXPECT_EQ(forms, Forms({"a*"}));
  EXPECT_EQ(form->morphology->module.Process, 0);
}

// Both modules go quiet: one never answers, one stops mid-answer. After 300 ms the dialogue must
// report silence, keep the forms already complete and kill the module.
TEST_F(MorphoModuleTest, SilentModuleIsStoppedAfterTheLimit) {
  struct Case {
    const char* name;
    const char* script;
    Forms forms;
  };
  const Case cases[] = {
      {"never answers", "exec sleep 100\n", {"a*"}},
      {"stops mid-answer", "read -r w\nprintf '? x\\r\\nx1\\r\\n'\nexec sleep 100\n", {"a*", "x1"}},
  };
  for (const auto& c : cases) {
    startModule(c.script);
    const pid_t pid = form->morphology->module.Process;
    Forms forms;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(ask({"a*", "x", "b*"}, forms, 300ms), morpho::DialogueEnd::ModuleSilent) << c.name;
    // Silence may not be declared before the limit has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms) << c.name;
    EXPECT_EQ(forms, c.forms) << c.name;
    EXPECT_EQ(form->morphology->module.Process, 0) << c.name;
    EXPECT_FALSE(processExists(pid)) << c.name << ": the module is killed";
  }
}

TEST_F(MorphoModuleTest, SaveWithoutModuleWritesAnEmptySection) {
  form->settings.options.SearchTemplates = {"дом", "house*", "a_b"};
  Forms forms;
  // With no module started by this test, expand returns no forms, not even copies of the
  // templates.
  form->morphology->expand(form->settings.options.SearchTemplates, forms);
  EXPECT_TRUE(forms.empty());
}

TEST_F(MorphoModuleTest, EmptyTemplateListAsksNothing) {
  startModule("cat > asked.txt\n");
  Forms forms;
  // With no templates, nothing may be written to the module. Closing its input then ends cat, and
  // the empty file shows no question was sent and no dialog raised.
  form->morphology->expand(form->settings.options.SearchTemplates, forms);
  EXPECT_TRUE(forms.empty());
  // The end of its input ends the module, with all it was asked written down.
  ::close(std::exchange(form->morphology->module.InWrite, quistrel::kNullHandle));
  ASSERT_TRUE(eventually([&] { return moduleEnded(); }));
  EXPECT_EQ(readFile(testFolder.filePath("asked.txt").toStdString()), "");
  EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(MorphoModuleTest, QueriesEndWithCrLf) {
  startModule(R"(
while read -r w; do
  printf '%s' "$w" >> asked.txt
  printf '? q\r\n>\r\n'
done
)");
  Forms forms;
  EXPECT_EQ(ask({"дом", "house"}, forms), morpho::DialogueEnd::Completed);
  // read drops the LF, so each word saved with a trailing CR shows that every question ends in
  // CRLF.
  EXPECT_EQ(readFile(testFolder.filePath("asked.txt").toStdString()), "дом\rhouse\r");
}

TEST_F(MorphoModuleTest, ModuleLostDuringASaveIsReportedInTheLanguage) {
  for (const bool english : {true, false}) {
    form->settings.options.Language = english ? "EN" : "RU";
    // The module exits after the first question. expand must then return no forms and show one
    // message in the chosen language. The wait cursor must be lifted while the message shows and
    // restored after it.
    startModule("read -r w\nexit 3\n");
    form->settings.options.SearchTemplates = {"x", "a*"};
    dialogs.requests.clear();
    Forms forms;
    QApplication::setOverrideCursor(Qt::WaitCursor);  // as a save shows it
    form->morphology->expand(form->settings.options.SearchTemplates, forms);
    EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the save's wait cursor is back";
    QApplication::restoreOverrideCursor();
    EXPECT_TRUE(forms.empty());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_FALSE(dialogs.requests[0].underWaitCursor);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith(
        english ? QString("Morphology module has ended.")
                : QString::fromUtf8("Морфологический модуль завершил работу.")))
        << dialogs.requests[0].text.toStdString();
  }
}

// ---- The start-up wait ----

class MorphoStartTest : public MorphoModuleTest {
 protected:
  // Starts as the dialog's OK does and, once the module has done what it
  // will (`settled`: as by the program's one-second tick, a module that
  // writes its error and ends has ended), ticks until the wait has reported.
  QString startAndAwait(const std::function<bool()>& settled) {
    // start must start the module and the timer. The test then calls awaitStart itself in place of
    // the timer's ticks until a message has been shown.
    form->morphology->start();
    EXPECT_TRUE(form->morphology->timer->isActive());
    EXPECT_TRUE(eventually(settled));
    EXPECT_TRUE(eventually([&] {
      if (form->morphology->timer->isActive()) form->morphology->awaitStart();
      return !dialogs.requests.empty();
    }));
    // Once reported, the wait has stopped its timer and removed the wait cursor.
    EXPECT_FALSE(form->morphology->timer->isActive());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
    return dialogs.requests.empty() ? QString() : dialogs.requests.back().text;
  }
};

TEST_F(MorphoStartTest, ModuleThatWritesAndLivesHasStarted) {
  for (const bool english : {true, false}) {
    form->settings.options.Language = english ? "EN" : "RU";
    putModule("printf 'ready\\r\\n'\nexec sleep 100\n");
    dialogs.requests.clear();
    // Output waiting while the process lives counts as started, and the message begins with a
    // fixed heading in the chosen language.
    const QString shown = startAndAwait([&] { return outputWaiting(); });
    EXPECT_TRUE(shown.startsWith(english ? QString("Morphology module started.\r\n[Word Forms "
                                                   "Generator]\r\n\r\n")
                                         : QString::fromUtf8("Морфологический модуль загружен."
                                                             "\r\n[Генератор Словоформ]\r\n\r\n")))
        << shown.toStdString();
    EXPECT_NE(form->morphology->module.Process, 0);
    // Stopped so the next pass of the loop starts a fresh module.
    quistrel::StopChildProcess(form->morphology->module);
  }
}

TEST_F(MorphoStartTest, ModuleThatEndsAtOnceShowsItsOwnText) {
  putModule("printf 'qsm: cannot read ru_RU.dic — нет файла\\n'\nexit 1\n");
  // A module that ends at once has its own output shown unchanged as the whole message, in place
  // of the heading.
  EXPECT_EQ(startAndAwait([&] { return moduleEnded(); }),
            QString::fromUtf8("qsm: cannot read ru_RU.dic — нет файла\n"));
  EXPECT_EQ(form->morphology->module.Process, 0);
}

TEST_F(MorphoStartTest, ModuleThatCannotStart) {
  for (const bool english : {true, false}) {
    form->settings.options.Language = english ? "EN" : "RU";
    std::ofstream(testFolder.filePath("qsm").toStdString()) << "not a program";
    // Without the execute bit the file cannot be started, so the failure is known at once and
    // settled is true from the beginning. The pipes must be closed along with it.
    QFile::setPermissions(testFolder.filePath("qsm"), QFile::ReadOwner | QFile::WriteOwner);
    dialogs.requests.clear();
    EXPECT_EQ(startAndAwait([] { return true; }),
              english ? QString("Unable to start Morphology module.")
                      : QString::fromUtf8("Ошибка загрузки морфологического модуля."));
    EXPECT_EQ(form->morphology->module.Process, 0);
    EXPECT_EQ(form->morphology->module.OutRead, quistrel::kNullHandle) << "pipes closed";
  }
}

TEST_F(MorphoStartTest, NothingWrittenYetKeepsWaiting) {
  putModule("exec sleep 100\n");
  form->morphology->start();
  // Five calls with no output and a live module keep waiting, keep the cursor and show nothing.
  for (int i = 0; i < 5; ++i) form->morphology->awaitStart();
  EXPECT_TRUE(form->morphology->timer->isActive());
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  // The wait never reported, so the test stops its timer itself.
  form->morphology->timer->stop();
}

// The run and the module each have their own timer: a run in progress
// neither takes the start wait away nor is stopped by its end.
TEST_F(MorphoStartTest, SaveDuringTheStartWaitKeepsTheFirstOutputOutOfTheForms) {
  for (const bool runTicking : {false, true}) {
    // The greeting comes 0.3 s in, while the save is already asking. expand must end the start
    // wait, report the start once and keep the greeting out of the forms. In both passes the run's
    // timer must stay as it was set.
    putModule(std::string("sleep 0.3\nprintf 'qsm ready\\r\\n'\n") + kChunkedModule);
    form->morphology->start();
    if (runTicking) form->run->timer->start();
    form->settings.options.SearchTemplates = {"a"};
    dialogs.requests.clear();
    Forms forms;
    form->morphology->expand(form->settings.options.SearchTemplates, forms);
    EXPECT_EQ(forms, Forms({"a1", "a2"})) << runTicking;
    ASSERT_EQ(dialogs.requests.size(), 1u) << runTicking;
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("Morphology module started."));
    EXPECT_FALSE(form->morphology->timer->isActive());
    EXPECT_EQ(form->run->timer->isActive(), runTicking) << "the run's timer is left alone";
    form->run->timer->stop();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    quistrel::StopChildProcess(form->morphology->module);
  }
}

// ---- The real module ----

class MorphoRealModule : public MorphoModuleTest {
 protected:
  void SetUp() override {
    MorphoModuleTest::SetUp();
    // Uses the module from the build folder and skips the test when the program or its settings
    // file is missing.
    const std::string bin = QUISTREL_BIN_DIR;
    if (!std::filesystem::exists(bin + "/qsm") || !std::filesystem::exists(bin + "/qsm.ini")) {
      GTEST_SKIP() << "qsm is not built";
    }
    form->settings.startDir = bin;
    form->morphology->start();
    // Ticks awaitStart until its timer stops. It then requires the start message and clears it, so
    // each test sees only its own dialogs.
    ASSERT_TRUE(eventually([&] {
      form->morphology->awaitStart();
      return !form->morphology->timer->isActive();
    }));
    ASSERT_FALSE(dialogs.requests.empty());
    ASSERT_TRUE(dialogs.requests.back().text.startsWith("Morphology module started."))
        << dialogs.requests.back().text.toStdString();
    dialogs.requests.clear();
  }
  Forms formsOf(const std::string& word) {
    Forms forms;
    EXPECT_EQ(ask({word}, forms), morpho::DialogueEnd::Completed) << word;
    return forms;
  }
  static bool has(const Forms& forms, const char* form) {
    return std::find(forms.begin(), forms.end(), form) != forms.end();
  }
};

TEST_F(MorphoRealModule, FormsOfKnownAndUnknownWords) {
  struct Case {
    const char* word;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"дом", {"дом", "дома", "дому", "домом", "доме", "домов", "домам", "домами", "домах"}},
      {"house", {"house", "houses"}},
      {"читать", {"читать", "читаю", "читает", "читал", "читала"}},
      {"walk", {"walk", "walks", "walked", "walking"}},
  };
  for (const auto& c : cases) {
    // Only some forms are checked, since the dictionary may give more. No form may be empty or
    // start with > or ?, so no end or question line leaks in. An unknown word comes back as itself
    // alone.
    const Forms forms = formsOf(c.word);
    for (const char* expected : c.expected)
      EXPECT_TRUE(has(forms, expected)) << c.word << ": " << expected;
    for (const auto& form : forms) {
      EXPECT_FALSE(form.empty() || form.front() == '>' || form.front() == '?') << c.word;
    }
  }
  EXPECT_EQ(formsOf("зюзюбрикс"), Forms({"зюзюбрикс"}));
  EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(MorphoRealModule, SavedProjectCarriesTheFormsOfPlainTemplates) {
  const Forms formsOfHouse = formsOf("дом");
  // In the saved project a plain template is replaced by the module's forms. Templates with * or _
  // are written as they are, each line ending in CRLF.
  form->settings.options.SearchTemplates = {"дом", "house*", "a_b"};
  const std::string path = testFolder.filePath("forms.qs").toStdString();
  ASSERT_TRUE(form->saveProject(path));
  const std::string saved = readFile(path);
  const auto begin = saved.find("[SearchWordForms]\r\n");
  const auto end = saved.find("[Options]\r\n");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string expected;
  for (const auto& f : formsOfHouse) expected += f + "\r\n";
  expected += "house*\r\na_b\r\n";
  // 19 is the length of "[SearchWordForms]\r\n", so the slice starts just after that header and
  // stops at [Options].
  EXPECT_EQ(saved.substr(begin + 19, end - begin - 19), expected);
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_NE(form->morphology->module.Process, 0) << "the module goes on running";
}

}  // namespace
