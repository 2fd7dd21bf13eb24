// The preferences dialog: what it shows, what OK stores, its enabling rules,
// its handlers and the module's start and stop it asks for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "preferencesdialog.h"
#include "projecttree.h"
#include "tabulationrun.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/test_support.h"

namespace {

QStringList entries(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Fixture for the dialog tests. Before each test it sets three things: a known start folder, a
// browser version that enables the internal browser box, and a temp folder. Tests that care about
// one of these overwrite it.
class PrefsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The start folder is where the morphology checks look for the module file, and where a start
    // runs it from.
    form->settings.startDir = dir();
    // "6.4.2" falls among the versions that enable the internal browser box, so tests that ignore
    // the browser see that box enabled.
    form->settings.browserVersion = "6.4.2";
    form->settings.tempDir = "/tmp";
  }
  // Opens a dialog on form->settings the way PrefsDialog does, without exec.
  std::unique_ptr<PreferencesDialog> open() {
    // The second argument is the module's state at this moment: running first, then whether its
    // program file is present. The morphology box cases depend on both.
    auto dialog = std::make_unique<PreferencesDialog>(form.get());
    dialog->loadFromSettings(form->settings,
                             {form->morphology->running(), form->morphology->programPresent()});
    // The dialog is shown rather than exec'd, so each test can drive widgets and call handlers
    // itself. The key-click test needs it visible to activate it.
    dialog->show();
    return dialog;
  }
  // What OK stores, as editPreferences applies it.
  void confirm(PreferencesDialog& dialog) {
    // btOKClick must leave the dialog Accepted. takePreferences then copies the widgets into
    // form->settings and carries out any module start or stop the boxes ask for.
    dialog.btOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    form->takePreferences(dialog);
  }
  void putModuleFile(const char* name) {
    // The file only has to exist under the given name in the test folder. Its permissions are left
    // as created.
    std::ofstream(testFolder.filePath(name).toStdString()) << "#!/bin/sh\nsleep 30\n";
  }
  // Something running in the module's record, as after a start.
  void runSomeModule() {
    // Starts a sleeping child directly in the module record, so the next dialog opens with
    // running() true. ASSERT_NE returns only from this helper, but a failure is still recorded for
    // the test.
    quistrel::StartChildProcess("sleep 30", {}, form->morphology->module);
    ASSERT_NE(form->morphology->module.Process, 0);
  }
};

// Every value here differs from what the fixture set, so the round trip through the widgets and OK
// is really checked.
TEST_F(PrefsTest, ShowsTheSettingsAndStoresThemBackUnchanged) {
  auto& options = form->settings.options;
  options.FileFilter = "*.tx?";
  options.SubDirSearch = false;
  options.ShowPrompts = true;
  options.UseInternalBrowser = true;
  // A non-ASCII path checks that the temp folder survives the edit box and comes back as the same
  // UTF-8 bytes.
  form->settings.tempDir = "/var/tmp/Тексты";
  form->settings.outputLines = 250;
  auto dialog = open();
  EXPECT_EQ(dialog->cbFileFilter->currentText(), "*.tx?");
  // The list holds only the three fixed patterns. The stored filter is shown as edit text and is
  // not added to the list.
  EXPECT_EQ(entries(dialog->cbFileFilter), QStringList({"*.htm", "*.txt", "*.*"}));
  EXPECT_EQ(dialog->edTempDir->text(), QString::fromUtf8("/var/tmp/Тексты"));
  EXPECT_EQ(dialog->edOutBufSize->text(), "250");
  EXPECT_FALSE(dialog->isSubDirSearch->isChecked());
  EXPECT_TRUE(dialog->isShowPrompts->isChecked());
  EXPECT_TRUE(dialog->isWordBrowser->isChecked());
  // The dialog opens at a fixed position, whatever the main window's geometry.
  EXPECT_EQ(dialog->pos(), QPoint(150, 100));
  confirm(*dialog);
  EXPECT_EQ(options.FileFilter, "*.tx?");
  EXPECT_FALSE(options.SubDirSearch);
  EXPECT_TRUE(options.ShowPrompts);
  EXPECT_TRUE(options.UseInternalBrowser);
  // The language was not set in this test, yet OK stores "EN", which is the value of the combo's
  // English entry.
  EXPECT_EQ(options.Language, "EN");
  EXPECT_EQ(form->settings.tempDir, "/var/tmp/Тексты");
  EXPECT_EQ(form->settings.outputLines, 250);
}

TEST_F(PrefsTest, CheckBoxesAndTextsAreStoredAsEdited) {
  auto dialog = open();
  // Emptied texts are stored as empty strings, not replaced by earlier values.
  dialog->cbFileFilter->setEditText("");
  dialog->edTempDir->setText("");
  dialog->isSubDirSearch->setChecked(false);
  dialog->isShowPrompts->setChecked(false);
  dialog->isWordBrowser->setChecked(true);
  confirm(*dialog);
  EXPECT_EQ(form->settings.options.FileFilter, "");
  EXPECT_EQ(form->settings.tempDir, "");
  EXPECT_FALSE(form->settings.options.SubDirSearch);
  EXPECT_FALSE(form->settings.options.ShowPrompts);
  EXPECT_TRUE(form->settings.options.UseInternalBrowser);
}

// One stored language setting, and whether the dialog should come up in English for it.
struct LanguageCase {
  const char* language;
  bool english;
};

// Prints the language quoted, so the empty case and the trailing-blank case can be told apart in
// test output.
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << '"' << c.language << '"'; }

class PrefsLanguage : public PrefsTest, public ::testing::WithParamInterface<LanguageCase> {};

// Captions, the combo's current entry and the value OK stores are all checked for each setting in
// the instantiation below.
TEST_P(PrefsLanguage, CaptionsEntryAndStoredValue) {
  const auto& c = GetParam();
  form->settings.options.Language = c.language;
  auto dialog = open();
  const auto expect = [&](const QString& shown, const char* en, const char* ru) {
    EXPECT_EQ(shown, QString::fromUtf8(c.english ? en : ru)) << c.language;
  };
  expect(dialog->windowTitle(), "Preferences", "Настройки");
  expect(dialog->labelFileFilter->text(), "File filter:", "Фильтр для файлов:");
  expect(dialog->labelLanguage->text(), "Interface language:", "Язык интерфейса:");
  expect(dialog->isSubDirSearch->text(), "search into subdirectories",
         "смотреть файлы в поддиректориях");
  expect(dialog->isShowPrompts->text(), "ask confirmations", "запрашивать подтверждения");
  expect(dialog->isLoadMorpho->text(), "start morphology module",
         "подключить морфологический модуль");
  expect(dialog->isUnloadMorpho->text(), "stop morphology module",
         "отключить морфологический модуль");
  expect(dialog->isWordBrowser->text(), "use internal browser of results",
         "встроенный обозреватель результатов");
  expect(dialog->btCancel->text(), "Cancel", "Отмена");
  expect(dialog->labelTempDir->text(), "Temp directory", "Папка для временных файлов");
  expect(dialog->lbOutBufSize->text(),
         "Output buffer size (lines):", "Размер буфера вывода (строк):");
  // OK and the browse button keep the same text in both languages.
  EXPECT_EQ(dialog->btOK->text(), "OK");
  EXPECT_EQ(dialog->btTempDir->text(), "...");
  EXPECT_EQ(entries(dialog->cbLanguage), QStringList({"English", "Russian"}));
  EXPECT_EQ(dialog->cbLanguage->currentText(), c.english ? "English" : "Russian");

  confirm(*dialog);
  EXPECT_EQ(form->settings.options.Language, c.english ? "EN" : "RU");
}

// Only the exact text "EN" gives English. Lower-case "en", empty, "EN " with a trailing blank and
// "DE" all show Russian, and OK then stores "RU". So any stored value is reduced to one of the
// two.
INSTANTIATE_TEST_SUITE_P(Texts, PrefsLanguage,
                         ::testing::Values(LanguageCase{"EN", true}, LanguageCase{"RU", false},
                                           LanguageCase{"ru", false}, LanguageCase{"en", false},
                                           LanguageCase{"", false}, LanguageCase{"EN ", false},
                                           LanguageCase{"DE", false}));

// Picking an entry by index stores its language. Any typed text, even "Englis", "english" or
// empty, stores "RU", because only the exact "English" maps to "EN".
TEST_F(PrefsTest, ChoosingOrTypingTheLanguage) {
  struct Case {
    const char* start;
    std::function<void(QComboBox*)> edit;
    const char* stored;
  };
  const Case cases[] = {
      {"EN", [](QComboBox* box) { box->setCurrentIndex(1); }, "RU"},
      {"RU", [](QComboBox* box) { box->setCurrentIndex(0); }, "EN"},
      {"EN", [](QComboBox* box) { box->setEditText("Englis"); }, "RU"},
      {"EN", [](QComboBox* box) { box->setEditText("english"); }, "RU"},
      {"EN", [](QComboBox* box) { box->setEditText(""); }, "RU"},
  };
  // Each case starts from its own stored language and a fresh dialog, so no case sees another's
  // edits.
  for (const auto& c : cases) {
    form->settings.options.Language = c.start;
    auto dialog = open();
    c.edit(dialog->cbLanguage);
    confirm(*dialog);
    EXPECT_EQ(form->settings.options.Language, c.stored) << c.start;
  }
}

// The text is read in the program's integer syntax. A leading blank is skipped but a trailing one
// fails, and "$" or "0x" mark hex, so "$10" gives 16 and "0x20" gives 32. Failures, negatives and
// values above 2147483647, such as "$FFFFFFFF", store 0.
TEST_F(PrefsTest, BufferSizeTexts) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"50", 50},        {" 50", 50},      {"50 ", 0},
      {"0", 0},          {"", 0},          {"abc", 0},
      {"12a", 0},        {"-5", 0},        {"-2147483648", 0},
      {"$10", 16},       {"0x20", 32},     {"2147483647", 2147483647},
      {"2147483648", 0}, {"$FFFFFFFF", 0},
  };
  for (const auto& [text, stored] : cases) {
    // 77 is not among the expected results, so a case where OK left the old value would fail.
    form->settings.outputLines = 77;
    auto dialog = open();
    dialog->edOutBufSize->setText(QString::fromUtf8(text));
    confirm(*dialog);
    EXPECT_EQ(form->settings.outputLines, stored) << '"' << text << '"';
  }
}

// Return, Enter and Insert add the edit text unless it is empty or already listed ignoring case,
// so "*.TXT" adds nothing. Delete removes the entry equal ignoring case, so "*.HTM" removes
// "*.htm". Other keys do nothing. In every case the edit text stays and is what OK stores.
TEST_F(PrefsTest, FilterKeysEditTheListForThisOpeningOnly) {
  struct Case {
    const char* text;
    int key;
    QStringList list;
  };
  const QStringList fixed = {"*.htm", "*.txt", "*.*"};
  const Case cases[] = {
      {"*.doc", Qt::Key_Return, {"*.htm", "*.txt", "*.*", "*.doc"}},
      {"*.doc", Qt::Key_Enter, {"*.htm", "*.txt", "*.*", "*.doc"}},
      {"*.doc", Qt::Key_Insert, {"*.htm", "*.txt", "*.*", "*.doc"}},
      {"*.TXT", Qt::Key_Insert, fixed},
      {"", Qt::Key_Return, fixed},
      {"*.txt", Qt::Key_Delete, {"*.htm", "*.*"}},
      {"*.HTM", Qt::Key_Delete, {"*.txt", "*.*"}},
      {"*.doc", Qt::Key_Delete, fixed},
      {"*.doc", Qt::Key_A, fixed},
  };
  for (const auto& c : cases) {
    auto dialog = open();
    dialog->cbFileFilter->setEditText(c.text);
    dialog->cbFileFilterKeyDown(c.key);
    EXPECT_EQ(entries(dialog->cbFileFilter), c.list) << c.text << " key " << c.key;
    EXPECT_EQ(dialog->cbFileFilter->currentText(), c.text) << "the text stays in the box";
    confirm(*dialog);
    EXPECT_EQ(form->settings.options.FileFilter, c.text);
  }
  // Edits to the list are not stored, so a new dialog shows the three fixed patterns again.
  EXPECT_EQ(entries(open()->cbFileFilter), fixed) << "the next opening starts afresh";
}

TEST_F(PrefsTest, FilterKeysReachTheHandlerAndStillActInTheEdit) {
  auto dialog = open();
  dialog->activateWindow();
  // Key clicks go to the focus widget, and focus only settles once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  dialog->cbFileFilter->setFocus();
  dialog->cbFileFilter->setEditText("*.txt");
  dialog->cbFileFilter->lineEdit()->setCursorPosition(0);
  // With the cursor at 0, the handler removes "*.txt" using the text from before the key. The line
  // edit then deletes the "*", leaving ".txt".
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  EXPECT_EQ(entries(dialog->cbFileFilter), QStringList({"*.htm", "*.*"}));
  EXPECT_EQ(dialog->cbFileFilter->currentText(), ".txt") << "Delete still deletes a character";
  // Return now adds the edited text ".txt" at the end of the list.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(entries(dialog->cbFileFilter), QStringList({"*.htm", "*.*", ".txt"}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible()) << "neither Enter nor Esc closes the dialog";
}

// In these cases only versions starting with a major number from 4 to 9 enable the box. "11.0",
// "0", empty text, a leading letter and a leading blank all disable it.
TEST_F(PrefsTest, BrowserVersionEnablesTheInternalBrowserBox) {
  const std::pair<const char*, bool> cases[] = {
      {"0", false}, {"3.0", false}, {"6.4.2", true}, {"11.0", false}, {"", false},
      {"4", true},  {"9.1", true},  {"v6", false},   {" 6", false},
  };
  for (const auto& [version, enabled] : cases) {
    form->settings.browserVersion = version;
    form->settings.options.UseInternalBrowser = true;
    auto dialog = open();
    EXPECT_EQ(dialog->isWordBrowser->isEnabled(), enabled) << '"' << version << '"';
    // Disabling the box neither unchecks it nor stops OK from storing its checked state.
    EXPECT_TRUE(dialog->isWordBrowser->isChecked()) << "a disabled box keeps its state";
    confirm(*dialog);
    EXPECT_TRUE(form->settings.options.UseInternalBrowser);
  }
}

// While the module runs, the load box is checked and disabled and the unload box is enabled. While
// it is stopped, load is enabled only when "qsm.exe" or "qsm" is in the start folder, and unload
// is disabled. Unload never opens checked.
TEST_F(PrefsTest, MorphologyBoxesFollowTheModuleAndItsFile) {
  struct Case {
    const char* name;
    bool running;
    const char* moduleFile;  // placed in the start folder; nullptr for none
    bool loadChecked, loadEnabled, unloadEnabled;
  };
  const Case cases[] = {
      {"stopped, no file", false, nullptr, false, false, false},
      {"stopped, qsm.exe", false, "qsm.exe", false, true, false},
      {"stopped, qsm", false, "qsm", false, true, false},
      {"stopped, other file", false, "qsm.ini", false, false, false},
      {"running, no file", true, nullptr, true, false, true},
      {"running, qsm", true, "qsm", true, false, true},
  };
  for (const auto& c : cases) {
    // A fresh start folder per case, so a module file from an earlier case cannot count.
    QTemporaryDir start;
    form->settings.startDir = start.path().toStdString();
    if (c.moduleFile) std::ofstream(start.filePath(c.moduleFile).toStdString()) << "#!/bin/sh\n";
    if (c.running) runSomeModule();
    auto dialog = open();
    EXPECT_EQ(dialog->isLoadMorpho->isChecked(), c.loadChecked) << c.name;
    EXPECT_EQ(dialog->isLoadMorpho->isEnabled(), c.loadEnabled) << c.name;
    EXPECT_FALSE(dialog->isUnloadMorpho->isChecked()) << c.name;
    EXPECT_EQ(dialog->isUnloadMorpho->isEnabled(), c.unloadEnabled) << c.name;
    // Stops the child so the next case opens on a stopped module.
    if (c.running) quistrel::StopChildProcess(form->morphology->module);
  }
}

// The message after a stop is in the language OK has just stored, not the one the dialog opened
// with, which here is always English.
TEST_F(PrefsTest, StopFollowsTheLanguageJustStored) {
  for (const bool english : {true, false}) {
    form->settings.options.Language = "EN";
    runSomeModule();
    auto dialog = open();
    dialog->isUnloadMorpho->setChecked(true);
    dialog->cbLanguage->setCurrentIndex(english ? 0 : 1);
    // Clears earlier requests so exactly one message must come from this OK.
    dialogs.requests.clear();
    confirm(*dialog);
    // A Process of 0 marks that no module is recorded.
    EXPECT_EQ(form->morphology->module.Process, 0);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text,
              english ? QString("Morphology module stopped.")
                      : QString::fromUtf8("Морфологический модуль отключен."));
  }
}

TEST_F(PrefsTest, StopOfAModuleThatHasEndedStillForgetsIt) {
  quistrel::StartChildProcess("true", {}, form->morphology->module);
  ASSERT_NE(form->morphology->module.Process, 0);
  // Waits for the "true" child to exit first, so the stop meets a process that has already ended.
  ASSERT_TRUE(eventually([&] { return childEnded(form->morphology->module.Process); }));
  auto dialog = open();
  dialog->isUnloadMorpho->setChecked(true);
  confirm(*dialog);
  EXPECT_EQ(form->morphology->module.Process, 0);
  ASSERT_FALSE(dialogs.requests.empty());
  EXPECT_EQ(dialogs.requests.back().text, "Morphology module stopped.");
}

TEST_F(PrefsTest, StartRunsTheModuleFromTheStartFolderAndAwaitsIt) {
  // The module's file records where and how it was started.
  std::ofstream(testFolder.filePath("qsm").toStdString())
      << "#!/bin/sh\necho \"$(pwd) $*\" > started.txt\nsleep 30\n";
  // The module file needs the execute bit for the start to run it.
  QFile::setPermissions(testFolder.filePath("qsm"), QFile::ReadOwner | QFile::ExeOwner);
  auto dialog = open();
  dialog->isLoadMorpho->setChecked(true);
  confirm(*dialog);
  EXPECT_NE(form->morphology->module.Process, 0);
  EXPECT_TRUE(form->morphology->timer->isActive());
  // The module runs in the start folder while the program's own current folder stays as it was.
  EXPECT_NE(QDir::currentPath(), testFolder.path()) << "the program's own folder stays";
  EXPECT_TRUE(dialogs.requests.empty()) << "nothing is shown before the module answers";
  const std::string record = testFolder.filePath("started.txt").toStdString();
  // The script writes its record asynchronously, so the test waits until the line is complete.
  ASSERT_TRUE(eventually([&] { return readFile(record).ends_with('\n'); }));
  // The working folder is the start folder and the arguments are "qsm.ini N".
  EXPECT_EQ(readFile(record), testFolder.path().toStdString() + " qsm.ini N\n");
  // Stops the wait timer and pops the override cursor, so neither carries over into later tests.
  form->morphology->timer->stop();
  QApplication::restoreOverrideCursor();
}

// OK with neither morphology box checked does not start a module, even with its file present. It
// also leaves a running one as the same process, and starts no timer either way.
TEST_F(PrefsTest, OkWithNeitherBoxLeavesTheModuleAlone) {
  putModuleFile("qsm");
  auto dialog = open();
  confirm(*dialog);
  EXPECT_EQ(form->morphology->module.Process, 0);
  EXPECT_FALSE(form->morphology->timer->isActive());

  runSomeModule();
  const pid_t running = form->morphology->module.Process;
  dialog = open();
  confirm(*dialog);
  EXPECT_EQ(form->morphology->module.Process, running);
  EXPECT_FALSE(form->morphology->timer->isActive());
}

TEST_F(PrefsTest, BrowseReplacesTheFolderOnlyWhenOneIsChosen) {
  auto dialog = open();
  // Queues the folder the next folder dialog will return.
  dialogs.choose("/srv/temp");
  dialog->chooseTempDir();
  EXPECT_EQ(dialog->edTempDir->text(), "/srv/temp");
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].kind, quistrel::ScriptedDialogs::Request::Kind::Folder);
  EXPECT_EQ(dialogs.requests[0].title, "Select Temp directory");
  // With nothing queued the folder dialog counts as cancelled, so the edit keeps its text.
  dialog->chooseTempDir();  // nothing queued: cancelled
  EXPECT_EQ(dialog->edTempDir->text(), "/srv/temp");
}

TEST_F(PrefsTest, TabOrderRunsDownTheDialog) {
  // Built without a parent or settings: the tab order and button flags are fixed when the dialog
  // is constructed.
  PreferencesDialog dialog;
  const QStringList expected = {"cbFileFilter",   "isSubDirSearch", "isShowPrompts", "isLoadMorpho",
                                "isUnloadMorpho", "isWordBrowser",  "cbLanguage",    "edTempDir",
                                "Button1",        "edOutBufSize",   "btOK",          "btCancel"};
  QStringList chain;
  // Walks the focus chain once round, back to the filter combo, keeping only the named widgets and
  // skipping inner ones.
  QWidget* widget = dialog.cbFileFilter;
  do {
    if (expected.contains(widget->objectName())) chain << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != dialog.cbFileFilter);
  EXPECT_EQ(chain, expected);
  // With autoDefault off, Return in a field does not press OK or Cancel.
  EXPECT_FALSE(dialog.btOK->autoDefault());
  EXPECT_FALSE(dialog.btCancel->autoDefault());
}

TEST_F(PrefsTest, CancelKeepsTheSettingsYetRelabelsTheMainWindow) {
  form->settings.options.FileFilter = "*.htm";
  form->applyLanguage();
  // Changed behind the main window's back: only SetLanguage shows it.
  form->settings.options.Language = "RU";
  // Acts on the window named "Form2" once the modal run shows it, then cancels.
  whenShown("Form2", [](QWidget* window) {
    auto* dialog = static_cast<PreferencesDialog*>(window);
    dialog->cbFileFilter->setEditText("*.doc");
    dialog->cbLanguage->setCurrentIndex(0);
    dialog->btCancel->click();
  });
  // Cancel stores nothing, yet the main window is relabelled from the stored "RU", not from the
  // English the dialog had chosen.
  form->editPreferences();
  EXPECT_EQ(form->settings.options.FileFilter, "*.htm");
  EXPECT_EQ(form->settings.options.Language, "RU");
  EXPECT_EQ(form->menuFile->title(), QString::fromUtf8("Файл"));
  // The dialog has been deleted once the modal run returns.
  EXPECT_EQ(form->findChildren<PreferencesDialog*>().size(), 0) << "the dialog is released";
}

TEST_F(PrefsTest, OkThroughTheModalRunStoresAndRelabels) {
  form->settings.options.Language = "RU";
  form->applyLanguage();
  whenShown("Form2", [](QWidget* window) {
    auto* dialog = static_cast<PreferencesDialog*>(window);
    dialog->cbLanguage->setCurrentIndex(0);
    // A negative buffer size stores 0 on this path too.
    dialog->edOutBufSize->setText("-3");
    dialog->btOK->click();
  });
  form->editPreferences();
  EXPECT_EQ(form->settings.options.Language, "EN");
  EXPECT_EQ(form->settings.outputLines, 0);
  EXPECT_EQ(form->menuFile->title(), "File");
  EXPECT_EQ(form->findChildren<PreferencesDialog*>().size(), 0);
}

}  // namespace
