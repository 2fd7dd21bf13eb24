// The morphology module: its start-up wait and the word forms of a save.
#include "main.h"

void TForm1::WaitMorpho() {}
void TForm1::writeWordForms(std::vector<std::string>&) {}
