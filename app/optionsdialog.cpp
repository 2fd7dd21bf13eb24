// The project options dialog and the main-window command that runs it.
#include "optionsdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <string>

#include "core/text/numbers.h"
#include "core/text/strings.h"
#include "dialogwidgets.h"
#include "language.h"
#include "mainwindow.h"
#include "platform/dialogs.h"

namespace {

// Entries of the code-page box and the values they store, by index.
const std::array<const char*, 5> kCodePageEntries = {"Win-1251", "KOI8-r", "DOS-866", "ASCII",
                                                     "UTF-8"};
// Parallel to kCodePageEntries: the box's index selects the value stored in Options::CodePage, so
// both arrays keep one order.
const std::array<const char*, 5> kCodePageValues = {"WIN", "KOI8", "DOS", "ASCII", "UTF8"};
// Fallback both ways: an unknown CodePage loads as this entry, and a box with no matching entry
// saves its value.
constexpr int kAsciiEntry = 3;

// Entries of the item-type and output-by boxes that the handlers test.
constexpr int kWordEntry = 0;
// These indexes follow the order of the lists setCaptions puts into cbWordType and cbTop;
// reordering a list there means changing them here.
constexpr int kConjunctionEntry = 1;
constexpr int kSyntagmaEntry = 2;
constexpr int kDictionaryFormEntry = 3;  // words counted under their dictionary forms
constexpr int kAllEntry = 0;
constexpr int kByPartsEntry = 1;
constexpr int kFirstEntry = 2;
constexpr int kLastEntry = 3;
// The "none" entry of cbSort, which maps to kOrderNone rather than to an offset from
// kOrderAlphabetical.
constexpr int kNoSortEntry = 2;

// Minus `value` in 32-bit arithmetic: the most negative number is its own
// negation, so "last" with it still reads back as what it showed.
std::int32_t negated(std::int32_t value) {
  // With 7 this gives -7; with -2147483648 the unsigned difference is 2147483648, which converts
  // back to -2147483648.
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
}

std::int32_t numberIn(const QLineEdit* field) {
  return quistrel::NumberOrZero(field->text().toStdString());
}

QToolButton* newEllipsisButton(QWidget* parent, const char* name) {
  auto* button = newNamed<QToolButton>(parent, name);
  button->setText(QStringLiteral("..."));
  // A tool button takes no focus by default; these are in the tab order.
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

void keepPlaceWhenHidden(QWidget* widget) {
  QSizePolicy policy = widget->sizePolicy();
  // Hidden count fields then keep their room in the layout, so showing one does not shift the
  // widgets around it.
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

void replaceItems(QComboBox* box, const QStringList& items) {
  // Clearing drops the selection and refilling may emit text changes, so callers set the index
  // afterwards and loadFromSettings blocks the handlers.
  box->clear();
  box->addItems(items);
}

}  // namespace

OptionsDialog::OptionsDialog(QWidget* parent) : EscapeProofDialog(parent) {
  setObjectName(QStringLiteral("Form3"));
  setWindowIcon(QIcon(QStringLiteral(":/images/quistrel.svg")));
  setModal(true);
  // Order matters: the layout, the tab chain and the handlers all use the widgets createControls
  // makes.
  createControls();
  layOutControls();
  chainTabOrder();
  connectHandlers();
  cbQuery->setFocus();
}

// Only btOK gets its caption here; every other caption and the lists of the choice boxes come from
// setCaptions, so the dialog shows none of them until loadFromSettings has run.
void OptionsDialog::createControls() {
  Panel1 = newNamed<QWidget>(this, "Panel1");
  QWidget* p = Panel1;
  labelSearchQuery = newNamed<QLabel>(p, "labelSearchQuery");
  cbQuery = newEditableBox(p, "cbQuery");
  btQuery = newEllipsisButton(p, "btQuery");
  labelDelimeters = newNamed<QLabel>(p, "labelDelimeters");
  edDelims = newNamed<QLineEdit>(p, "edDelims");
  labelExtSymbols = newNamed<QLabel>(p, "labelExtSymbols");
  edExtSymbols = newNamed<QLineEdit>(p, "edExtSymbols");
  labelUnicode = newNamed<QLabel>(p, "labelUnicode");
  edUnicodeFont = newNamed<QLineEdit>(p, "edUnicodeFont");
  btUnicodeFont = newEllipsisButton(p, "btUnicodeFont");
  labelOutput = newNamed<QLabel>(p, "labelOutput");
  edOutputFile = newNamed<QLineEdit>(p, "edOutputFile");
  tbSaveOutput = newEllipsisButton(p, "tbSaveOutput");
  labelSort = newNamed<QLabel>(p, "labelSort");
  cbSort = newEditableBox(p, "cbSort");
  labelTop = newNamed<QLabel>(p, "labelTop");
  cbTop = newEditableBox(p, "cbTop");
  edTop = newNamed<QLineEdit>(p, "edTop");
  labelCP = newNamed<QLabel>(p, "labelCP");
  cbPage = newEditableBox(p, "cbPage");
  labelWordType = newNamed<QLabel>(p, "labelWordType");
  cbWordType = newEditableBox(p, "cbWordType");
  WordDimLabel = newNamed<QLabel>(p, "WordDimLabel");
  WordDimLabel->setText(QStringLiteral("x"));
  edWordDim = newNamed<QLineEdit>(p, "edWordDim");
  edWordDim->setText(QStringLiteral("2"));
  edMinWordLen = newNamed<QLineEdit>(p, "edMinWordLen");
  labelMinLen = newNamed<QLabel>(p, "labelMinLen");
  edMinWordFreq = newNamed<QLineEdit>(p, "edMinWordFreq");
  labelMinFreq = newNamed<QLabel>(p, "labelMinFreq");
  labelXop = newNamed<QLabel>(p, "labelXop");
  cbOperation = newEditableBox(p, "cbOperation");
  cbXQuery = newNamed<QCheckBox>(p, "cbXQuery");
  cbCase = newNamed<QCheckBox>(p, "cbCase");
  btOK = newPushButton(p, "btOK");
  btOK->setText(QStringLiteral("OK"));
  btCancel = newPushButton(p, "btCancel");
  btDefault = newPushButton(p, "btDefault");

  // Number fields wide enough for their usual values; the count fields sit
  // beside their boxes and keep their place when hidden.
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // With a 7-pixel digit edTop is 68 pixels wide, edWordDim 40 and the two minimum fields 47.
  edTop->setFixedWidth(digit * 8 + 12);
  edWordDim->setFixedWidth(digit * 4 + 12);
  edMinWordLen->setFixedWidth(digit * 5 + 12);
  edMinWordFreq->setFixedWidth(digit * 5 + 12);
  // Room for the default delimiters and a usual path in the left column, and
  // one width for the short choice boxes whatever the language.
  const int textWidth = fontMetrics().averageCharWidth() * 32;
  for (QWidget* field : {static_cast<QWidget*>(cbQuery), static_cast<QWidget*>(edDelims),
                         static_cast<QWidget*>(edExtSymbols), static_cast<QWidget*>(edUnicodeFont),
                         static_cast<QWidget*>(edOutputFile)}) {
    field->setMinimumWidth(textWidth);
  }
  for (QComboBox* box : {cbSort, cbTop, cbWordType}) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Width then follows the 14-character count, not the longest entry of the current language.
    box->setMinimumContentsLength(14);
  }
  for (QWidget* widget : {static_cast<QWidget*>(edTop), static_cast<QWidget*>(edWordDim),
                          static_cast<QWidget*>(WordDimLabel)}) {
    keepPlaceWhenHidden(widget);
    // Hidden until loadFromSettings or a change handler finds a selection that uses them.
    widget->hide();
  }
}

void OptionsDialog::layOutControls() {
  // Left column: the texts and files; right column: the counting choices.
  auto* left = new QGroupBox(Panel1);
  auto* leftGrid = new QGridLayout(left);
  leftGrid->setColumnStretch(0, 1);
  int row = 0;
  // Each call puts the label across both columns and the field, with its optional button, on the
  // next row; row is captured by reference, so the rows added by hand below continue after it.
  auto addRow = [&](QGridLayout* grid, QWidget* label, QWidget* field, QWidget* button) {
    grid->addWidget(label, row++, 0, 1, 2);
    grid->addWidget(field, row, 0);
    if (button != nullptr) grid->addWidget(button, row, 1);
    ++row;
  };
  // The trailing stretch keeps the widgets at their own widths, pressed to the left.
  auto besides = [](std::initializer_list<QWidget*> widgets) {
    auto* line = new QHBoxLayout;
    for (QWidget* widget : widgets) line->addWidget(widget);
    line->addStretch(1);
    return line;
  };
  addRow(leftGrid, labelSearchQuery, cbQuery, btQuery);
  addRow(leftGrid, labelDelimeters, edDelims, nullptr);
  addRow(leftGrid, labelExtSymbols, edExtSymbols, nullptr);
  addRow(leftGrid, labelUnicode, edUnicodeFont, btUnicodeFont);
  addRow(leftGrid, labelOutput, edOutputFile, tbSaveOutput);
  leftGrid->addWidget(labelSort, row++, 0, 1, 2);
  leftGrid->addLayout(besides({cbSort}), row++, 0, 1, 2);
  leftGrid->addWidget(labelTop, row++, 0, 1, 2);
  leftGrid->addLayout(besides({cbTop, edTop}), row++, 0, 1, 2);
  // The stretch row below the last takes the spare height, keeping the rows at the top.
  leftGrid->setRowStretch(row, 1);

  auto* right = new QGroupBox(Panel1);
  auto* rightGrid = new QGridLayout(right);
  row = 0;
  rightGrid->addWidget(labelCP, row++, 0);
  rightGrid->addWidget(cbPage, row++, 0);
  rightGrid->addWidget(labelWordType, row++, 0);
  rightGrid->addLayout(besides({cbWordType, WordDimLabel, edWordDim}), row++, 0);
  rightGrid->setRowMinimumHeight(row++, fontMetrics().height() / 2);
  rightGrid->addLayout(besides({edMinWordLen, labelMinLen}), row++, 0);
  rightGrid->addLayout(besides({edMinWordFreq, labelMinFreq}), row++, 0);
  rightGrid->setRowMinimumHeight(row++, fontMetrics().height() / 2);
  rightGrid->addWidget(labelXop, row++, 0);
  rightGrid->addWidget(cbOperation, row++, 0);
  rightGrid->setRowMinimumHeight(row++, fontMetrics().height() / 2);
  rightGrid->addWidget(cbXQuery, row++, 0);
  rightGrid->addWidget(cbCase, row++, 0);
  rightGrid->setRowStretch(row, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addWidget(btDefault);

  auto* panelGrid = new QGridLayout(Panel1);
  panelGrid->addWidget(left, 0, 0);
  panelGrid->addWidget(right, 0, 1);
  // Extra width goes three parts to the left column and two to the right.
  panelGrid->setColumnStretch(0, 3);
  panelGrid->setColumnStretch(1, 2);
  panelGrid->addLayout(buttons, 1, 0, 1, 2);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(Panel1);
}

void OptionsDialog::chainTabOrder() {
  // Labels are left out; btQuery comes last, so Tab from cbQuery goes on to edDelims.
  const QWidget* order[] = {cbQuery,      edDelims,     edExtSymbols, edUnicodeFont, btUnicodeFont,
                            edOutputFile, tbSaveOutput, cbSort,       cbTop,         edTop,
                            cbPage,       cbWordType,   edWordDim,    edMinWordLen,  edMinWordFreq,
                            cbOperation,  cbXQuery,     cbCase,       btOK,          btCancel,
                            btDefault,    btQuery};
  // setTabOrder places each widget after the one before it, chaining the whole list.
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
  }
}

void OptionsDialog::connectHandlers() {
  connect(btOK, &QPushButton::clicked, this, &OptionsDialog::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &OptionsDialog::btCancelClick);
  connect(btDefault, &QPushButton::clicked, this, &OptionsDialog::btDefaultClick);
  connect(tbSaveOutput, &QToolButton::clicked, this, &OptionsDialog::tbSaveOutputClick);
  connect(btUnicodeFont, &QToolButton::clicked, this, &OptionsDialog::btUnicodeFontClick);
  connect(btQuery, &QToolButton::clicked, this, &OptionsDialog::btQueryClick);
  // Picking an entry and typing both change the text, and so the selection.
  connect(cbWordType, &QComboBox::currentTextChanged, this, &OptionsDialog::cbWordTypeChange);
  connect(cbTop, &QComboBox::currentTextChanged, this, &OptionsDialog::cbTopChange);
  // The number fields and edOutputFile are checked when they lose the focus, through eventFilter
  // rather than through signals.
  for (QWidget* field : {edOutputFile, edMinWordLen, edMinWordFreq, edTop, edWordDim}) {
    field->installEventFilter(this);
  }
  // The box itself holds the focus and hands keys on to its edit part.
  cbQuery->installEventFilter(this);
  cbQuery->lineEdit()->installEventFilter(this);
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
  // Focus changes and keys are handled here and then passed to QDialog::eventFilter rather than
  // consumed; only the double click stops here.
  if (event->type() == QEvent::FocusOut) {
    // Only a move of the focus inside the dialog is leaving a field, not the
    // window losing activation or a context menu opening.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      if (watched == edOutputFile) edOutputFileExit();
      if (watched == edMinWordLen) edMinWordLenExit();
      if (watched == edMinWordFreq) edMinWordFreqExit();
      if (watched == edTop) edTopExit();
      if (watched == edWordDim) edWordDimExit();
    }
  } else if (event->type() == QEvent::KeyPress && watched == cbQuery) {
    cbQueryKeyDown(static_cast<QKeyEvent*>(event)->key());
  } else if (event->type() == QEvent::MouseButtonDblClick && watched == cbQuery->lineEdit()) {
    // Opened after the click is done, so the editor does not start inside
    // the mouse handling of the edit.
    QTimer::singleShot(0, this, &OptionsDialog::btQueryClick);
    // The double click is consumed, so the edit does not act on it as well.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// english picks one text of each pair; the lists are built in the same order in both languages,
// which the entry indexes above rely on.
void OptionsDialog::setCaptions(bool english) {
  const auto text = [english](const char* en, const char* ru) {
    return english ? QString::fromUtf8(en) : QString::fromUtf8(ru);
  };
  setWindowTitle(text("Project's Options", "Опции Проекта"));
  labelCP->setText(text("Text encoding", "Кодировка текстов"));
  labelSort->setText(text("Order by", "Сортировать"));
  labelOutput->setText(text("Output word index", "Выходной индекс"));
  labelUnicode->setText(text("Font for Unicode characters", "Фонт для Unicode символов"));
  labelDelimeters->setText(text("Delimeters", "Символы разделители"));
  labelExtSymbols->setText(text("Extended characters", "Дополнительные символы"));
  labelWordType->setText(text("Item's type", "Тип элементов"));
  labelSearchQuery->setText(text("Search templates", "Поисковые шаблоны"));
  labelXop->setText(text("Exclusions operation", "Обработка исключений"));
  labelMinLen->setText(text("minimum length of an item", "минимальная длина"));
  labelMinFreq->setText(text("minimum freq. of an item", "минимальная частота"));
  labelTop->setText(text("Output items", "Вывести элементы"));
  cbCase->setText(text("case sensitive search", "учитывать регистр букв"));
  cbXQuery->setText(text("enable queries in exclusions", "запросы в исключениях"));
  btCancel->setText(text("Cancel", "Отмена"));
  btDefault->setText(text("Reset", "Сброс"));

  const auto list = [english](std::initializer_list<const char*> en,
                              std::initializer_list<const char*> ru) {
    QStringList items;
    for (const char* item : english ? en : ru) items << QString::fromUtf8(item);
    return items;
  };
  replaceItems(cbSort,
               list({"alphabetical", "frequence", "none"}, {"по алфавиту", "по частоте", "нет"}));
  replaceItems(cbWordType, list({"word", "word conjunction", "syntagma", "dictionary form"},
                                {"словоформа", "словосочетание", "синтагма", "лемма"}));
  replaceItems(cbOperation, list({"subtraction", "intersection", "union", "none"},
                                 {"вычитание", "пересечение", "объединение", "нет"}));
  replaceItems(cbTop, list({"all", "by parts of", "first", "last"},
                           {"все", "частями по", "первые", "последние"}));
}

void OptionsDialog::loadFromSettings(const quistrel::Options& options) {
  // Selecting entries here runs no change handler; the visibility of the
  // count fields is set explicitly below.
  const QSignalBlocker blockWordType(cbWordType);
  const QSignalBlocker blockTop(cbTop);

  // setCaptions refills cbWordType and cbTop; the blockers above keep that refill and the
  // selections below from running cbWordTypeChange and cbTopChange. The code-page names are the
  // same in both languages, so they are refilled directly.
  QStringList pages;
  for (const char* entry : kCodePageEntries) pages << QLatin1String(entry);
  replaceItems(cbPage, pages);
  setCaptions(isEnglish(options.Language));

  int page = kAsciiEntry;
  for (std::size_t i = 0; i < kCodePageValues.size(); ++i) {
    if (options.CodePage == kCodePageValues[i]) page = static_cast<int>(i);
  }
  // Example: CodePage "KOI8" matches index 1 and selects KOI8-r; a value in neither array, such as
  // "ISO", leaves entry 3, ASCII.
  cbPage->setCurrentIndex(page);
  if (options.Order == quistrel::kOrderNone) {
    cbSort->setCurrentIndex(kNoSortEntry);
  } else {
    // Computed in 64 bits, so an extreme Order cannot overflow; kOrderAlphabetical gives entry 0,
    // the code after it entry 1, and anything outside the list selects nothing (-1).
    const std::int64_t entry = std::int64_t{options.Order} - quistrel::kOrderAlphabetical;
    cbSort->setCurrentIndex(entry >= 0 && entry < cbSort->count() ? static_cast<int>(entry) : -1);
  }

  // Reset first, so only the conjunction branch shows the length field.
  edWordDim->setText(QStringLiteral("2"));
  edWordDim->hide();
  WordDimLabel->hide();
  if (options.WordType == quistrel::kItemSyntagma) {
    cbWordType->setCurrentIndex(kSyntagmaEntry);
  } else if (options.WordType == quistrel::kItemWord) {
    // A dictionary-form project is stored as word items with DictionaryForms set, so it is told
    // apart here.
    cbWordType->setCurrentIndex(options.DictionaryForms ? kDictionaryFormEntry : kWordEntry);
  } else {
    cbWordType->setCurrentIndex(kConjunctionEntry);
    // Any WordType besides syntagma and word is a conjunction length: a WordType of 3 selects the
    // conjunction entry and shows "3".
    edWordDim->setText(QString::number(options.WordType));
    edWordDim->show();
    WordDimLabel->show();
  }

  edOutputFile->setText(QString::fromStdString(options.OutputFile));
  edUnicodeFont->setText(QString::fromStdString(options.UnicodeFont));
  edDelims->setText(QString::fromStdString(options.Delimeters));
  edExtSymbols->setText(QString::fromStdString(options.ExtendedSymbols));

  QStringList templates;
  for (const std::string& entry : options.SearchTemplates) {
    templates << QString::fromStdString(entry);
  }
  replaceItems(cbQuery, templates);
  cbQuery->setEditText(templates.value(0));

  edMinWordLen->setText(QString::number(options.MinWordLen));
  edMinWordFreq->setText(QString::number(options.MinWordFreq));

  // TopCount wins over TopMode. A positive TopMode means the first that many, a negative one the
  // last: TopMode -50 selects "last" with "50".
  if (options.TopCount != 0) {
    cbTop->setCurrentIndex(kByPartsEntry);
    edTop->setText(QString::number(options.TopCount));
    edTop->show();
  } else if (options.TopMode == 0) {
    cbTop->setCurrentIndex(kAllEntry);
    // Preset though hidden, so picking another entry later starts from 1000.
    edTop->setText(QStringLiteral("1000"));
    edTop->hide();
  } else {
    cbTop->setCurrentIndex(options.TopMode > 0 ? kFirstEntry : kLastEntry);
    edTop->setText(
        QString::number(options.TopMode > 0 ? options.TopMode : negated(options.TopMode)));
    edTop->show();
  }

  // The entries stand in the order of the codes.
  cbOperation->setCurrentIndex(options.XOperation);
  // The box shows case sensitivity, the opposite of IgnoreCase; saveToSettings inverts it back.
  cbCase->setChecked(!options.IgnoreCase);
  cbXQuery->setChecked(options.XQuery);
}

// Entries are found by text through itemIndex, so a choice box whose text matches no entry gives
// index -1 below.
void OptionsDialog::saveToSettings(quistrel::Options& options) const {
  // Both are cleared so that at most one is set, as loadFromSettings reads TopCount first.
  options.TopCount = 0;
  options.TopMode = 0;
  // Read even when edTop is hidden; with "all" or unmatched text the value is dropped and both
  // stay 0.
  const std::int32_t top = numberIn(edTop);
  switch (itemIndex(cbTop)) {
    case kByPartsEntry:
      options.TopCount = top;
      break;
    case kFirstEntry:
      options.TopMode = top;
      break;
    case kLastEntry:
      // "last" with 50 stores -50, which loadFromSettings turns back into "last" and 50.
      options.TopMode = negated(top);
      break;
    default:
      break;
  }
  options.MinWordFreq = numberIn(edMinWordFreq);
  options.MinWordLen = numberIn(edMinWordLen);

  const int page = itemIndex(cbPage);
  // Index -1, text matching no entry, stores the ASCII value.
  options.CodePage =
      page >= 0 ? kCodePageValues[static_cast<std::size_t>(page)] : kCodePageValues[kAsciiEntry];
  // Example: "alphabetical" (0) stores kOrderAlphabetical, "frequence" (1) the code after it,
  // "none" (2) kOrderNone.
  const int sort = itemIndex(cbSort);
  // The entries stand in the order of the codes after "none".
  options.Order = sort == kNoSortEntry ? quistrel::kOrderNone : sort + quistrel::kOrderAlphabetical;
  // The dictionary-form entry stores word items with DictionaryForms set, which loadFromSettings
  // maps back to that entry.
  options.DictionaryForms = itemIndex(cbWordType) == kDictionaryFormEntry;
  switch (itemIndex(cbWordType)) {
    case kWordEntry:
    case kDictionaryFormEntry:
      options.WordType = quistrel::kItemWord;
      break;
    case kConjunctionEntry:
      // The conjunction length is itself the WordType; cbWordTypeChange has raised it to at least
      // 2 when the entry was picked.
      options.WordType = numberIn(edWordDim);
      break;
    default:
      options.WordType = quistrel::kItemSyntagma;
      break;
  }
  options.XOperation = itemIndex(cbOperation);

  options.OutputFile = edOutputFile->text().toStdString();
  options.ExtendedSymbols = edExtSymbols->text().toStdString();
  options.Delimeters = edDelims->text().toStdString();
  options.UnicodeFont = edUnicodeFont->text().toStdString();
  // Only the box's entries are saved; btOKClick has already added the pending edit text as an
  // entry through addQuery.
  options.SearchTemplates.clear();
  for (int i = 0; i < cbQuery->count(); ++i) {
    options.SearchTemplates.push_back(cbQuery->itemText(i).toStdString());
  }
  options.IgnoreCase = !cbCase->isChecked();
  options.XQuery = cbXQuery->isChecked();
}

// The first entry whose text equals the box's current text exactly, case included, or -1; in an
// editable box typed text selects an entry only by matching it this way.
int OptionsDialog::itemIndex(const QComboBox* box) {
  return box->findText(box->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

bool OptionsDialog::isNumber(const QString& text) {
  return quistrel::parseWholeNumber(text.toStdString()).has_value();
}

QLineEdit* OptionsDialog::numberFieldInError() const {
  // Hidden fields are skipped, so a count not in use never blocks OK; the first bad field in this
  // order gets the focus.
  for (QLineEdit* field : {edMinWordLen, edMinWordFreq, edTop, edWordDim}) {
    if (!field->isHidden() && !isNumber(field->text())) return field;
  }
  return nullptr;
}

void OptionsDialog::btOKClick() {
  // A number field still being corrected keeps the dialog open.
  if (QLineEdit* field = numberFieldInError()) {
    // OK then does nothing else: no template is added and the dialog stays open.
    field->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The template still in the edit becomes an entry before the dialog closes.
  addQuery();
  accept();
}

void OptionsDialog::btCancelClick() { reject(); }

void OptionsDialog::btDefaultClick() {
  // Blocked so the handlers do not replace the values set below: edTop keeps "0" and edWordDim "1"
  // while hidden, and only a later pick of a count entry or of conjunctions turns them into 1000
  // and 2.
  const QSignalBlocker blockWordType(cbWordType);
  const QSignalBlocker blockTop(cbTop);
  edDelims->setText(QString::fromLatin1(quistrel::kDefaultDelimeters));
  edExtSymbols->clear();
  edUnicodeFont->clear();
  cbSort->setCurrentIndex(0);
  cbTop->setCurrentIndex(kAllEntry);
  edTop->setText(QStringLiteral("0"));
  edTop->hide();
  // Entry 0 is Win-1251, saved as "WIN"; the templates and the output file are left as they are.
  cbPage->setCurrentIndex(0);
  cbWordType->setCurrentIndex(kWordEntry);
  edWordDim->setText(QStringLiteral("1"));
  edWordDim->hide();
  WordDimLabel->hide();
  edMinWordFreq->setText(QStringLiteral("1"));
  edMinWordLen->setText(QStringLiteral("1"));
  cbOperation->setCurrentIndex(0);
  cbXQuery->setChecked(false);
  cbCase->setChecked(true);
}

void OptionsDialog::tbSaveOutputClick() {
  quistrel::FileDialogRequest request;
  request.title = QStringLiteral("Save output index");
  // The filter names HTML first, so filterIndex 1 is the HTML entry.
  request.filter = QStringLiteral("HTML|*.htm;*.html|Text|*.txt");
  request.filterIndex = 1;
  const std::optional<QString> chosen = quistrel::dialogs().saveFile(this, request);
  if (!chosen) return;
  QString path = *chosen;
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  // Only the name after the last "/" is checked for a dot, so a dotted folder does not count:
  // "/home/u.v/index" becomes "/home/u.v/index.html" while filterIndex is 1, else it gets ".txt".
  if (!name.contains(QLatin1Char('.'))) {
    path += request.filterIndex == 1 ? QStringLiteral(".html") : QStringLiteral(".txt");
  }
  edOutputFile->setText(path);
  // Unless cbTop shows "all", this shows edTop and puts 1000 in it when it reads as zero.
  cbTopChange();
}

void OptionsDialog::btUnicodeFontClick() {
  // The dialog starts from the desktop's font, not from the field.
  const std::optional<QString> face = quistrel::dialogs().fontFace(this, font().family());
  if (face) edUnicodeFont->setText(*face);
}

void OptionsDialog::edOutputFileExit() {
  // A bare file name goes into the current folder, as the engine would
  // otherwise write it wherever it happens to run.
  const std::string text = edOutputFile->text().toStdString();
  // Only "/" marks a path: "index.htm" with current folder "/home/u" becomes the two joined, while
  // "sub/index.htm" and an empty field stay as they are.
  if (text.empty() || text.find('/') != std::string::npos) return;
  edOutputFile->setText(
      QString::fromStdString(quistrel::joinPath(QDir::currentPath().toStdString(), text)));
}

void OptionsDialog::edMinWordLenExit() { keepFocusUnlessNumber(edMinWordLen); }
void OptionsDialog::edMinWordFreqExit() { keepFocusUnlessNumber(edMinWordFreq); }
void OptionsDialog::edTopExit() { keepFocusUnlessNumber(edTop); }
void OptionsDialog::edWordDimExit() { keepFocusUnlessNumber(edWordDim); }

void OptionsDialog::keepFocusUnlessNumber(QLineEdit* field) {
  if (isNumber(field->text())) return;
  // The focus goes back once the move that took it away is over: setting it
  // inside the focus change itself would be undone by that change.
  QTimer::singleShot(0, field, [this, field] {
    // Nothing to do once the dialog is closed, the field hidden by a change of choice, or its text
    // corrected meanwhile.
    if (!isVisible() || field->isHidden() || isNumber(field->text())) return;
    const QWidget* now = QApplication::focusWidget();
    // Cancel stays usable: a pressed button that lost the focus would not
    // click, and the user would be locked in the field.
    if (now == btCancel) return;
    // The focus went to another window, such as a message box, which is left alone.
    if (now != nullptr && now->window() != this) return;
    field->setFocus(Qt::OtherFocusReason);
  });
}

void OptionsDialog::cbWordTypeChange() {
  // Runs on every text change of cbWordType, typed ones included.
  const bool conjunction = itemIndex(cbWordType) == kConjunctionEntry;
  edWordDim->setVisible(conjunction);
  WordDimLabel->setVisible(conjunction);
  // Entering conjunctions with a length below 2, such as the "1" Reset leaves, starts from 2.
  if (conjunction && numberIn(edWordDim) < 2) edWordDim->setText(QStringLiteral("2"));
}

void OptionsDialog::cbTopChange() {
  // "all" needs no count; the other entries show edTop and start it at 1000 when it reads as 0, as
  // after Reset.
  if (itemIndex(cbTop) == kAllEntry) {
    edTop->hide();
    return;
  }
  edTop->show();
  if (numberIn(edTop) == 0) edTop->setText(QStringLiteral("1000"));
}

void OptionsDialog::cbQueryKeyDown(int key) {
  // Return, Enter and Insert add the edit text as a template, Delete removes the entry that
  // matches it.
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Insert:
      addQuery();
      break;
    case Qt::Key_Delete:
      deleteQuery();
      break;
    default:
      break;
  }
}

void OptionsDialog::addQuery() {
  const QString text = cbQuery->currentText();
  // An entry that entryIndexIgnoringCase finds leaves the box as it was, edit text included.
  if (entryIndexIgnoringCase(cbQuery, text) >= 0) return;
  // Empty text adds nothing but still clears the edit.
  if (!text.isEmpty()) cbQuery->addItem(text);
  cbQuery->setEditText(QString());
}

void OptionsDialog::deleteQuery() {
  const int index = entryIndexIgnoringCase(cbQuery, cbQuery->currentText());
  // No match leaves the entries and the edit text alone.
  if (index < 0) return;
  cbQuery->removeItem(index);
  cbQuery->setEditText(QString());
}

QString OptionsDialog::templateEditorText() const {
  QStringList lines;
  for (int i = 0; i < cbQuery->count(); ++i) lines << cbQuery->itemText(i);
  return lines.join(QLatin1Char('\n'));
}

void OptionsDialog::applyTemplateEditorText(const QString& text) {
  // One template per line; empty lines are dropped, so "cat", an empty line and "dog" give the
  // entries cat and dog, with cat in the edit.
  QStringList templates = text.split(QLatin1Char('\n'));
  templates.removeAll(QString());
  replaceItems(cbQuery, templates);
  cbQuery->setEditText(templates.value(0));
}

void OptionsDialog::btQueryClick() {
  // The pending edit text first becomes an entry, so the editor shows it.
  addQuery();
  QDialog editor(this);
  editor.setObjectName(QStringLiteral("TemplateEditor"));
  editor.setWindowTitle(labelSearchQuery->text());
  auto* lines = new QPlainTextEdit(&editor);
  lines->setFont(cbQuery->font());
  // Wrapping only changes the look: templates are separated by line breaks.
  lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  lines->setPlainText(templateEditorText());
  auto* layout = new QVBoxLayout(&editor);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lines);
  editor.resize(400, 300);
  editor.move(frameGeometry().center() - editor.rect().center());
  editor.exec();
  // The editor's result is not checked: however it is closed, its text replaces the templates.
  applyTemplateEditorText(lines->toPlainText());
}

void MainWindow::editOptions() {
  // A QPointer, so a dialog destroyed while exec runs reads as null: nothing is saved then and the
  // delete does nothing.
  QPointer<OptionsDialog> dialog = new OptionsDialog(this);
  dialog->loadFromSettings(settings.options);
  const int result = dialog->exec();
  // Settings change only on acceptance; Cancel or closing the window leaves them untouched.
  if (dialog && result == QDialog::Accepted) dialog->saveToSettings(settings.options);
  delete dialog;
}
