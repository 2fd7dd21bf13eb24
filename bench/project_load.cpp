// Times loading a project file phase by phase, beside a bare line split of
// the same bytes as the floor any reader has to pay.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/project/projectfile.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of five runs, in milliseconds.
template <typename Work>
double bestMs(Work&& work) {
  // Any run's time is below this start value, so the first run always replaces it.
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    work();
    // A duration in double milliseconds keeps fractions of a millisecond.
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one project file is needed.
  if (argc < 2) {
    std::fprintf(stderr, "usage: project_load FILE...\n");
    return 2;
  }
  std::printf("%-28s %10s %10s %10s %10s %10s %10s %10s\n", "file", "lines", "split", "decode",
              "parse", "build", "load", "format");
  for (int i = 1; i < argc; ++i) {
    // The file is read in binary into one string, so every phase below works on the same bytes in
    // memory.
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();

    std::size_t lines = 0;
    // The floor: getline only counts lines, and a last line without a newline still counts.
    const double split = bestMs([&] {
      lines = 0;
      std::istringstream stream(bytes);
      for (std::string line; std::getline(stream, line);) ++lines;
    });
    std::string text;
    // Each phase takes the previous phase's output: decode the bytes, parse the text, build from
    // the tree lines.
    const double decode = bestMs([&] { text = quistrel::decodeProjectBytes(bytes); });
    quistrel::ProjectContents contents;
    const double parse = bestMs([&] {
      // Fresh default options for each run, so no run sees what an earlier parse set.
      quistrel::Options options;
      contents = quistrel::parseProject(text, options);
    });
    std::vector<quistrel::ProjectNode> roots;
    const double build = bestMs([&] { roots = quistrel::buildProjectTree(contents.treeLines); });
    // The whole load from the file, read through tree building to collecting the texts, timed as
    // one.
    const double load = bestMs([&] {
      quistrel::Options options;
      std::string error;
      const auto read = quistrel::readProjectFile(argv[i], options, error);
      const auto tree = quistrel::buildProjectTree(read->treeLines);
      quistrel::collectProjectTexts(tree);
    });
    const double format = bestMs([&] {
      // Formats the built tree with default options and a callback that returns true for every
      // string.
      quistrel::formatProject(roots, quistrel::Options{}, contents.wordForms, "/tmp",
                              [](const std::string&) { return true; });
    });
    // Only the part after the last slash is printed, or the whole argument when it has none.
    const char* name = std::strrchr(argv[i], '/');
    std::printf("%-28s %10zu %8.1fms %8.1fms %8.1fms %8.1fms %8.1fms %8.1fms\n",
                name ? name + 1 : argv[i], lines, split, decode, parse, build, load, format);
  }
  return 0;
}
