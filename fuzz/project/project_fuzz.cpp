// libFuzzer entry point over the project file reader and writer: any bytes
// must read without a crash, and what the writer makes of them must read
// back to the same bytes whenever the file format can carry the templates.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/project/projectfile.h"

namespace {

using quistrel::Options;

bool noFileExists(const std::string&) { return false; }

// Reads a project and writes it again, every node as a node line.
std::string readAndWrite(std::string_view text) {
  Options options;
  const quistrel::ProjectContents contents = quistrel::parseProject(text, options);
  const std::vector<quistrel::ProjectNode> roots = quistrel::buildProjectTree(contents.treeLines);
  quistrel::collectProjectTexts(roots);
  return quistrel::formatProject(roots, options, contents.wordForms, "/tmp", noFileExists).bytes;
}

// A template read from a "SearchQuery" line can be empty or look like a
// comment or a section header. Written back, such a line is skipped or opens
// another section, and the lines after it read differently on every pass.
bool templatesSurviveWriting(std::string_view text) {
  Options options;
  quistrel::parseProject(text, options);
  for (const std::string& searchTemplate : options.SearchTemplates) {
    if (searchTemplate.empty() || searchTemplate.front() == '[' || searchTemplate.front() == ';') {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      quistrel::decodeProjectBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string first = readAndWrite(text);
  if (templatesSurviveWriting(text) && readAndWrite(first) != first) std::abort();
  return 0;
}
