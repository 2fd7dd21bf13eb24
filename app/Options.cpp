/*
 * TForm3 is built as a bare dialog under its parent, and TForm1::OptionsDialog returns at once.
 */
#include "Options.h"

#include "main.h"

TForm3::TForm3(QWidget* parent) : QDialog(parent) {}

void TForm1::OptionsDialog() {}
