// Helpers shared by the project file tests: a scratch folder and a compact
// rendering of a project tree.
#pragma once

#include <string>
#include <vector>

#include "core/project/projectfile.h"

namespace quistrel::test {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the scope.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // Creates the file (and its folders) below this folder; returns its full path.
  std::string write(const std::string& relative, const std::string& bytes) const;

 private:
  std::string path_;
};

std::string readBytes(const std::string& path);

// "text" for a node, "=text" for a file, children in parentheses, siblings
// separated by blanks: "Root(Folder(=a.txt) =b.txt) Other".
std::string renderTree(const std::vector<ProjectNode>& roots);

// Joins lines, each followed by CR LF, as the writer ends them.
std::string crlfLines(const std::vector<std::string>& lines);

bool isRegularFile(const std::string& path);

}  // namespace quistrel::test
