// The regular English endings, by spelling rule: the plural and third person
// -s, the past -ed, the -ing form, the comparative -er and superlative -est,
// and the other way round, the bases a form may have come from. The rules
// overshoot on purpose (stop gives both "stoped" and "stopped"); the
// dictionary keeps the candidates it spells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/morph/qsm_settings.h"

namespace quistrel::morph {

struct RegularForm {
  std::string form;
  // A past (-ed) or comparison (-er, -est) form: one that an irregular form
  // of the same class may stand in for (be: was, not "bed").
  bool replaceable;
  // The third person singular of a verb (-s): an irregular one of the verb
  // stands in for it (have: has, not "haves").
  bool thirdPerson = false;
  // A plural of a noun (-s), which an irregular plural stands in for (mice,
  // not "mouses") where the word is no verb as well (see there).
  bool plural = false;
  // A comparison form (-er, -est), made only of a word short enough to take
  // them: one syllable (old), or two ending as happy, narrow, simple, clever.
  bool comparison = false;
};

// The candidate inflections of a lower-case word of the class.
std::vector<RegularForm> regularEndings(std::string_view word, WordClass wordClass);

// The words whose regular endings could make `form`.
std::vector<std::string> possibleBases(std::string_view form);

}  // namespace quistrel::morph
