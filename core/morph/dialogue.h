// The word-forms generator's dialogue on its standard streams (the program
// `qsm`, started as "qsm qsm.ini N").
//
// Command line: qsm <settings.ini> [N]. The settings file names the
// dictionaries (see qsm_settings.h); the second argument, when given, must be
// "N" (normal mode: every form, as the dictionary spells it).
//
// Everything qsm writes is UTF-8; every line on standard output ends with
// CR LF.
//
// Start-up: once the dictionaries are loaded, qsm writes one line to
// standard output
//   qsm ready: ru_RU 146269 words, en_US 79013 words
// If the settings file or a dictionary is missing or unreadable, or the
// command line is wrong, it writes one error line beginning with "qsm: " to
// standard error instead (the program reads both streams from one pipe) and
// exits with status 1 (2 for a wrong command line), without reading input.
//
// Dialogue: every input line (ended by LF, a CR before it ignored) is one
// query. Blanks and control characters at both ends are removed. The answer
// is written with one write call (a reader polling the pipe usually gets it
// in one chunk, but must not rely on that) before the next line is read:
//   ? <query>                 the first line, never beginning with ">"
//   <form>                    zero or more lines, one word form each
//   >                         the end of the answer
// The forms are the inflections of every lemma of the query (see
// WordFormsGenerator::formsOf); an unknown word is answered with itself
// alone; an empty query or one that is not valid UTF-8 gets no form. No form
// line is empty or begins with ">", so the ">" line always ends the answer.
// At the end of the input qsm exits with status 0.
#pragma once

#include <string>
#include <string_view>

#include "core/morph/word_forms.h"

namespace quistrel::morph {

// The whole answer to one input line, CR LF line ends included.
std::string answerQuery(const WordFormsGenerator& generator, std::string_view inputLine);

// The line written once the dictionaries are loaded.
std::string readyLine(const WordFormsGenerator& generator);

}  // namespace quistrel::morph
