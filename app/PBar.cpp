/*
 * Makes the progress panel a dialog under its parent, titled "Progress Indicator".
 */
#include "PBar.h"

TPBarPanel::TPBarPanel(QWidget* parent) : QDialog(parent) { setWindowTitle("Progress Indicator"); }
