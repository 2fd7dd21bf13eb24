#include "core/morph/russian_endings.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/text/codepage.h"

namespace quistrel::morph {

using namespace std::string_view_literals;

namespace {

bool isVowel(char32_t c) {
  return std::u32string_view(U"аеёиоуыэюя").find(c) != std::u32string_view::npos;
}
// After these, Russian spelling writes а for я (уча, лежа).
bool takesA(char32_t c) {
  return std::u32string_view(U"гкхжшчщ").find(c) != std::u32string_view::npos;
}

std::u32string withoutLast(std::u32string_view word, std::size_t n) {
  return std::u32string(word.substr(0, word.size() - n));
}

// A verb form and its reflexive particle apart: учатся is учат and ся.
struct Reflexive {
  std::u32string base;
  bool reflexive = false;
};

Reflexive splitParticle(std::u32string_view word) {
  if (word.size() > 3 && (word.ends_with(U"ся") || word.ends_with(U"сь")))
    return {withoutLast(word, 2), true};
  return {std::u32string(word), false};
}

// The particle is ся after a consonant (учатся, бойся), сь after a vowel
// (учись, учитесь).
std::u32string withParticle(std::u32string base, bool reflexive) {
  if (reflexive) base += isVowel(base.back()) ? U"сь" : U"ся";
  return base;
}

bool isInfinitive(std::u32string_view base) {
  return base.size() > 2 &&
         (base.ends_with(U"ть") || base.ends_with(U"ти") || base.ends_with(U"чь"));
}

constexpr std::array<std::u32string_view, 4> kThirdPlural{U"ут", U"ют", U"ат", U"ят"};

// The endings of the third person plural a present stem may take: пьют,
// читают, стоят, пекут, учат, колют, говорят.
std::vector<std::u32string_view> thirdPluralEndingsAfter(char32_t last) {
  if (last == U'ь') return {U"ют"};
  if (isVowel(last)) return {U"ют", U"ят"};
  if (takesA(last)) return {U"ут", U"ат"};
  return {U"ут", U"ют", U"ят"};
}

// The present stems the imperative and the present participle are made of:
// the third person plural less its ending (пек of пекут); for the verbs in
// -авать, the infinitive's (дава: давай, давая, not дай of дают).
std::vector<std::u32string> presentStems(std::u32string_view base, bool reflexive,
                                         const std::vector<std::string>& forms) {
  if (base.ends_with(U"авать")) return {withoutLast(base, 2)};
  std::vector<std::u32string> stems;
  for (const std::string& form : forms) {
    const Reflexive split = splitParticle(codePointsOf(form));
    if (split.reflexive != reflexive || split.base.size() < 4) continue;
    const bool plural = std::any_of(kThirdPlural.begin(), kThirdPlural.end(),
                                    [&](auto ending) { return split.base.ends_with(ending); });
    const std::u32string stem = withoutLast(split.base, 2);
    if (plural && std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.push_back(stem);
  }
  return stems;
}

// The imperative singular candidates of a present stem: читай, пей (пьют),
// пеки or режь after a consonant, as the stress falls, which the
// dictionary's spelling of both numbers decides.
std::vector<std::u32string> imperativesOf(std::u32string_view stem) {
  if (isVowel(stem.back())) return {std::u32string(stem) + U"й"};
  if (stem.back() == U'ь') return {withoutLast(stem, 1) + U"ей"};
  return {std::u32string(stem) + U"и", std::u32string(stem) + U"ь"};
}

void addFromPresentStem(std::vector<DerivedVerbForm>& out, std::u32string_view stem,
                        bool reflexive) {
  for (const std::u32string& imperative : imperativesOf(stem)) {
    const std::string singular = utf8Of(withParticle(imperative, reflexive));
    const std::string plural = utf8Of(withParticle(imperative + U"те", reflexive));
    out.push_back({singular, {singular, plural}});
    out.push_back({plural, {singular, plural}});
  }
  if (stem.back() == U'ь') return;
  const std::string participle =
      utf8Of(withParticle(std::u32string(stem) + (takesA(stem.back()) ? U"а" : U"я"), reflexive));
  out.push_back({participle, {participle}});
}

}  // namespace

std::vector<DerivedVerbForm> derivedVerbForms(std::string_view lemma,
                                              const std::vector<std::string>& forms) {
  const Reflexive verb = splitParticle(codePointsOf(lemma));
  if (!isInfinitive(verb.base)) return {};
  std::vector<DerivedVerbForm> out;
  if (verb.base.ends_with(U"ть")) {
    const std::u32string stem = withoutLast(verb.base, 2);
    const std::string past = utf8Of(stem + (verb.reflexive ? U"лся" : U"л"));
    if (std::find(forms.begin(), forms.end(), past) != forms.end())
      out.push_back({utf8Of(stem + (verb.reflexive ? U"вшись" : U"в")), {}});
  }
  for (const std::u32string& stem : presentStems(verb.base, verb.reflexive, forms))
    addFromPresentStem(out, stem, verb.reflexive);
  return out;
}

VerbSources verbSourcesOf(std::string_view word) {
  VerbSources sources;
  const Reflexive split = splitParticle(codePointsOf(word));
  const std::u32string& base = split.base;
  if (base.size() < 2) return sources;
  const auto infinitive = [&](std::u32string stem) {
    stem += U"ть";
    if (split.reflexive) stem += U"ся";
    sources.infinitives.push_back(utf8Of(stem));
  };
  // Past participles: читав of читать, учившись of учиться.
  if (split.reflexive && base.ends_with(U"вши")) infinitive(withoutLast(base, 3));
  if (!split.reflexive && base.ends_with(U"в")) infinitive(withoutLast(base, 1));
  std::vector<std::u32string> stems;
  // Imperatives, singular and plural: пей (пьют), читай, грей (читают,
  // греют), пеки, режь (пекут, режут).
  // (те, the plural of тот, leaves nothing before its ending.)
  const std::u32string imperative =
      base.ends_with(U"те") && base.size() > 2 ? withoutLast(base, 2) : base;
  const char32_t last = imperative.back();
  const char32_t before = imperative.size() >= 2 ? imperative[imperative.size() - 2] : U'\0';
  if (last == U'й' && before == U'е') stems.push_back(withoutLast(imperative, 2) + U"ь");
  if (last == U'й' && isVowel(before)) stems.push_back(withoutLast(imperative, 1));
  if ((last == U'и' || last == U'ь') && before != U'\0' && !isVowel(before) && before != U'ь')
    stems.push_back(withoutLast(imperative, 1));
  // Present participles: читая, говоря, уча(сь), as spelling allows.
  const char32_t end = base.back(), prior = base[base.size() - 2];
  if ((end == U'я' && prior != U'ь' && !takesA(prior)) || (end == U'а' && takesA(prior)))
    stems.push_back(withoutLast(base, 1));
  for (const std::u32string& stem : stems) {
    if (stem.empty()) continue;
    // давай, давая: the -авать verbs make them of the infinitive's stem.
    if (stem.ends_with(U"ва")) infinitive(stem);
    for (const std::u32string_view ending : thirdPluralEndingsAfter(stem.back()))
      sources.thirdPersons.push_back(
          utf8Of(withParticle(stem + std::u32string(ending), split.reflexive)));
  }
  return sources;
}

std::vector<std::string> pluralOnlyGenitives(std::string_view lemma,
                                             const std::vector<std::string>& forms) {
  const std::u32string word = codePointsOf(lemma);
  if (word.size() < 3 || U"ыиая"sv.find(word.back()) == std::u32string_view::npos) return {};
  const std::u32string stem = withoutLast(word, 1);
  bool cases = false;
  for (const std::string& form : forms) {
    const std::u32string other = codePointsOf(form);
    if (other == word) continue;
    if (!other.starts_with(stem)) return {};
    const std::u32string_view ending = std::u32string_view(other).substr(stem.size());
    if (ending != U"ам" && ending != U"ям" && ending != U"ами" && ending != U"ями" &&
        ending != U"ах" && ending != U"ях")
      return {};
    cases = true;
  }
  if (!cases) return {};
  // обои: обоев; ножницы: ножниц, дрова: дров, сани: саней.
  if (isVowel(stem.back())) return {utf8Of(stem + U"ев")};
  std::vector<std::string> out{utf8Of(stem), utf8Of(stem + U"ов"), utf8Of(stem + U"ей")};
  // A vowel put in before the last consonant: сутки, суток.
  const std::size_t n = stem.size();
  if (n >= 3 && !isVowel(stem[n - 1]) && !isVowel(stem[n - 2]) && stem[n - 2] != U'ь') {
    for (const char32_t vowel : {U'о', U'е'})
      out.push_back(utf8Of(stem.substr(0, n - 1) + vowel + stem[n - 1]));
  }
  return out;
}

std::vector<std::string> pluralOnlyNounsOf(std::string_view word) {
  const std::u32string form = codePointsOf(word);
  if (form.size() < 2) return {};
  std::vector<std::u32string> stems{form};
  for (const std::u32string_view ending : {U"ов", U"ей", U"ев"}) {
    if (form.size() > ending.size() + 1 && form.ends_with(ending))
      stems.push_back(withoutLast(form, ending.size()));
  }
  const std::size_t n = form.size();
  if (n >= 4 && (form[n - 2] == U'о' || form[n - 2] == U'е') && !isVowel(form[n - 1]))
    stems.push_back(form.substr(0, n - 2) + form[n - 1]);
  std::vector<std::string> nouns;
  for (const std::u32string& stem : stems) {
    for (const char32_t ending : U"ыиая"sv) nouns.push_back(utf8Of(stem + ending));
  }
  return nouns;
}

}  // namespace quistrel::morph
