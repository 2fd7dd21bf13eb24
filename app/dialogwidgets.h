// The parts the program's dialogs are built of, made alike in each: a dialog
// that Escape leaves open, widgets named for the tests, editable boxes that
// keep their own lists, buttons that never close a dialog on Enter, and a
// box's entry found without regard to letter case.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

class QComboBox;
class QKeyEvent;
class QPushButton;

// Escape does not close it: only its buttons and the close box do.
class EscapeProofDialog : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

template <typename Widget>
Widget* newNamed(QWidget* parent, const char* name) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// An editable box whose typed text stays as typed: nothing is added to its
// list and nothing is completed.
QComboBox* newEditableBox(QWidget* parent, const char* name);

// A button that is never the default: Enter in a field does not press it.
QPushButton* newPushButton(QWidget* parent, const char* name);

// Index of the first entry equal to `text` without regard to letter case, -1 if none.
int entryIndexIgnoringCase(const QComboBox* box, const QString& text);
