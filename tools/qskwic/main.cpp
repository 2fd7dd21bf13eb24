// qskwic, the concordance: every occurrence of an item in the texts of a
// project (or the texts named), one tab-separated line each.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/concordance/concordance.h"
#include "core/engine/projectrun.h"
#include "core/engine/rowtexts.h"

namespace {

using namespace quistrel;

constexpr const char* kHelp =
    R"(Usage: qskwic [OPTIONS] ITEM [TEXT...]
       qskwic [OPTIONS] -e ITEM [-e ITEM...] [TEXT...]
       qskwic --help | --version

Prints every occurrence of ITEM in the texts, one line each:

  TEXT <tab> POSITION <tab> LEFT <tab> ITEM <tab> RIGHT

TEXT is the text's path (a tab, line end or backslash in it written as \t,
\n, \r or \\), POSITION the number of the item's first word among the
text's running words (from 1), LEFT and RIGHT up to WIDTH characters of the
text before and after the item, and ITEM the occurrence as the text has it.
Line ends, tabs and runs of blanks in them are one blank. Texts are searched
in the order given, lines come out as they are found.

ITEM is a word, a run of N words ("war and peace": runs of N words are
searched), a template ("*" and "%" match any run of characters, "?" and "_"
exactly one: "дом*"), or, with -e repeated, a list of word forms: a line is
printed for an item matching any of them. Texts are read exactly as the
tabulation engine qs reads them (see qs --help: code pages, HTML pages,
words, letter case), so an item of its index has as many lines as its
frequency.

Options
  -p, --project FILE  take the word rules (ExtendedSymbols, Delimeters,
                      WordType, MinWordLen, IgnoreCase) and the code page
                      from the project file; with no TEXT, search the
                      texts of its input set
  -w, --width N       characters of context on each side (default 40,
                      0 to 10000)
  -e, --item ITEM     an item to find; may be given more than once
  --                  ends the options

Without a project the program's defaults hold: code page WIN, letter case
ignored, the default delimiters, single words.

Exit status: 0 when every text was read; 1 when the project or a text could
not be read (the others are still searched; each failure is named on
standard error) or the output could not be written; 2 for a wrong command
line.
)";

// Returns 2, the exit status the help text gives for a wrong command line, so callers can return
// its value directly.
int usageError(const std::string& message) {
  std::fprintf(stderr, "qskwic: %s; see qskwic --help\n", message.c_str());
  return 2;
}

// Filled by parseArguments; items come from each -e, or else from the first positional word, and
// texts from the remaining positional words.
struct Arguments {
  std::string project;
  std::vector<std::string> items;
  std::vector<std::string> texts;
  std::size_t width = 40;
  bool help = false, version = false;
};

// The reason the command line is wrong, or empty.
std::string parseArguments(int argc, char** argv, Arguments& out) {
  std::vector<std::string> positional;
  // Cleared by "--", after which every word, even one starting with "-", is positional.
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    // Takes the next word as the option's value and advances k past it, so that value is never
    // parsed as an option itself; it returns false when the option is the last word.
    const auto value = [&](std::string& into) {
      if (k + 1 >= argc) return false;
      into = argv[++k];
      return true;
    };
    // An empty word and a lone "-" are positional, not options.
    if (!options || argument.empty() || argument[0] != '-' || argument == "-") {
      positional.push_back(argument);
    } else if (argument == "--") {
      options = false;
    } else if (argument == "--help" || argument == "-h") {
      out.help = true;
    } else if (argument == "--version") {
      out.version = true;
    } else if (argument == "-p" || argument == "--project") {
      if (!value(out.project)) return argument + " needs a project file";
    } else if (argument == "-e" || argument == "--item") {
      std::string item;
      if (!value(item)) return argument + " needs an item";
      out.items.push_back(item);
    } else if (argument == "-w" || argument == "--width") {
      std::string text;
      if (!value(text)) return argument + " needs a number";
      // The whole word must parse: "40x" leaves end short of the text's end, and a minus sign or a
      // value too large for size_t sets error, so "-5" and "99999999999999999999" are both
      // refused.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out.width);
      if (error != std::errc() || end != text.data() + text.size() || out.width > 10000)
        return "the width must be a number from 0 to 10000, not \"" + text + "\"";
    } else {
      return "unknown option \"" + argument + "\"";
    }
  }
  // Help and version need no item, so "qskwic --help" alone is accepted.
  if (out.help || out.version) return {};
  auto next = positional.begin();
  // With no -e, "qskwic дом a.txt b.txt" gives item дом and texts a.txt and b.txt; with "-e дом
  // a.txt" every positional word is a text.
  if (out.items.empty()) {
    if (next == positional.end()) return "no item to find";
    out.items.push_back(*next++);
  }
  out.texts.assign(next, positional.end());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (const std::string wrong = parseArguments(argc, argv, arguments); !wrong.empty())
    return usageError(wrong);
  if (arguments.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (arguments.version) {
    std::printf("qskwic (Quistrel) %s\n", QUISTREL_VERSION);
    return 0;
  }

  concordance::Query query;
  query.items = arguments.items;
  query.width = arguments.width;
  // A copy, so that the project's input set can fill it when no text was named.
  std::vector<std::string> texts = arguments.texts;
  if (!arguments.project.empty()) {
    std::string error;
    const auto request = engine::readRunRequest(arguments.project, error);
    if (!request) {
      std::fprintf(stderr, "qskwic: cannot read the project file %s: %s\n",
                   arguments.project.c_str(), error.c_str());
      return 1;
    }
    query.options = request->options;
    // Texts on the command line take the place of the project's input set; the project's word
    // rules and code page still apply.
    if (texts.empty()) texts = request->inputFiles;
  }
  // Checked after the project is read, so the query is judged with the project's options; a
  // problem is reported as a command-line error with status 2.
  if (const auto wrong = concordance::checkQuery(query)) return usageError(*wrong);
  // Reached after the project is read, so an empty input set gets its own message.
  if (texts.empty())
    return usageError(arguments.project.empty() ? "no texts: name them or give a project"
                                                : "the project's input set holds no texts");

  // written holds the result of the latest fwrite, and the line callback hands that back to
  // findOccurrences.
  bool allRead = true, written = true;
  std::string out;
  concordance::findOccurrences(
      texts, query,
      [&](const concordance::Line& line) {
        out.clear();
        // line.text indexes texts, so texts must not change while the search runs.
        quistrel::engine::appendTabEscaped(out, texts[line.text]);
        out += '\t';
        out += std::to_string(line.position);
        for (const std::string* field : {&line.left, &line.item, &line.right}) {
          out += '\t';
          out += *field;
        }
        out += '\n';
        written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
        return written;
      },
      [&](const concordance::TextDone& done) {
        // Flushed for every text, even one that could not be read.
        std::fflush(stdout);  // each text's lines are out before the next is read
        if (done.error.empty()) return;
        // A failed text makes the exit status 1, but the texts after it are still searched.
        allRead = false;
        std::fprintf(stderr, "qskwic: %s: not read: %s\n", texts[done.text].c_str(),
                     done.error.c_str());
      });
  // The last fflush reports output still held in stdout's buffer; errno is taken from whichever
  // write failed.
  if (!written || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "qskwic: cannot write the lines: %s\n", std::strerror(errno));
    return 1;
  }
  return allRead ? 0 : 1;
}
