// Forms of a Russian verb that hunspell-ru's rules leave out, made from forms
// they give: the past adverbial participle (читав, учившись) from the
// masculine past (читал, учился), and the imperative (пей, пеки, учись) and
// present adverbial participle (живя, учась) from the third person plural
// (пьют, пекут, учатся); and the other way round, the words such a form may
// have come from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quistrel::morph {

struct DerivedVerbForm {
  std::string form;
  // Words the dictionary must spell for the form to be one: the imperative's
  // singular and plural (хоть is no imperative of хотеть, as "хотьте" is no
  // word), the present participle itself; none for the past participle, which
  // every verb with a past in -л has, though dictionaries leave it out.
  std::vector<std::string> spelled;
};

// The derived forms of `lemma` (lower case) from `forms`, its inflections;
// none unless the lemma is an infinitive (-ть, -ти, -чь, with -ся, -сь).
std::vector<DerivedVerbForm> derivedVerbForms(std::string_view lemma,
                                              const std::vector<std::string>& forms);

// Where a derived form may come from: infinitives (читав: читать) and third
// persons plural (пей: пьют), to be looked up and checked forwards.
struct VerbSources {
  std::vector<std::string> infinitives;
  std::vector<std::string> thirdPersons;
};
VerbSources verbSourcesOf(std::string_view word);

// The genitive plural of a noun used in the plural only (ножницы: ножниц,
// сани: саней, сутки: суток, дрова: дров), which hunspell-ru keeps as a word
// of its own beside an entry whose rules make the other cases (-ам, -ами,
// -ах): the spellings it may have, for the dictionary to pick. None unless
// the lemma ends in -ы, -и, -а, -я and all its other `forms` are such cases.
std::vector<std::string> pluralOnlyGenitives(std::string_view lemma,
                                             const std::vector<std::string>& forms);

// The other way: the nouns in the plural only whose genitive `word` may be.
std::vector<std::string> pluralOnlyNounsOf(std::string_view word);

}  // namespace quistrel::morph
