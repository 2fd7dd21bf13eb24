// The preferences dialog: program-wide preferences, and the start and stop of
// the morphology module.
#pragma once

#include <string>

#include "dialogwidgets.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
struct ProgramSettings;

class PreferencesDialog : public EscapeProofDialog {
  Q_OBJECT
 public:
  explicit PreferencesDialog(QWidget* parent = nullptr);

  // The morphology module as the dialog shows it.
  struct ModuleState {
    bool running = false;
    bool programPresent = false;
  };
  // What the user asks of the module with OK.
  enum class ModuleChoice { Keep, Start, Stop };

  // Shows the settings in the controls, sets the captions for their language
  // and enables the controls by the browser version and the module's state.
  void loadFromSettings(const ProgramSettings& settings, ModuleState module);
  // What OK stores into the settings: language, filter, buffer size,
  // temporary folder, the three check boxes.
  void storeSettings(ProgramSettings& settings) const;
  // The module's stop or start asked for, given whether it runs now (the
  // caller acts on it after storeSettings, so its message follows the
  // language just stored).
  ModuleChoice moduleChoice(bool running) const;

  // Handlers.
  void btOKClick();
  void btCancelClick();
  void chooseTempDir();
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
  QToolButton* btTempDir = nullptr;
  QLabel* lbOutBufSize = nullptr;
  QLineEdit* edOutBufSize = nullptr;
  QPushButton* btOK = nullptr;
  QPushButton* btCancel = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void layOutControls();
  void setCaptions(bool english);
};
