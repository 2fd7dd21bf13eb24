// The File and Help commands, leaving the program, the splitter.
#include "main.h"

void TForm1::menuFileOpenClick() {}
void TForm1::menuFileNewClick() {}
void TForm1::menuFileSaveClick() {}
void TForm1::menuFileSaveAsClick() {}
void TForm1::menuFileExitClick() { close(); }
void TForm1::tbQuitClick() { close(); }
void TForm1::menuHelpContentsClick() {}
void TForm1::menuHelpAboutClick() {}
bool TForm1::FormClose() { return true; }
int TForm1::Splitter1CanResize(int newTreeHeight) { return std::max(newTreeHeight, 32); }
