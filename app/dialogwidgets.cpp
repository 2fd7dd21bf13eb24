/*
 * Each maker creates a named widget through newNamed, then sets the one behaviour it adds.
 * EscapeProofDialog swallows Escape and passes every other key on to QDialog.
 */
#include "dialogwidgets.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <string>

#include "core/text/strings.h"

void EscapeProofDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

QComboBox* newEditableBox(QWidget* parent, const char* name) {
  auto* box = newNamed<QComboBox>(parent, name);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setCompleter(nullptr);
  return box;
}

QPushButton* newPushButton(QWidget* parent, const char* name) {
  auto* button = newNamed<QPushButton>(parent, name);
  button->setAutoDefault(false);
  return button;
}

// Compares through std::string with quistrel::equalsIgnoringCase, so the first match in list order
// wins.
int entryIndexIgnoringCase(const QComboBox* box, const QString& text) {
  const std::string wanted = text.toStdString();
  for (int i = 0; i < box->count(); ++i) {
    if (quistrel::equalsIgnoringCase(box->itemText(i).toStdString(), wanted)) return i;
  }
  return -1;
}
