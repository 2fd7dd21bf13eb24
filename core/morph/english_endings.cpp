#include "core/morph/english_endings.h"

#include <array>

namespace quistrel::morph {

namespace {

bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }
bool isConsonant(char c) { return c >= 'a' && c <= 'z' && !isVowel(c); }

// stop, run, big: one vowel between consonants at the end, whose last
// consonant is doubled before a vowel ending (not w, x or y: snow, box, play;
// c takes a k: panicked).
bool endsConsonantVowelConsonant(std::string_view w) {
  const std::size_t n = w.size();
  return n >= 3 && isConsonant(w[n - 1]) && w[n - 1] != 'w' && w[n - 1] != 'x' && w[n - 1] != 'y' &&
         w[n - 1] != 'c' && isVowel(w[n - 2]) && isConsonant(w[n - 3]);
}

// One vowel letter or run of them: man, stop (not visit, whose last syllable
// may be unstressed and keep one consonant: visited).
bool oneSyllable(std::string_view w) {
  int runs = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (isVowel(w[i]) && (i == 0 || !isVowel(w[i - 1]))) ++runs;
  }
  return runs == 1;
}

// Vowel sounds by letters: runs of vowels (y after a consonant counts), less
// a silent final e (make, but simple, whose -le is a syllable of its own).
int syllables(std::string_view w) {
  int runs = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const bool vowel = isVowel(w[i]) || (w[i] == 'y' && i > 0 && isConsonant(w[i - 1]));
    const bool after = i > 0 && (isVowel(w[i - 1]) || w[i - 1] == 'y');
    if (vowel && !after) ++runs;
  }
  const bool silentE = w.size() >= 3 && w.back() == 'e' && !isVowel(w[w.size() - 2]) &&
                       !(w[w.size() - 2] == 'l' && isConsonant(w[w.size() - 3]));
  return runs > 1 && silentE ? runs - 1 : runs;
}

bool endsConsonantY(std::string_view w) {
  return w.size() >= 2 && w.back() == 'y' && isConsonant(w[w.size() - 2]);
}

bool endsSibilant(std::string_view w) {
  return w.ends_with('s') || w.ends_with('x') || w.ends_with('z') || w.ends_with("ch") ||
         w.ends_with("sh");
}

std::string withoutLast(std::string_view w, std::size_t n) {
  return std::string(w.substr(0, w.size() - n));
}

// The forms of a vowel ending (-ed, -ing, -er, -est) after the final-letter rules.
void addVowelEnding(std::vector<RegularForm>& forms, std::string_view w, std::string_view ending) {
  std::vector<std::string> out;
  const std::string word(w);
  if (endsConsonantY(w) && ending != "ing") {
    out.push_back(withoutLast(w, 1) + "i" + std::string(ending));
  } else if (w.ends_with('e')) {
    if (ending != "ing") {
      out.push_back(word + std::string(ending.substr(1)));
    } else if (w.ends_with("ie")) {
      out.push_back(withoutLast(w, 2) + "ying");
    } else if (w.size() > 2 && !w.ends_with("ee") && !w.ends_with("ye") && !w.ends_with("oe")) {
      out.push_back(withoutLast(w, 1) + "ing");
    } else {
      out.push_back(word + "ing");
    }
  } else if (endsConsonantVowelConsonant(w)) {
    out.push_back(word + w.back() + std::string(ending));
    if (!oneSyllable(w)) out.push_back(word + std::string(ending));
  } else {
    out.push_back(word + std::string(ending));
    if (w.ends_with('c')) out.push_back(word + "k" + std::string(ending));
  }
  const bool comparison = ending == "er" || ending == "est";
  for (std::string& form : out)
    forms.push_back({std::move(form), ending != "ing", false, false, comparison});
}

void addSEnding(std::vector<RegularForm>& forms, std::string_view w, bool verb) {
  std::vector<std::string> out;
  const std::string word(w);
  if (!verb && w.ends_with("man")) {
    out.push_back(withoutLast(w, 3) + "men");  // woman, fireman; but human, German
    out.push_back(word + "s");
  } else if (endsConsonantY(w)) {
    out.push_back(withoutLast(w, 1) + "ies");
  } else if (endsSibilant(w)) {
    out.push_back(word + "es");
  } else if (w.ends_with('o')) {
    // goes, does; nouns take either: potatoes, photos.
    out.push_back(word + "es");
    if (!verb) out.push_back(word + "s");
  } else {
    out.push_back(word + "s");
  }
  for (std::string& form : out) forms.push_back({std::move(form), false, verb, !verb});
}

// English compares a word of one syllable with -er, -est (older), one of
// more with more, most (more open, more modern), except those ending in a
// consonant and y (happier, unhappier) and the two-syllable words ending in
// -ow, -le, -er, -ure (narrower, simpler, cleverer, maturer).
bool takesComparisonEndings(std::string_view w) {
  const int count = syllables(w);
  if (count <= 1 || endsConsonantY(w)) return true;
  return count == 2 &&
         (w.ends_with("ow") || w.ends_with("le") || w.ends_with("er") || w.ends_with("ure"));
}

}  // namespace

std::vector<RegularForm> regularEndings(std::string_view word, WordClass wordClass) {
  std::vector<RegularForm> out;
  if (word.empty()) return out;
  switch (wordClass) {
    case WordClass::Noun:
      addSEnding(out, word, false);
      break;
    case WordClass::Verb:
      addSEnding(out, word, true);
      addVowelEnding(out, word, "ed");
      addVowelEnding(out, word, "ing");
      break;
    case WordClass::Adjective:
    case WordClass::Adverb:
      if (!takesComparisonEndings(word)) break;
      addVowelEnding(out, word, "er");
      addVowelEnding(out, word, "est");
      break;
  }
  return out;
}

std::vector<std::string> possibleBases(std::string_view form) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kEndings{{
      {"s", ""},
      {"es", ""},
      {"ies", "y"},
      {"ed", ""},
      {"d", ""},
      {"ied", "y"},
      {"ing", ""},
      {"ing", "e"},
      {"ying", "ie"},
      {"r", ""},
      {"er", ""},
      {"st", ""},
      {"est", ""},
  }};
  std::vector<std::string> bases;
  if (form.size() > 3 && form.ends_with("men")) bases.push_back(withoutLast(form, 3) + "man");
  auto add = [&](std::string base) {
    if (!base.empty()) bases.push_back(std::move(base));
  };
  for (const auto& [ending, restored] : kEndings) {
    if (form.size() <= ending.size() || !form.ends_with(ending)) continue;
    const std::string_view stem = form.substr(0, form.size() - ending.size());
    add(std::string(stem) + std::string(restored));
    // stopped, running, bigger: the doubled consonant stands once in the base.
    if (restored.empty() && stem.size() >= 2 && stem.back() == stem[stem.size() - 2] &&
        isConsonant(stem.back()))
      add(withoutLast(stem, 1));
    // panicked, picnicking.
    if (restored.empty() && stem.ends_with("ck")) add(withoutLast(stem, 1));
  }
  for (std::string_view ending : {"ier", "iest"}) {
    if (form.size() > ending.size() && form.ends_with(ending))
      add(withoutLast(form, ending.size()) + "y");
  }
  return bases;
}

}  // namespace quistrel::morph
