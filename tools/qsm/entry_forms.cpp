// Lists every entry of a hunspell dictionary with its inflections, one
// "entry<TAB>form" line each, for the script that links irregular forms
// (make_ru_irregular.sh). Usage: qsm_entry_forms <dictionary base> <flags>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/morph/affix_rules.h"
#include "core/morph/dictionary_words.h"
#include "core/morph/file_text.h"
#include "core/text/strings.h"

int main(int argc, char** argv) {
  using namespace quistrel::morph;
  using quistrel::TextLines;
  if (argc != 3) {
    std::fprintf(stderr, "usage: qsm_entry_forms <dictionary base> <inflection flags>\n");
    return 2;
  }
  const std::string base = argv[1];
  std::string error;
  const auto aff = readFileText(base + ".aff", error);
  const auto dic = aff ? readFileText(base + ".dic", error) : std::nullopt;
  if (!dic) {
    std::fprintf(stderr, "qsm_entry_forms: %s\n", error.c_str());
    return 1;
  }
  const AffixRules rules = AffixRules::parse(*aff);
  const auto inflectional = rules.parseFlagList(argv[2]);
  std::string unescaped;
  const std::size_t pastCount = dic->find('\n') + 1;  // past the entry count
  for (const std::string_view line : TextLines(std::string_view(*dic).substr(pastCount))) {
    const DictionaryEntry entry = splitDictionaryLine(line, unescaped);
    if (entry.word.empty()) continue;
    for (const std::string& form : rules.inflect(entry.word, entry.flags, inflectional))
      std::cout << entry.word << '\t' << form << '\n';
  }
  return 0;
}
