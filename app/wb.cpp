/*
 * Constructs the results window on its parent; both TForm1 handlers do nothing.
 */
#include "wb.h"

#include "main.h"

TwbForm::TwbForm(QWidget* parent) : QWidget(parent) {}

void TForm1::tbViewResultsClick() {}
void TForm1::openWebBrowser() {}
