// Lists every entry of a hunspell dictionary with its inflections, one
// "entry<TAB>form" line each, for the script that links irregular forms
// (make_ru_irregular.sh). Usage: qsm_entry_forms <dictionary base> <flags>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/morph/affix_rules.h"
#include "core/morph/dictionary_words.h"
#include "core/morph/file_text.h"

int main(int argc, char** argv) {
  using namespace quistrel::morph;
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
  std::size_t pos = dic->find('\n') + 1;  // past the entry count
  while (pos < dic->size()) {
    std::size_t end = dic->find('\n', pos);
    if (end == std::string::npos) end = dic->size();
    const DictionaryEntry entry =
        splitDictionaryLine(std::string_view(*dic).substr(pos, end - pos), unescaped);
    pos = end + 1;
    if (entry.word.empty()) continue;
    for (const std::string& form : rules.inflect(entry.word, entry.flags, inflectional))
      std::cout << entry.word << '\t' << form << '\n';
  }
  return 0;
}
