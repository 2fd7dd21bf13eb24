// zb: writes a marked copy of the source named in "source.lst", with every
// occurrence of the item in "words.lst" anchored (see core/markup/markup.h).
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/io/files.h"
#include "core/markup/markup.h"

int main(int argc, char** argv) {
  // The results window ends a markup it no longer waits for: no half-written copy may stay.
  quistrel::io::removeTemporariesWhenAskedToEnd();
  using quistrel::markup::Outcome;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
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
  Outcome outcome;
  try {
    outcome = quistrel::markup::runMarkup({workDir.string(), commandLine.outFolder});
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
