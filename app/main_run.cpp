// Start: the tabulation run.
#include "main.h"

void TForm1::tbStartClick() {}
void TForm1::WaitTabulator() {}
