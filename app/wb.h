// The results window.
#pragma once

#include <QWidget>

class TwbForm : public QWidget {
  Q_OBJECT
 public:
  explicit TwbForm(QWidget* parent = nullptr);
};
