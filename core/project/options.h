// The project options and the preferences that travel with them: the program
// holds one of these, a project file stores most of it, and the engine reads
// it back from the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quistrel {

// Full stop, comma, ! ? : ; + = / ' " ( ) { } [ ] < > and backslash.
inline constexpr const char* kDefaultDelimeters = ".,!?:;+=/'\"(){}[]<>\\";

struct Options {
  std::int32_t Order = 1;
  std::int32_t TopMode = 0;
  std::int32_t TopCount = 0;
  std::int32_t MinWordFreq = 1;
  std::int32_t MinWordLen = 1;
  std::int32_t WordType = 1;
  std::int32_t XOperation = 0;
  std::string FileFilter = "*.htm";
  std::string ExtendedSymbols;
  std::string Delimeters = kDefaultDelimeters;
  std::string CodePage = "WIN";
  std::string UnicodeFont;
  std::string Language = "EN";
  std::string OutputFile;  // empty: the temporary folder's "qs$index.htm"
  std::vector<std::string> SearchTemplates;
  bool ShowPrompts = true;
  bool SubDirSearch = true;
  bool IgnoreCase = true;
  bool UseInternalBrowser = false;
  bool XQuery = false;

  bool operator==(const Options&) const = default;
};

}  // namespace quistrel
