// zb: writes a marked copy of the source named in "source.lst", with every
// occurrence of the item in "words.lst" anchored (see core/markup/markup.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/files.h"
#include "core/markup/markup.h"

int main(int argc, char** argv) {
  // The results window ends a markup it no longer waits for: no half-written copy may stay.
  quistrel::io::removeTemporariesWhenAskedToEnd();
  using quistrel::markup::Outcome;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::printf(
        "usage: zb %s [-o<folder>]\n"
        "Marks every occurrence of the item in words.lst, as a whole word, in a UTF-8 HTML\n"
        "copy of the text named in source.lst (both in the current directory). The copy\n"
        "goes to <folder> or beside the text as zb$<name>.\n"
        "Letter case is ignored; with %s=1 in the environment it is matched\n"
        "(\"Дом\" and \"дом\" are then different items).\n",
        quistrel::markup::kMarkupKey.data(), quistrel::markup::kMatchCaseVariable);
    return 0;
  }
  const auto commandLine = quistrel::markup::parseCommandLine(arguments);
  if (!commandLine.valid) {
    std::fprintf(stderr, "zb: usage: zb %s [-o<folder>]\n", quistrel::markup::kMarkupKey.data());
    return 2;
  }

  std::error_code error;
  const std::filesystem::path workDir = std::filesystem::current_path(error);
  if (error) {
    std::fprintf(stderr, "zb: cannot read the current directory: %s\n", error.message().c_str());
    return 1;
  }
  using quistrel::markup::LetterCase;
  const char* matchCase = std::getenv(quistrel::markup::kMatchCaseVariable);
  const LetterCase letterCase = matchCase != nullptr && std::string_view(matchCase) == "1"
                                    ? LetterCase::Matched
                                    : LetterCase::Ignored;
  Outcome outcome;
  try {
    outcome = quistrel::markup::runMarkup({workDir.string(), commandLine.outFolder, letterCase});
  } catch (const std::bad_alloc&) {
    // The copy is made as it is written, so this is a text too large for the
    // memory there is; the unfinished copy has been removed.
    std::fprintf(stderr, "zb: not enough memory to mark the text\n");
    return 3;
  }
  switch (outcome.status) {
    case Outcome::Status::Written:
      std::printf("%d occurrence(s) marked: %s\n", outcome.anchors, outcome.copyPath.c_str());
      return 0;
    case Outcome::Status::InputUnreadable:
      std::fprintf(stderr, "zb: %s\n", outcome.message.c_str());
      return 1;
    case Outcome::Status::OutputUnwritable:
      std::fprintf(stderr, "zb: %s\n", outcome.message.c_str());
      return 3;
  }
  return 3;
}
