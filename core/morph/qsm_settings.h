// qsm.ini, the word-forms generator's settings: which hunspell dictionaries it
// loads and the data that tells their inflections. The file is plain text:
//
//   ; comment (also "#")
//   [Dictionaries]
//   ru_RU=/usr/share/hunspell/ru_RU
//   en_US=en_US            <- relative: taken against qsm.ini's own folder
//   [ru_RU]                <- optional, one section per dictionary
//   inflections=ABD        <- the suffix flags that make inflections
//   irregular=ru_RU.irregular
//   [en_US]
//   irregular=/usr/share/wordnet/verb.exc   <- a key may be repeated
//   verbs=/usr/share/wordnet/index.verb
//
// Each [Dictionaries] line names one dictionary (the name is only shown) and
// the path of its .aff/.dic pair without the extension (a trailing ".aff" or
// ".dic" is accepted too). Dictionaries are consulted in file order.
//
// A dictionary's own section may give:
//   inflections=  the flags (in the .aff file's notation) whose suffix rules
//                 make inflections; without it every suffix flag does, and
//                 with an empty value none
//   irregular=    a list of irregular forms, one "form lemma [lemma...]" a
//                 line (WordNet's exception-list format); "irregular verbs="
//                 (nouns, adjectives, adverbs) names one of a word class
//   not forms=    a list in the same format of forms the dictionary's rules
//                 make of an entry that are no forms of it ("ребята ребёнок":
//                 ребята is a word of its own, the plural of ребёнок is дети)
//   nouns=, verbs=, adjectives=, adverbs=
//                 WordNet index files: the word classes of English words, for
//                 which the regular English endings are made (-s, -ed, -ing,
//                 -er, -est) and kept where the dictionary spells them
// Every file named must exist; the generator refuses to start otherwise.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quistrel::morph {

enum class WordClass { Noun, Verb, Adjective, Adverb };

struct WordClassFile {
  WordClass wordClass;
  std::filesystem::path path;
};

// A list of irregular forms; one of a word class (WordNet's verb.exc) lets
// its forms stand in for the regular ones of that class.
struct IrregularFile {
  std::optional<WordClass> wordClass;
  std::filesystem::path path;
};

struct DictionaryFiles {
  std::string name;
  std::filesystem::path aff;
  std::filesystem::path dic;
  // The flags whose suffix rules make inflections; absent: every suffix flag;
  // empty: none (the word classes and lists give the forms).
  std::optional<std::string> inflectionFlags;
  std::vector<IrregularFile> irregular;
  std::vector<std::filesystem::path> notForms;
  std::vector<WordClassFile> wordClasses;
};

using DictionaryList = std::vector<DictionaryFiles>;

// The dictionaries named in `text`; without them, `error` names the line at fault.
std::optional<DictionaryList> parseQsmSettings(std::string_view text,
                                               const std::filesystem::path& folder,
                                               std::string& error);

// Reads and parses the file; errors name the file.
std::optional<DictionaryList> readQsmSettings(const std::filesystem::path& iniPath,
                                              std::string& error);

}  // namespace quistrel::morph
