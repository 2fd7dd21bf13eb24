// Saving and loading the project file.
#include "main.h"

bool TForm1::SaveQSProject(const std::string&) { return false; }
bool TForm1::LoadQSProject(const std::string&) { return false; }
