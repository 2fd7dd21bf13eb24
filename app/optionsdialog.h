// The project options dialog: edits the project's options and its search
// templates, and hands them back only when the user confirms with OK.
#pragma once

#include <QString>
#include <QStringList>

#include "core/project/options.h"
#include "dialogwidgets.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

class OptionsDialog : public EscapeProofDialog {
  Q_OBJECT
 public:
  explicit OptionsDialog(QWidget* parent = nullptr);

  // Fills the lists and captions in the options' language and shows the
  // options in the controls, without running the change handlers.
  void loadFromSettings(const quistrel::Options& options);
  // Writes the controls back into `options` (what OK stores).
  void saveToSettings(quistrel::Options& options) const;

  // Handlers.
  void btOKClick();
  void btCancelClick();
  void btDefaultClick();
  void tbSaveOutputClick();
  void btUnicodeFontClick();
  void edOutputFileExit();
  void edMinWordLenExit();
  void edMinWordFreqExit();
  void edTopExit();
  void edWordDimExit();
  void cbWordTypeChange();
  void cbTopChange();
  // `key` is a Qt key code; the key is never consumed.
  void cbQueryKeyDown(int key);
  void btQueryClick();
  void addQuery();
  void deleteQuery();

  // The template editor's text (one template a line) and what its closing
  // does to the template list.
  QString templateEditorText() const;
  void applyTemplateEditorText(const QString& text);

  // The program's whole-number syntax.
  static bool isNumber(const QString& text);

  // The selected entry of an editable box: the entry whose text the box holds
  // exactly, -1 for typed text that is no entry.
  static int itemIndex(const QComboBox* box);

  QWidget* Panel1 = nullptr;
  QLabel* labelSearchQuery = nullptr;
  QComboBox* cbQuery = nullptr;
  QToolButton* btQuery = nullptr;
  QLabel* labelDelimeters = nullptr;
  QLineEdit* edDelims = nullptr;
  QLabel* labelExtSymbols = nullptr;
  QLineEdit* edExtSymbols = nullptr;
  QLabel* labelUnicode = nullptr;
  QLineEdit* edUnicodeFont = nullptr;
  QToolButton* btUnicodeFont = nullptr;
  QLabel* labelOutput = nullptr;
  QLineEdit* edOutputFile = nullptr;
  QToolButton* tbSaveOutput = nullptr;
  QLabel* labelSort = nullptr;
  QComboBox* cbSort = nullptr;
  QLabel* labelTop = nullptr;
  QComboBox* cbTop = nullptr;
  QLineEdit* edTop = nullptr;
  QLabel* labelCP = nullptr;
  QComboBox* cbPage = nullptr;
  QLabel* labelWordType = nullptr;
  QComboBox* cbWordType = nullptr;
  QLabel* WordDimLabel = nullptr;
  QLineEdit* edWordDim = nullptr;
  QLineEdit* edMinWordLen = nullptr;
  QLabel* labelMinLen = nullptr;
  QLineEdit* edMinWordFreq = nullptr;
  QLabel* labelMinFreq = nullptr;
  QLabel* labelXop = nullptr;
  QComboBox* cbOperation = nullptr;
  QCheckBox* cbXQuery = nullptr;
  QCheckBox* cbCase = nullptr;
  QPushButton* btOK = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btDefault = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void layOutControls();
  void chainTabOrder();
  void connectHandlers();
  void setCaptions(bool english);
  // Puts the focus back into `field` unless it holds a whole number.
  void keepFocusUnlessNumber(QLineEdit* field);
  // The first shown number field that does not hold a whole number.
  QLineEdit* numberFieldInError() const;
};
