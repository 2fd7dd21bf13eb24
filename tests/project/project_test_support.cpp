/*
 * Renders a project tree as one compact line for comparisons, joins lines with CR LF endings, and
 * checks whether a path names a regular file without throwing.
 */
#include "project_test_support.h"

#include <filesystem>

namespace quistrel::test {

namespace {

// Walks depth-first: siblings are blank-separated, a file node gets a leading '=', and any node
// with children is followed by them in parentheses.
void render(const std::vector<ProjectNode>& nodes, std::string& out) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) out += ' ';
    if (nodes[i].isFile) out += '=';
    out += nodes[i].text;
    if (!nodes[i].children.empty()) {
      out += '(';
      render(nodes[i].children, out);
      out += ')';
    }
  }
}

}  // namespace

std::string renderTree(const std::vector<ProjectNode>& roots) {
  std::string out;
  render(roots, out);
  return out;
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

bool isRegularFile(const std::string& path) {
  // Filesystem errors are swallowed, so a missing or unreadable path simply reports false.
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace quistrel::test
