// The progress panel of a tabulation run.
#pragma once

#include <QDialog>

class TPBarPanel : public QDialog {
  Q_OBJECT
 public:
  explicit TPBarPanel(QWidget* parent = nullptr);
};
