// The project options dialog: what it shows, what OK stores, its handlers,
// the template editor and the number fields' hold on the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <climits>
#include <functional>
#include <ostream>
#include <string>

#include "mainwindow.h"
#include "morphologyclient.h"
#include "optionsdialog.h"
#include "platform/dialogs.h"
#include "projecttree.h"
#include "tabulationrun.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_support.h"

namespace {

using quistrel::Options;

// Opens a dialog on `options`, confirms it without touching anything and
// returns what OK stores.
Options confirmUnchanged(const Options& options) {
  OptionsDialog dialog;
  dialog.loadFromSettings(options);
  dialog.show();
  dialog.btOKClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  Options stored = options;
  dialog.saveToSettings(stored);
  return stored;
}

// Key, mouse and focus checks need the window to be the active one; the assertion fails the test
// if it never becomes active.
void showActive(QWidget* window) {
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// A round-trip case: how the options are set up, and what OK is expected to change in them.
struct RoundTripCase {
  const char* name;
  std::function<void(Options&)> set;
  std::function<void(Options&)> storedChange;  // what OK changes; nothing when empty
};
// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class OptionsRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(OptionsRoundTrip, ConfirmingUnchangedStores) {
  Options options;
  options.Language = "EN";
  GetParam().set(options);
  Options expected = options;
  // Expected is the input plus the case's change. For example, "win" has no exact entry, so it is
  // stored as "ASCII", and Order 3 is stored as kOrderNone.
  if (GetParam().storedChange) GetParam().storedChange(expected);
  EXPECT_EQ(confirmUnchanged(options), expected);
}

// The name generator turns each case's name into the test's name, so names must be unique and
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, OptionsRoundTrip,
    ::testing::Values(
        RoundTripCase{"Defaults", [](Options&) {}, {}},
        RoundTripCase{"EveryFieldSet",
                      [](Options& o) {
                        // Values with trailing spaces, a blank template and a non-ASCII template
                        // must come back unchanged, so the dialog neither trims nor drops them.
                        o.CodePage = "KOI8";
                        o.Order = quistrel::kOrderFrequency;
                        o.WordType = quistrel::kItemSyntagma;
                        o.MinWordLen = -3;
                        o.MinWordFreq = 0;
                        o.XOperation = quistrel::kExclusionUnion;
                        o.XQuery = true;
                        o.IgnoreCase = false;
                        o.Delimeters = " ;, ";
                        o.ExtendedSymbols = "-'";
                        o.UnicodeFont = "DejaVu Sans ";
                        o.OutputFile = "sub/out.htm ";
                        o.SearchTemplates = {"abc", "ABC", "  ", "д*"};
                        o.Language = "RU";
                      },
                      {}},
        RoundTripCase{"CodePageDos", [](Options& o) { o.CodePage = "DOS"; }, {}},
        RoundTripCase{"CodePageUtf8", [](Options& o) { o.CodePage = "UTF8"; }, {}},
        RoundTripCase{"CodePageLowerCaseWin", [](Options& o) { o.CodePage = "win"; },
                      [](Options& o) { o.CodePage = "ASCII"; }},
        RoundTripCase{"CodePageUnknown", [](Options& o) { o.CodePage = "UTF-8"; },
                      [](Options& o) { o.CodePage = "ASCII"; }},
        RoundTripCase{"OrderNone", [](Options& o) { o.Order = quistrel::kOrderNone; }, {}},
        RoundTripCase{"OrderThree", [](Options& o) { o.Order = 3; },
                      [](Options& o) { o.Order = quistrel::kOrderNone; }},
        RoundTripCase{"OrderFour", [](Options& o) { o.Order = 4; },
                      [](Options& o) { o.Order = quistrel::kOrderNone; }},
        RoundTripCase{"OrderNegative", [](Options& o) { o.Order = INT_MIN; },
                      [](Options& o) { o.Order = quistrel::kOrderNone; }},
        RoundTripCase{"WordTypeFive", [](Options& o) { o.WordType = 5; }, {}},
        RoundTripCase{"WordTypeMinusOne", [](Options& o) { o.WordType = -1; }, {}},
        RoundTripCase{"DictionaryForms", [](Options& o) { o.DictionaryForms = true; }, {}},
        // Only words count by dictionary form: the dialog shows pairs and saves that.
        RoundTripCase{"DictionaryFormsOfPairs",
                      [](Options& o) {
                        // Pairs cannot count by dictionary form, so OK clears DictionaryForms and
                        // keeps WordType 2.
                        o.DictionaryForms = true;
                        o.WordType = 2;
                      },
                      [](Options& o) { o.DictionaryForms = false; }},
        RoundTripCase{"TopBothNonZero",
                      [](Options& o) {
                        // With both values non-zero the dialog shows parts of 50. OK then stores
                        // TopMode 0 and keeps TopCount 50.
                        o.TopCount = 50;
                        o.TopMode = 7;
                      },
                      [](Options& o) { o.TopMode = 0; }},
        RoundTripCase{"TopFirst", [](Options& o) { o.TopMode = 10; }, {}},
        RoundTripCase{"TopLast", [](Options& o) { o.TopMode = -5; }, {}},
        RoundTripCase{"TopLastMostNegative", [](Options& o) { o.TopMode = INT_MIN; }, {}},
        RoundTripCase{
            "XOperationNone", [](Options& o) { o.XOperation = quistrel::kExclusionNone; }, {}},
        RoundTripCase{"XOperationOutOfRange", [](Options& o) { o.XOperation = 7; },
                      [](Options& o) { o.XOperation = -1; }},
        RoundTripCase{"NoTemplates", [](Options& o) { o.SearchTemplates.clear(); }, {}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// Loading must put every setting into its control. Unknown codes fall back (a lowercase "win"
// shows as "ASCII" and Order 3 as "none"), while the count fields show the raw stored numbers.
TEST(OptionsDialog, OpeningShowsTheSettingsInTheirControls) {
  Options options;
  options.Language = "EN";
  options.CodePage = "win";
  options.Order = 3;
  options.WordType = -1;
  options.TopCount = 50;
  options.TopMode = 7;
  options.SearchTemplates = {"first*", "second"};
  options.IgnoreCase = true;
  options.XQuery = true;
  OptionsDialog dialog;
  dialog.loadFromSettings(options);

  EXPECT_EQ(dialog.cbPage->currentText(), "ASCII");
  EXPECT_EQ(dialog.cbSort->currentText(), "none");
  // WordType -1 shows the pair entry, and its count field shows the raw -1 and is visible.
  EXPECT_EQ(dialog.cbWordType->currentText(), "word conjunction");
  EXPECT_EQ(dialog.edWordDim->text(), "-1");
  EXPECT_FALSE(dialog.edWordDim->isHidden());
  EXPECT_FALSE(dialog.WordDimLabel->isHidden());
  EXPECT_EQ(dialog.cbTop->currentText(), "by parts of");
  EXPECT_EQ(dialog.edTop->text(), "50");
  EXPECT_FALSE(dialog.edTop->isHidden());
  EXPECT_EQ(dialog.cbQuery->count(), 2);
  EXPECT_EQ(dialog.cbQuery->currentText(), "first*");
  EXPECT_FALSE(dialog.cbCase->isChecked());
  EXPECT_TRUE(dialog.cbXQuery->isChecked());

  // Loading again into the same dialog must reset every control from the new options, not keep
  // what the first load set.
  options.Order = 4;
  options.WordType = quistrel::kItemWord;
  options.TopCount = 0;
  options.TopMode = 0;
  options.SearchTemplates.clear();
  dialog.loadFromSettings(options);
  // Unlike Order 3, Order 4 leaves the sort box blank, and itemIndex reports no entry.
  EXPECT_EQ(dialog.cbSort->currentText(), "") << "no entry for 4";
  EXPECT_EQ(OptionsDialog::itemIndex(dialog.cbSort), -1);
  EXPECT_TRUE(dialog.edWordDim->isHidden());
  EXPECT_EQ(dialog.edWordDim->text(), "2");
  EXPECT_EQ(dialog.cbTop->currentText(), "all");
  EXPECT_TRUE(dialog.edTop->isHidden());
  // Hidden count fields still hold a starting value: 2 for the pair count and 1000 for the top
  // count.
  EXPECT_EQ(dialog.edTop->text(), "1000");
  EXPECT_EQ(dialog.cbQuery->currentText(), "");

  // A negative TopMode means "last", shown with its magnitude: -5 is shown as "last" with 5.
  options.TopMode = -5;
  dialog.loadFromSettings(options);
  EXPECT_EQ(dialog.cbTop->currentText(), "last");
  EXPECT_EQ(dialog.edTop->text(), "5");
}

// Only the exact code "EN" gives English captions, and any other code, even lowercase "en", gives
// the same captions as "RU". The OK caption and the "x" label are the same in both.
TEST(OptionsDialog, CaptionsAndListsFollowTheLanguageExactly) {
  struct Case {
    const char* language;
    const char* title;
    const char* cancel;
    const char* caseBox;
    QStringList top;
  };
  const Case cases[] = {
      {"EN",
       "Project's Options",
       "Cancel",
       "case sensitive search",
       {"all", "by parts of", "first", "last"}},
      {"RU",
       "Опции Проекта",
       "Отмена",
       "учитывать регистр букв",
       {"все", "частями по", "первые", "последние"}},
      {"en",
       "Опции Проекта",
       "Отмена",
       "учитывать регистр букв",
       {"все", "частями по", "первые", "последние"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Options options;
    options.Language = c.language;
    OptionsDialog dialog;
    dialog.loadFromSettings(options);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(dialog.btCancel->text(), QString::fromUtf8(c.cancel));
    EXPECT_EQ(dialog.cbCase->text(), QString::fromUtf8(c.caseBox));
    EXPECT_EQ(dialog.btOK->text(), "OK");
    EXPECT_EQ(dialog.WordDimLabel->text(), "x");
    QStringList top;
    for (int i = 0; i < dialog.cbTop->count(); ++i) top << dialog.cbTop->itemText(i);
    EXPECT_EQ(top, c.top);
  }
}

// Choosing an entry by its caption stores its code, in either language.
TEST(OptionsDialog, ChoosingAnEntryStoresItsCode) {
  struct Case {
    const char* language;
    // A pointer to member, so one table can drive any of the dialog's combo boxes.
    QComboBox* OptionsDialog::*box;
    const char* caption;
    std::function<void(Options&)> stored;
  };
  // Each factory returns a setter for one field, applied to the untouched dialog's result to form
  // the expected options.
  const auto codePage = [](const char* code) { return [code](Options& o) { o.CodePage = code; }; };
  const auto operation = [](int code) { return [code](Options& o) { o.XOperation = code; }; };
  const auto order = [](int code) { return [code](Options& o) { o.Order = code; }; };
  const auto itemType = [](int code) { return [code](Options& o) { o.WordType = code; }; };
  const auto dictionaryForms = [](Options& o) {
    o.WordType = quistrel::kItemWord;
    o.DictionaryForms = true;
  };
  // The dictionary form entry stores a word item type with DictionaryForms set, not an item type
  // of its own.
  const Case cases[] = {
      {"EN", &OptionsDialog::cbPage, "Win-1251", codePage("WIN")},
      {"EN", &OptionsDialog::cbPage, "KOI8-r", codePage("KOI8")},
      {"EN", &OptionsDialog::cbPage, "DOS-866", codePage("DOS")},
      {"EN", &OptionsDialog::cbPage, "ASCII", codePage("ASCII")},
      {"RU", &OptionsDialog::cbPage, "UTF-8", codePage("UTF8")},
      {"EN", &OptionsDialog::cbOperation, "subtraction",
       operation(quistrel::kExclusionSubtraction)},
      {"EN", &OptionsDialog::cbOperation, "intersection",
       operation(quistrel::kExclusionIntersection)},
      {"EN", &OptionsDialog::cbOperation, "union", operation(quistrel::kExclusionUnion)},
      {"EN", &OptionsDialog::cbOperation, "none", operation(quistrel::kExclusionNone)},
      {"RU", &OptionsDialog::cbOperation, "вычитание", operation(quistrel::kExclusionSubtraction)},
      {"RU", &OptionsDialog::cbOperation, "пересечение",
       operation(quistrel::kExclusionIntersection)},
      {"RU", &OptionsDialog::cbOperation, "объединение", operation(quistrel::kExclusionUnion)},
      {"RU", &OptionsDialog::cbOperation, "нет", operation(quistrel::kExclusionNone)},
      {"EN", &OptionsDialog::cbSort, "alphabetical", order(quistrel::kOrderAlphabetical)},
      {"EN", &OptionsDialog::cbSort, "frequence", order(quistrel::kOrderFrequency)},
      {"EN", &OptionsDialog::cbSort, "none", order(quistrel::kOrderNone)},
      {"RU", &OptionsDialog::cbSort, "по алфавиту", order(quistrel::kOrderAlphabetical)},
      {"RU", &OptionsDialog::cbSort, "по частоте", order(quistrel::kOrderFrequency)},
      {"RU", &OptionsDialog::cbSort, "нет", order(quistrel::kOrderNone)},
      {"EN", &OptionsDialog::cbWordType, "word", itemType(quistrel::kItemWord)},
      {"EN", &OptionsDialog::cbWordType, "word conjunction", itemType(2)},
      {"EN", &OptionsDialog::cbWordType, "syntagma", itemType(quistrel::kItemSyntagma)},
      {"RU", &OptionsDialog::cbWordType, "словоформа", itemType(quistrel::kItemWord)},
      {"RU", &OptionsDialog::cbWordType, "словосочетание", itemType(2)},
      {"RU", &OptionsDialog::cbWordType, "синтагма", itemType(quistrel::kItemSyntagma)},
      {"EN", &OptionsDialog::cbWordType, "dictionary form", dictionaryForms},
      {"RU", &OptionsDialog::cbWordType, "лемма", dictionaryForms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.caption);
    Options options;
    options.Language = c.language;
    // The untouched dialog's save gives the baseline, so the only difference allowed is the one
    // field the chosen entry sets.
    OptionsDialog untouched, dialog;
    untouched.loadFromSettings(options);
    dialog.loadFromSettings(options);
    QComboBox* box = dialog.*c.box;
    const int entry = box->findText(QString::fromUtf8(c.caption));
    ASSERT_GE(entry, 0);
    box->setCurrentIndex(entry);
    Options stored = options, expected = options;
    dialog.saveToSettings(stored);
    untouched.saveToSettings(expected);
    c.stored(expected);
    EXPECT_EQ(stored, expected);
  }
}

// Walks the focus chain once around from cbQuery, keeping only the listed controls, so inner
// widgets such as a combo box's line edit do not affect the order.
TEST(OptionsDialog, TabOrderRunsThroughBothColumns) {
  OptionsDialog dialog;
  const QStringList expected = {"cbQuery",       "edDelims",     "edExtSymbols",  "edUnicodeFont",
                                "btUnicodeFont", "edOutputFile", "tbSaveOutput",  "cbSort",
                                "cbTop",         "edTop",        "cbPage",        "cbWordType",
                                "edWordDim",     "edMinWordLen", "edMinWordFreq", "cbOperation",
                                "cbXQuery",      "cbCase",       "btOK",          "btCancel",
                                "btDefault",     "btQuery"};
  QStringList chain;
  QWidget* widget = dialog.cbQuery;
  do {
    if (expected.contains(widget->objectName())) chain << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != dialog.cbQuery);
  EXPECT_EQ(chain, expected);
}

struct TypedCase {
  const char* name;
  std::function<QComboBox*(OptionsDialog&)> box;
  std::function<void(Options&)> storedChange;
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class OptionsTypedText : public ::testing::TestWithParam<TypedCase> {};

// Options start away from the defaults so each case's stored no-entry value visibly differs:
// ASCII, XOperation -1, TopMode and TopCount 0, no order, syntagma.
TEST_P(OptionsTypedText, TextThatIsNoEntryStoresTheNoEntryValue) {
  Options options;
  options.CodePage = "KOI8";
  options.XOperation = quistrel::kExclusionUnion;
  options.TopMode = 30;
  options.Order = quistrel::kOrderFrequency;
  options.WordType = 3;
  OptionsDialog dialog;
  dialog.loadFromSettings(options);
  dialog.show();
  QComboBox* box = GetParam().box(dialog);
  // Only the edited text changes, not the current index; itemIndex goes by the text and must
  // report no entry.
  box->lineEdit()->setText("typed text");
  EXPECT_EQ(OptionsDialog::itemIndex(box), -1);
  dialog.btOKClick();
  Options stored = options;
  dialog.saveToSettings(stored);
  Options expected = options;
  GetParam().storedChange(expected);
  EXPECT_EQ(stored, expected);
}

INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, OptionsTypedText,
    ::testing::Values(TypedCase{"Encoding", [](OptionsDialog& d) { return d.cbPage; },
                                [](Options& o) { o.CodePage = "ASCII"; }},
                      TypedCase{"Exclusions", [](OptionsDialog& d) { return d.cbOperation; },
                                [](Options& o) { o.XOperation = -1; }},
                      TypedCase{"OutputBy", [](OptionsDialog& d) { return d.cbTop; },
                                [](Options& o) {
                                  o.TopMode = 0;
                                  o.TopCount = 0;
                                }},
                      TypedCase{"Order", [](OptionsDialog& d) { return d.cbSort; },
                                [](Options& o) { o.Order = quistrel::kOrderNone; }},
                      TypedCase{"ItemType", [](OptionsDialog& d) { return d.cbWordType; },
                                [](Options& o) { o.WordType = quistrel::kItemSyntagma; }}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

// Typed text selects an entry only on an exact, case-sensitive match: "DOS-866" is entry 2, and
// "dos-866" matches nothing.
TEST(OptionsDialog, TypingAnEntrysTextSelectsIt) {
  OptionsDialog dialog;
  dialog.loadFromSettings(Options{});
  dialog.cbPage->lineEdit()->setText("DOS-866");
  EXPECT_EQ(OptionsDialog::itemIndex(dialog.cbPage), 2);
  dialog.cbPage->lineEdit()->setText("dos-866");
  EXPECT_EQ(OptionsDialog::itemIndex(dialog.cbPage), -1) << "case-sensitive";
}

// The change handlers show or hide the count fields and replace counts that make no sense for the
// new entry, while keeping counts that do.
TEST(OptionsDialog, ChangeHandlersShowAndFillTheCountFields) {
  Options options;
  options.Language = "EN";
  OptionsDialog dialog;
  dialog.loadFromSettings(options);
  dialog.show();

  // Index 1 is the pair entry: its count field appears with 2.
  dialog.cbWordType->setCurrentIndex(1);
  EXPECT_TRUE(dialog.edWordDim->isVisible());
  EXPECT_TRUE(dialog.WordDimLabel->isVisible());
  EXPECT_EQ(dialog.edWordDim->text(), "2");
  dialog.edWordDim->setText("4");
  dialog.cbWordType->setCurrentIndex(2);
  EXPECT_FALSE(dialog.edWordDim->isVisible());
  dialog.cbWordType->setCurrentIndex(1);
  // A count of 4 survives a switch to syntagma and back.
  EXPECT_EQ(dialog.edWordDim->text(), "4") << "a count of 2 or more stays";

  // Text that matches no top entry shows the count field, as a "by parts of" choice would.
  dialog.cbTop->lineEdit()->setText("some");
  EXPECT_TRUE(dialog.edTop->isVisible()) << "no entry shows the count";
  dialog.cbTop->setCurrentIndex(0);
  EXPECT_FALSE(dialog.edTop->isVisible());
  // A count of 0 is replaced by 1000 when "first" (index 2) is chosen.
  dialog.edTop->setText("0");
  dialog.cbTop->setCurrentIndex(2);
  EXPECT_EQ(dialog.edTop->text(), "1000");
  // A negative count is kept on switching to "last" and again back to "first".
  dialog.edTop->setText("-5");
  dialog.cbTop->setCurrentIndex(3);
  EXPECT_EQ(dialog.edTop->text(), "-5");
  dialog.cbTop->setCurrentIndex(2);

  dialog.btOKClick();
  Options stored = options;
  dialog.saveToSettings(stored);
  // "first" with -5 is stored as TopMode -5, the same value "last 5" gives, so the reopened dialog
  // shows "last" with 5.
  EXPECT_EQ(stored.TopMode, -5) << "\"first\" with -5";
  // The pair entry with a count of 4 is stored as WordType 4.
  EXPECT_EQ(stored.WordType, 4);

  OptionsDialog reopened;
  reopened.loadFromSettings(stored);
  EXPECT_EQ(reopened.cbTop->currentText(), "last");
  EXPECT_EQ(reopened.edTop->text(), "5");
}

TEST(OptionsDialog, ResetThenOkStoresTheDefaults) {
  Options options;
  options.Language = "RU";
  options.Delimeters = ";";
  options.ExtendedSymbols = "-";
  options.UnicodeFont = "Serif";
  options.Order = quistrel::kOrderNone;
  options.TopMode = -20;
  options.CodePage = "DOS";
  options.WordType = 3;
  options.MinWordFreq = 5;
  options.MinWordLen = 4;
  options.XOperation = quistrel::kExclusionNone;
  options.XQuery = true;
  options.IgnoreCase = true;
  options.OutputFile = "/tmp/out.htm";
  options.SearchTemplates = {"a*", "b*"};
  OptionsDialog dialog;
  dialog.loadFromSettings(options);
  dialog.show();
  // Typed but not yet added, to show that reset leaves the template box alone.
  dialog.cbQuery->setEditText("c*");

  // Reset hides both count fields and sets their hidden values to 0 and 1.
  dialog.btDefaultClick();
  EXPECT_FALSE(dialog.edTop->isVisible());
  EXPECT_EQ(dialog.edTop->text(), "0");
  EXPECT_FALSE(dialog.edWordDim->isVisible());
  EXPECT_EQ(dialog.edWordDim->text(), "1");
  EXPECT_EQ(dialog.cbQuery->currentText(), "c*") << "the template box is not touched";
  dialog.btOKClick();
  Options stored = options;
  dialog.saveToSettings(stored);

  // Everything but Language, OutputFile and the template list goes back to its default, and OK
  // appends the typed "c*" to the kept templates.
  Options expected = options;
  // The default separators, written with C++ escapes for the quote and backslash.
  expected.Delimeters = ".,!?:;+=/'\"(){}[]<>\\";
  expected.ExtendedSymbols = "";
  expected.UnicodeFont = "";
  expected.Order = quistrel::kOrderAlphabetical;
  expected.TopMode = 0;
  expected.TopCount = 0;
  expected.CodePage = "WIN";
  expected.WordType = quistrel::kItemWord;
  expected.MinWordFreq = 1;
  expected.MinWordLen = 1;
  expected.XOperation = quistrel::kExclusionSubtraction;
  expected.XQuery = false;
  expected.IgnoreCase = false;
  expected.SearchTemplates = {"a*", "b*", "c*"};
  EXPECT_EQ(stored, expected);

  // After a reset, the counts of 0 and 1 are replaced when their fields are shown again: "by parts
  // of" gives 1000 and the pair entry gives 2.
  OptionsDialog later;
  later.loadFromSettings(options);
  later.show();
  later.btDefaultClick();
  later.cbTop->setCurrentIndex(1);
  later.cbWordType->setCurrentIndex(1);
  EXPECT_EQ(later.edTop->text(), "1000");
  EXPECT_EQ(later.edWordDim->text(), "2");
}

// Each test starts with the templates "abc" and "д*"; list() reads every entry of the template box
// in order.
class OptionsTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    Options options;
    options.SearchTemplates = {"abc", "д*"};
    dialog.loadFromSettings(options);
  }
  QStringList list() const {
    QStringList items;
    for (int i = 0; i < dialog.cbQuery->count(); ++i) items << dialog.cbQuery->itemText(i);
    return items;
  }
  OptionsDialog dialog;
};

// The steps run in order on one dialog, so each list builds on the one before.
TEST_F(OptionsTemplates, KeysAddAndRemoveIgnoringLetterCase) {
  struct Step {
    const char* typed;
    int key;
    QStringList list;
    const char* textAfter;
  };
  // Return, Enter and Insert add the typed text unless an entry equal to it ignoring case exists,
  // and clear the text when they add. Blank text is not added, but a space is. Delete removes a
  // case-insensitive match (including Cyrillic) and clears the text. Other keys change nothing.
  const Step steps[] = {
      {"ABC", Qt::Key_Return, {"abc", "д*"}, "ABC"},
      {"Д*", Qt::Key_Insert, {"abc", "д*"}, "Д*"},
      {"new", Qt::Key_Insert, {"abc", "д*", "new"}, ""},
      {"", Qt::Key_Enter, {"abc", "д*", "new"}, ""},
      {" ", Qt::Key_Return, {"abc", "д*", "new", " "}, ""},
      {"zzz", Qt::Key_Delete, {"abc", "д*", "new", " "}, "zzz"},
      {"NEW", Qt::Key_Delete, {"abc", "д*", " "}, ""},
      {"Д*", Qt::Key_Delete, {"abc", " "}, ""},
      {"q", Qt::Key_A, {"abc", " "}, "q"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed);
    dialog.cbQuery->setEditText(QString::fromUtf8(step.typed));
    dialog.cbQueryKeyDown(step.key);
    EXPECT_EQ(list(), step.list);
    EXPECT_EQ(dialog.cbQuery->currentText(), QString::fromUtf8(step.textAfter));
  }
}

// Real key events sent to the focus widget: Delete must still edit the text, and Return must add
// an entry without triggering OK.
TEST_F(OptionsTemplates, KeysReachTheHandlerAndStillEdit) {
  showActive(&dialog);
  dialog.cbQuery->setFocus();
  dialog.cbQuery->setEditText("zz");
  dialog.cbQuery->lineEdit()->setCursorPosition(0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  EXPECT_EQ(dialog.cbQuery->currentText(), "z") << "Delete still deletes a character";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(list(), QStringList({"abc", "д*", "z"}));
  EXPECT_TRUE(dialog.isVisible()) << "Enter does not close the dialog";
}

// OK adds the typed template unless an entry equal to it ignoring case is listed; "Abc" matches
// "abc", so only the text stays.
TEST_F(OptionsTemplates, OkAddsTheTypedTemplateUnlessListed) {
  dialog.show();
  dialog.cbQuery->setEditText("Abc");
  dialog.btOKClick();
  Options stored;
  dialog.saveToSettings(stored);
  EXPECT_EQ(stored.SearchTemplates, (std::vector<std::string>{"abc", "д*"}));
  EXPECT_EQ(dialog.cbQuery->currentText(), "Abc");

  // A second dialog loaded from the stored result adds "x?" after the kept entries.
  OptionsDialog other;
  other.loadFromSettings(stored);
  other.show();
  other.cbQuery->setEditText("x?");
  other.btOKClick();
  other.saveToSettings(stored);
  EXPECT_EQ(stored.SearchTemplates, (std::vector<std::string>{"abc", "д*", "x?"}));
}

// The editor's text is split into lines and empty lines are dropped. Lines of spaces and repeated
// lines are kept, in order.
TEST_F(OptionsTemplates, EditorLinesBecomeTheList) {
  struct Case {
    const char* text;
    QStringList list;
  };
  const Case cases[] = {
      {"one\n\ntwo\n", {"one", "two"}},
      {"  \nOne\none\none", {"  ", "One", "one", "one"}},
      {"a template far wider than the window stays one template",
       {"a template far wider than the window stays one template"}},
      {"", {}},
      {"\n\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dialog.applyTemplateEditorText(QString::fromUtf8(c.text));
    EXPECT_EQ(list(), c.list);
    // The first entry becomes the current text; for an empty list, value(0) gives an empty string.
    EXPECT_EQ(dialog.cbQuery->currentText(), c.list.value(0));
  }
  dialog.show();
  dialog.btOKClick();
  Options stored;
  stored.SearchTemplates = {"old"};
  dialog.saveToSettings(stored);
  // The last case emptied the list and the text, so OK has nothing to add and stores an empty list
  // over "old".
  EXPECT_TRUE(stored.SearchTemplates.empty()) << "an emptied editor stores no templates";
}

TEST_F(OptionsTemplates, EditorOpensOnTheListWithTheTypedTemplate) {
  Options options;
  options.Language = "RU";
  options.SearchTemplates = {"abc"};
  dialog.loadFromSettings(options);
  dialog.show();
  dialog.cbQuery->setEditText("typed");
  QString title;
  QString shown;
  // The callback inspects the editor, writes new lines into it and closes it, which applies its
  // text.
  whenShown("TemplateEditor", [&](QWidget* editor) {
    title = editor->windowTitle();
    auto* lines = editor->findChild<QPlainTextEdit*>();
    shown = lines->toPlainText();
    lines->setPlainText("x\n\n y\nX");
    editor->close();
  });
  dialog.btQueryClick();
  EXPECT_EQ(title, "Поисковые шаблоны");
  // The editor lists the templates and then the typed one as its last line.
  EXPECT_EQ(shown, "abc\ntyped");
  // "x" and "X" are both kept, so lines from the editor are not de-duplicated ignoring case.
  EXPECT_EQ(list(), QStringList({"x", " y", "X"}));
  EXPECT_EQ(dialog.cbQuery->currentText(), "x");
}

TEST_F(OptionsTemplates, DoubleClickOpensTheEditor) {
  showActive(&dialog);
  bool opened = false;
  whenShown("TemplateEditor", [&](QWidget* editor) {
    opened = true;
    editor->close();
  });
  // Double-clicking the template box's line edit opens the editor.
  QTest::mouseDClick(dialog.cbQuery->lineEdit(), Qt::LeftButton);
  EXPECT_TRUE(eventually([&] { return opened; }, 2000));
}

// A name with no slash is prefixed with the current folder, even one like "C:out.htm". Paths with
// a slash and an empty field are left as they are.
TEST(OptionsDialog, LeavingTheOutputFieldQualifiesABareName) {
  const QString cwd = QDir::currentPath();
  const struct {
    const char* text;
    QString after;
  } cases[] = {
      {"out.htm", cwd + "/out.htm"},
      {"C:out.htm", cwd + "/C:out.htm"},
      {"sub/out.htm", "sub/out.htm"},
      {"/abs/out.htm", "/abs/out.htm"},
      {"", ""},
  };
  OptionsDialog dialog;
  // edOutputFileExit is the leave handler, called directly on one dialog for each text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dialog.edOutputFile->setText(c.text);
    dialog.edOutputFileExit();
    EXPECT_EQ(dialog.edOutputFile->text(), c.after);
  }

  // A real Tab key out of the field must run the same handler.
  showActive(&dialog);
  dialog.edOutputFile->setText("index.htm");
  dialog.edOutputFile->setFocus();
  QTest::keyClick(dialog.edOutputFile, Qt::Key_Tab);
  EXPECT_EQ(dialog.edOutputFile->text(), cwd + "/index.htm");
}

// The chosen filter's extension is added when the name has none: 1 gives .html and 2 gives .txt.
// An existing ".htm" is kept under filter 2, and a dot in a folder name does not count.
TEST(OptionsDialog, SaveDialogAddsTheChosenFiltersExtension) {
  const struct {
    const char* chosen;
    int filter;
    const char* field;
  } cases[] = {
      {"/tmp/index", 1, "/tmp/index.html"},
      {"/tmp/index", 2, "/tmp/index.txt"},
      {"/tmp/index.htm", 2, "/tmp/index.htm"},
      {"/tmp/set.d/index", 1, "/tmp/set.d/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    quistrel::ScriptedDialogs scripted;
    OptionsDialog dialog;
    dialog.loadFromSettings(Options{});
    dialog.show();
    // The reply of the next file dialog is scripted before the click, which then returns it.
    scripted.choose(c.chosen);
    scripted.chooseFilterIndex(c.filter);
    dialog.tbSaveOutputClick();
    EXPECT_EQ(dialog.edOutputFile->text(), c.field);
    // Each click makes one request, which opens on filter 1 with no preset name or default
    // extension.
    ASSERT_EQ(scripted.requests.size(), 1u);
    const auto& request = scripted.requests[0];
    EXPECT_EQ(request.kind, quistrel::ScriptedDialogs::Request::Kind::SaveFile);
    EXPECT_EQ(request.file.title, "Save output index");
    EXPECT_EQ(request.file.filter, "HTML|*.htm;*.html|Text|*.txt");
    EXPECT_EQ(request.file.filterIndex, 1);
    EXPECT_TRUE(request.file.fileName.isEmpty());
    EXPECT_TRUE(request.file.defaultExtension.isEmpty());
  }
}

TEST(OptionsDialog, SaveDialogAppliesTheOutputByRuleAndCancelKeepsTheField) {
  quistrel::ScriptedDialogs scripted;
  OptionsDialog dialog;
  Options options;
  options.OutputFile = "kept.htm";
  dialog.loadFromSettings(options);
  dialog.show();
  // Nothing is scripted, so the dialog counts as cancelled and the field keeps its text.
  dialog.tbSaveOutputClick();
  EXPECT_EQ(dialog.edOutputFile->text(), "kept.htm");

  // Typed text with a count of 0: choosing a file still applies the output-by rule, so the count
  // becomes 1000 and is shown.
  dialog.cbTop->lineEdit()->setText("typed");
  dialog.edTop->setText("0");
  scripted.choose("/tmp/out.txt");
  dialog.tbSaveOutputClick();
  EXPECT_EQ(dialog.edTop->text(), "1000");
  EXPECT_TRUE(dialog.edTop->isVisible());
}

// Cancelling keeps the field, while a choice sets the field to the face name alone. The request is
// not preset from the field's text.
TEST(OptionsDialog, FontDialogGivesOnlyTheFaceName) {
  quistrel::ScriptedDialogs scripted;
  OptionsDialog dialog;
  Options options;
  options.UnicodeFont = "Old Face";
  dialog.loadFromSettings(options);
  dialog.btUnicodeFontClick();
  EXPECT_EQ(dialog.edUnicodeFont->text(), "Old Face") << "cancelled";
  scripted.choose("DejaVu Serif");
  dialog.btUnicodeFontClick();
  EXPECT_EQ(dialog.edUnicodeFont->text(), "DejaVu Serif");
  ASSERT_EQ(scripted.requests.size(), 2u);
  EXPECT_EQ(scripted.requests[1].kind, quistrel::ScriptedDialogs::Request::Kind::FontFace);
  EXPECT_NE(scripted.requests[1].text, "Old Face") << "not preset from the field";
}

// Leading spaces are accepted and trailing ones are not. A leading '$' or "0x" reads hex, and '+'
// is allowed, but "-$1" is not. INT_MIN is accepted and one past INT_MAX is rejected, while
// $FFFFFFFF reads as -1.
TEST(OptionsDialog, NumberFieldsUseTheWholeNumberSyntax) {
  const struct {
    const char* text;
    bool number;
    int value;
  } cases[] = {
      {" 12", true, 12},        {"12 ", false, 0},       {"", false, 0},
      {"$1F", true, 31},        {"-", false, 0},         {"+7", true, 7},
      {"0x10", true, 16},       {"-$1", false, 0},       {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0}, {"$FFFFFFFF", true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OptionsDialog::isNumber(c.text), c.number);
    // Only accepted texts go through OK and the MinWordLen field to check the value stored.
    if (!c.number) continue;
    OptionsDialog dialog;
    dialog.loadFromSettings(Options{});
    dialog.show();
    dialog.edMinWordLen->setText(c.text);
    dialog.btOKClick();
    Options stored;
    dialog.saveToSettings(stored);
    EXPECT_EQ(stored.MinWordLen, c.value);
  }
}

// The number fields, each made visible the way the user would.
struct NumberField {
  const char* name;
  std::function<QLineEdit*(OptionsDialog&)> field;
};
void PrintTo(const NumberField& c, std::ostream* os) { *os << c.name; }

class OptionsFocus : public ::testing::TestWithParam<NumberField> {
 protected:
  // TopMode 100 and WordType 3 make the top and pair count fields visible, so each of the four
  // fields can take the focus.
  void SetUp() override {
    Options options;
    options.TopMode = 100;
    options.WordType = 3;
    dialog.loadFromSettings(options);
    showActive(&dialog);
    field = GetParam().field(dialog);
    field->setFocus();
    // Lets the focus change be processed before checking that the field holds it.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
  }
  OptionsDialog dialog;
  QLineEdit* field = nullptr;
};

// A non-number keeps the focus on Tab and when another control is clicked, and its text is not
// reset. Zero and negative numbers let the focus go.
TEST_P(OptionsFocus, ANonNumberKeepsTheFocusAndTheText) {
  field->setText("12 ");
  QTest::keyClick(field, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(field->text(), "12 ");

  dialog.cbOperation->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), field);

  field->setText("-12");
  QTest::keyClick(field, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_NE(QApplication::focusWidget(), field) << "0 and negative numbers pass";
}

// While a field holds a non-number, neither a real click on OK nor a direct call to its handler
// accepts or closes the dialog.
TEST_P(OptionsFocus, OkCannotTakeEffectMeanwhile) {
  field->setText("abc");
  QTest::mousePress(dialog.btOK, Qt::LeftButton);
  QCoreApplication::processEvents();
  QTest::mouseRelease(dialog.btOK, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(QApplication::focusWidget(), field);
  dialog.btOKClick();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Cancel closes the dialog even while a field holds a non-number.
TEST_P(OptionsFocus, CancelStillCancels) {
  field->setText("abc");
  QTest::mousePress(dialog.btCancel, Qt::LeftButton);
  QCoreApplication::processEvents();
  QTest::mouseRelease(dialog.btCancel, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog.isVisible());
}

// Escape never closes the dialog. Closing through the close box gives Rejected, even after the
// result was set to Accepted.
TEST_P(OptionsFocus, TheCloseBoxCancelsAndEscapeDoesNothing) {
  showActive(&dialog);
  field->setFocus();
  field->setText("abc");
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible()) << "Esc does not close the dialog";
  field->setText("7");
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible()) << "Esc does not close the dialog";

  dialog.setResult(QDialog::Accepted);
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, OptionsFocus,
    ::testing::Values(NumberField{"MinWordLen", [](OptionsDialog& d) { return d.edMinWordLen; }},
                      NumberField{"MinWordFreq", [](OptionsDialog& d) { return d.edMinWordFreq; }},
                      NumberField{"Top", [](OptionsDialog& d) { return d.edTop; }},
                      NumberField{"WordDim", [](OptionsDialog& d) { return d.edWordDim; }}),
    [](const ::testing::TestParamInfo<NumberField>& info) { return info.param.name; });

// Return in a plain line edit must not trigger OK as the default button.
TEST(OptionsDialog, EnterInAFieldDoesNotClose) {
  OptionsDialog dialog;
  dialog.loadFromSettings(Options{});
  showActive(&dialog);
  dialog.edDelims->setFocus();
  QTest::keyClick(dialog.edDelims, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
}

// The main window's command: a new dialog over form.settings, stored only on OK.
TEST(OptionsDialog, MainWindowCommandStoresOnlyOnOk) {
  quistrel::ScriptedDialogs scripted;
  MainWindow form;
  form.settings.options.SearchTemplates = {"keep"};
  const Options before = form.settings.options;

  // Sets three kinds of values: a number field, the code page (index 4, stored as "UTF8") and a
  // typed template.
  auto edit = [](OptionsDialog* dialog) {
    dialog->edMinWordFreq->setText("9");
    dialog->cbPage->setCurrentIndex(4);
    dialog->cbQuery->setEditText("added");
  };
  // The callback finds the shown dialog by its window name "Form3" and works it like a user.
  whenShown("Form3", [&](QWidget* window) {
    auto* dialog = qobject_cast<OptionsDialog*>(window);
    edit(dialog);
    dialog->btCancel->click();
  });
  // Cancel leaves the settings exactly as before.
  form.editOptions();
  EXPECT_EQ(form.settings.options, before);

  whenShown("Form3", [&](QWidget* window) {
    auto* dialog = qobject_cast<OptionsDialog*>(window);
    edit(dialog);
    dialog->close();
  });
  form.editOptions();
  EXPECT_EQ(form.settings.options, before) << "the close box cancels";

  whenShown("Form3", [&](QWidget* window) {
    auto* dialog = qobject_cast<OptionsDialog*>(window);
    edit(dialog);
    dialog->btOK->click();
  });
  // OK stores all three edits, with the typed template added after the kept one.
  form.editOptions();
  EXPECT_EQ(form.settings.options.MinWordFreq, 9);
  EXPECT_EQ(form.settings.options.CodePage, "UTF8");
  EXPECT_EQ(form.settings.options.SearchTemplates, (std::vector<std::string>{"keep", "added"}));
  // editOptions leaves no options dialog among the window's children once it returns.
  EXPECT_TRUE(form.findChildren<OptionsDialog*>().isEmpty()) << "the dialog is gone";
}

}  // namespace
