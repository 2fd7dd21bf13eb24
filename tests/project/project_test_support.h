// Helpers shared by the project file tests: a compact rendering of a project
// tree, lines as the writer ends them; and the shared temporary folders.
#pragma once

#include <string>
#include <vector>

#include "core/project/projectfile.h"
#include "tests/support/files.h"

namespace quistrel::test {

// "text" for a node, "=text" for a file, children in parentheses, siblings
// separated by blanks: "Root(Folder(=a.txt) =b.txt) Other".
std::string renderTree(const std::vector<ProjectNode>& roots);

// Joins lines, each followed by CR LF, as the writer ends them.
std::string crlfLines(const std::vector<std::string>& lines);

bool isRegularFile(const std::string& path);

}  // namespace quistrel::test
