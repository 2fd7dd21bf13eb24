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

// Options::XOperation: how the exclusions set acts on the input's items.
inline constexpr std::int32_t kExclusionSubtraction = 0;
inline constexpr std::int32_t kExclusionIntersection = 1;
inline constexpr std::int32_t kExclusionUnion = 2;
inline constexpr std::int32_t kExclusionNone = 3;

// Options::Order: the order of the index rows.
inline constexpr std::int32_t kOrderNone = 0;
inline constexpr std::int32_t kOrderAlphabetical = 1;
inline constexpr std::int32_t kOrderFrequency = 2;

// Options::WordType: what an item is; any N of 2 or more counts conjunctions
// of N words.
inline constexpr std::int32_t kItemSyntagma = 0;
inline constexpr std::int32_t kItemWord = 1;

struct Options {
  std::int32_t Order = kOrderAlphabetical;
  std::int32_t TopMode = 0;
  std::int32_t TopCount = 0;
  std::int32_t MinWordFreq = 1;
  std::int32_t MinWordLen = 1;
  std::int32_t WordType = kItemWord;
  std::int32_t XOperation = kExclusionSubtraction;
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
  // Words counted under their dictionary forms (with WordType 1).
  bool DictionaryForms = false;

  bool operator==(const Options&) const = default;
};

// Whether a run reads the exclusions set at all.
inline bool readsExclusions(const Options& options) { return options.XOperation != kExclusionNone; }

}  // namespace quistrel
