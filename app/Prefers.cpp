/*
 * TForm2 is built as a bare dialog under its parent, and TForm1::PrefsDialog returns at once.
 */
#include "Prefers.h"

#include "main.h"

TForm2::TForm2(QWidget* parent) : QDialog(parent) {}

void TForm1::PrefsDialog() {}
