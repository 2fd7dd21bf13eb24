// qsm.ini, the word-forms generator's settings: which hunspell dictionaries it
// loads. The file is plain text:
//
//   ; comment (also "#")
//   [Dictionaries]
//   ru_RU=/usr/share/hunspell/ru_RU
//   en_US=en_US            <- relative: taken against qsm.ini's own folder
//
// Each line names one dictionary (the name is only shown) and the path of its
// .aff/.dic pair without the extension (a trailing ".aff" or ".dic" is
// accepted too). Dictionaries are consulted in file order.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quistrel::morph {

struct DictionaryFiles {
  std::string name;
  std::filesystem::path aff;
  std::filesystem::path dic;
};

using DictionaryList = std::vector<DictionaryFiles>;

// The dictionaries named in `text`, or an error text naming the line at fault.
std::variant<DictionaryList, std::string> parseQsmSettings(std::string_view text,
                                                           const std::filesystem::path& folder);

// Reads and parses the file; errors name the file.
std::variant<DictionaryList, std::string> readQsmSettings(const std::filesystem::path& iniPath);

}  // namespace quistrel::morph
