// The project file: the one document users keep and the one input the engine
// reads. Sections "[InputWordsSet]", "[ExcludedWordsSet]", "[SearchTemplates]",
// "[SearchWordForms]" and "[Options]"; lines end with CR LF; text is UTF-8
// (a line that is not valid UTF-8 is read as Windows-1251, unless it names a
// file by those very bytes).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/options.h"

namespace quistrel {

// One line of a set section, in file order across both set sections.
struct TreeLine {
  enum class Kind { Node, File };
  Kind kind = Kind::File;
  int level = 0;  // node lines only; a negative level counts as 0
  std::string text;
};

// A node of the project tree as the file describes it. `isFile` is true for a
// file line (a path); node lines (root sets, folders, vanished files) are not.
struct ProjectNode {
  std::string text;
  bool isFile = false;
  std::vector<ProjectNode> children;
};

struct ProjectContents {
  std::vector<TreeLine> treeLines;     // both set sections, in file order
  std::vector<std::string> wordForms;  // "[SearchWordForms]" body, as written
};

// UTF-8 text as it is; otherwise line by line: a valid UTF-8 line is UTF-8,
// a line that `namesAFile` accepts as it stands (a file name in another
// encoding) keeps its bytes, and any other line is Windows-1251 (legacy
// project files). A leading UTF-8 byte-order mark is dropped.
std::string decodeProjectBytes(std::string_view bytes,
                               const std::function<bool(const std::string&)>& namesAFile = {});

// Reads decoded text. Options found in the file are set in `options` and
// templates (and "SearchQuery" values) are appended to its SearchTemplates;
// options the file lacks keep their values.
ProjectContents parseProject(std::string_view text, Options& options);

// Places the tree lines by the file's rules: a level-0 node line or a line
// with no current node starts a new root; a deeper node line climbs from the
// current node while the current node's level is >= its level and becomes the
// last child there; a file line becomes the last child of the current node.
// Nesting stops at depth 2048: a line that would go deeper is placed as if
// its level were 2048.
std::vector<ProjectNode> buildProjectTree(const std::vector<TreeLine>& lines);

// The files of the first and the second root, in tree (pre-)order.
struct ProjectTexts {
  std::vector<std::string> inputFiles;
  std::vector<std::string> exclusionFiles;
};
ProjectTexts collectProjectTexts(const std::vector<ProjectNode>& roots);

// Reads and parses a project file; nullopt with `error` set when the file
// cannot be opened or read. A line naming an existing file by bytes that are not UTF-8 keeps them.
std::optional<ProjectContents> readProjectFile(const std::string& path, Options& options,
                                               std::string& error);

// Writing. The tree is walked in pre-order; a node whose text names an
// existing file (tested by `isExistingFile` at this moment) is written as a
// file line, every other node as "{level:text}"; a root is always a node line.
// Walking stops at a third root.
struct WriteResult {
  std::string bytes;
  int inputFiles = 0;
  int exclusionFiles = 0;
};
WriteResult formatProject(const std::vector<ProjectNode>& roots, const Options& options,
                          const std::vector<std::string>& wordForms, std::string_view tempDir,
                          const std::function<bool(const std::string&)>& isExistingFile);

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it
// over `path`; on any failure the old file is left as it was and `error`
// holds the system's description.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace quistrel
