// The preferences dialog: program-wide preferences, and the start and stop of
// the morphology module.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class MainWindow;

class PreferencesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PreferencesDialog(QWidget* parent = nullptr);

  // Shows AppSettings in the controls, sets the captions for its language and
  // enables the controls by the browser version and the module's state.
  void loadFromSettings();
  // What OK stores into AppSettings, in this order: language, filter, buffer
  // size, temporary folder, the three check boxes.
  void storeSettings() const;
  // The module's stop or start asked for with OK; runs after storeSettings,
  // so its message follows the language just stored.
  void applyMorphoChoice(MainWindow& form) const;

  // Handlers.
  void btOKClick();
  void btCancelClick();
  void Button1Click();
  // `key` is a Qt key code; the key is never consumed.
  void cbFileFilterKeyDown(int key);

  // Whether the browser component of this version can show the results.
  static bool browserVersionUsable(const std::string& version);

  QWidget* Panel1 = nullptr;
  QLabel* labelFileFilter = nullptr;
  QComboBox* cbFileFilter = nullptr;
  QCheckBox* isSubDirSearch = nullptr;
  QCheckBox* isShowPrompts = nullptr;
  QCheckBox* isLoadMorpho = nullptr;
  QCheckBox* isUnloadMorpho = nullptr;
  QCheckBox* isWordBrowser = nullptr;
  QLabel* labelLanguage = nullptr;
  QComboBox* cbLanguage = nullptr;
  QLabel* labelTempDir = nullptr;
  QLineEdit* edTempDir = nullptr;
  QToolButton* Button1 = nullptr;
  QLabel* lbOutBufSize = nullptr;
  QLineEdit* edOutBufSize = nullptr;
  QPushButton* btOK = nullptr;
  QPushButton* btCancel = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Esc does not close the dialog: it has no cancel button.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void createControls();
  void setCaptions(bool english);
};
