// Reading and writing the project file: the program and the engine share this
// one reader, so both see the same tree, templates and options.
#include "core/project/projectfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/io/files.h"
#include "core/project/locations.h"
#include "core/text/codepage.h"
#include "core/text/numbers.h"
#include "core/text/strings.h"

namespace quistrel {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The deepest a node may stand. A path of PATH_MAX (4096) bytes holds at most
// 2048 folders, so no real tree comes near; without a bound, a file of lines
// such as "{99:x}" nests one level per line and the recursive destruction
// of the tree would run out of stack.
constexpr int kMaxTreeDepth = 2048;

// Calls `onLine` for every line: a line ends at LF, and CR bytes are not part
// of any line wherever they stand.
template <typename OnLine>
void forEachLine(std::string_view text, OnLine&& onLine) {
  std::string line;
  for (const std::string_view raw : TextLines(text)) {
    if (raw.find('\r') == std::string_view::npos) {
      onLine(raw);
    } else {
      line.clear();
      for (const char c : raw) {
        if (c != '\r') line.push_back(c);
      }
      onLine(std::string_view(line));
    }
  }
}

bool isTrue(std::string_view value) { return asciiLower(value) == "true"; }

void readOptionLine(std::string_view line, Options& options) {
  const int equals = CharPos(line, '=');
  if (equals == 0) return;
  const std::string key = asciiLower(trimBlanks(line.substr(0, equals - 1)));
  const std::string_view value = line.substr(equals);
  if (key == "order" || key == "outputindextype") {
    options.Order = NumberOrZero(value);
  } else if (key == "top") {
    const int comma = CharPos(value, ',');
    if (comma > 0) {
      options.TopMode = NumberOrZero(value.substr(0, comma - 1));
      options.TopCount = NumberOrZero(value.substr(comma));
    } else {
      options.TopMode = NumberOrZero(value);
      options.TopCount = 0;
    }
  } else if (key == "minwordfreq") {
    options.MinWordFreq = NumberOrZero(value);
  } else if (key == "minwordlen") {
    options.MinWordLen = NumberOrZero(value);
  } else if (key == "wordtype") {
    options.WordType = NumberOrZero(value);
  } else if (key == "xoperation") {
    options.XOperation = NumberOrZero(value);
  } else if (key == "extendedsymbols") {
    options.ExtendedSymbols = value;
  } else if (key == "delimeters") {
    options.Delimeters = value;
  } else if (key == "codepage") {
    options.CodePage = value;
  } else if (key == "unicodefont") {
    options.UnicodeFont = value;
  } else if (key == "outputfile") {
    options.OutputFile = value;
  } else if (key == "language") {
    options.Language = value;
  } else if (key == "filefilter") {
    options.FileFilter = value;
  } else if (key == "searchquery") {
    options.SearchTemplates.emplace_back(value);
  } else if (key == "subdirsearch") {
    options.SubDirSearch = isTrue(value);
  } else if (key == "ignorecase") {
    options.IgnoreCase = isTrue(value);
  } else if (key == "xquery") {
    options.XQuery = isTrue(value);
  } else if (key == "dictionaryforms") {
    options.DictionaryForms = isTrue(value);
  }
}

// A set-section line: "{level:text}" when it begins with "{" and holds ":",
// the text losing the line's last character whatever it is; else a file.
TreeLine readTreeLine(std::string_view line) {
  TreeLine out;
  const int colon = CharPos(line, ':');
  if (line.front() == '{' && colon > 0) {
    out.kind = TreeLine::Kind::Node;
    out.level = std::max(0, NumberOrZero(line.substr(1, colon - 2)));
    const std::size_t textLength = line.size() - colon;
    out.text = textLength > 0 ? line.substr(colon, textLength - 1) : std::string_view();
  } else {
    out.text = line;
  }
  return out;
}

// Far beyond a project of a hundred thousand texts.
constexpr std::size_t kProjectFileLimit = std::size_t{256} << 20;

}  // namespace

std::string decodeProjectBytes(std::string_view bytes,
                               const std::function<bool(const std::string&)>& namesAFile) {
  // Editors on Windows may put a byte-order mark in front; the first section
  // header would be lost behind it.
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (isValidUtf8(bytes)) return std::string(bytes);
  // Line by line: one file name in another encoding must not garble the rest.
  std::string text;
  text.reserve(bytes.size() * 2);
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end == std::string_view::npos ? end : end + 1);
    bytes.remove_prefix(line.size());
    std::string_view content = line;
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
      content.remove_suffix(1);
    if (isValidUtf8(line) || (namesAFile && namesAFile(std::string(content))))
      text.append(line);
    else
      text.append(toUtf8(line, CodePage::Windows1251));
  }
  return text;
}

ProjectContents parseProject(std::string_view text, Options& options) {
  enum class Section { None, Set, Templates, WordForms, Options, Other };
  ProjectContents contents;
  Section section = Section::None;
  forEachLine(text, [&](std::string_view line) {
    if (line.empty() || line.front() == ';') return;
    if (line.front() == '[') {
      const std::string name =
          asciiLower(line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string_view());
      if (name == "inputwordsset" || name == "excludedwordsset") {
        section = Section::Set;
      } else if (name == "searchtemplates") {
        section = Section::Templates;
      } else if (name == "searchwordforms") {
        section = Section::WordForms;
      } else if (name == "options") {
        section = Section::Options;
      } else {
        section = Section::Other;
      }
      return;
    }
    switch (section) {
      case Section::Set:
        contents.treeLines.push_back(readTreeLine(line));
        break;
      case Section::Templates:
        options.SearchTemplates.emplace_back(line);
        break;
      case Section::WordForms:
        contents.wordForms.emplace_back(line);
        break;
      case Section::Options:
        readOptionLine(line, options);
        break;
      case Section::None:
      case Section::Other:
        break;
    }
  });
  return contents;
}

std::vector<ProjectNode> buildProjectTree(const std::vector<TreeLine>& lines) {
  std::vector<ProjectNode> roots;
  // The current node and its ancestors, root first; the depth of the current
  // node is its index. Nodes are only ever added below the last entry or as
  // roots after clearing the path, so no vector holding an entry grows while
  // the entry's pointer is kept.
  std::vector<ProjectNode*> path;
  for (const TreeLine& line : lines) {
    if (line.kind == TreeLine::Kind::File) {
      std::vector<ProjectNode>& siblings = path.empty() ? roots : path.back()->children;
      siblings.push_back(ProjectNode{line.text, true, {}});
      continue;
    }
    if (path.empty() || line.level <= 0) {
      path.clear();
      roots.push_back(ProjectNode{line.text, false, {}});
      path.push_back(&roots.back());
      continue;
    }
    // Climb while the current node is at least as deep as the line's level;
    // a root (depth 0) always stops it, since the level here is 1 or more.
    const int level = std::min(line.level, kMaxTreeDepth);
    while (static_cast<int>(path.size()) - 1 >= level) path.pop_back();
    std::vector<ProjectNode>& siblings = path.back()->children;
    siblings.push_back(ProjectNode{line.text, false, {}});
    path.push_back(&siblings.back());
  }
  return roots;
}

namespace {

// Pre-order walk without recursion: a project's nesting depth is bounded
// only by the number of its lines. `visit(node, depth)` returns false to stop.
template <typename Visit>
void walkPreOrder(std::span<const ProjectNode> roots, Visit&& visit) {
  struct Frame {
    std::span<const ProjectNode> siblings;
    std::size_t next;
  };
  std::vector<Frame> stack{{roots, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.siblings.size()) {
      stack.pop_back();
      continue;
    }
    const ProjectNode& node = top.siblings[top.next++];
    const int depth = static_cast<int>(stack.size()) - 1;
    if (!visit(node, depth)) return;
    if (!node.children.empty()) stack.push_back({node.children, 0});
  }
}

}  // namespace

ProjectTexts collectProjectTexts(const std::vector<ProjectNode>& roots) {
  ProjectTexts texts;
  for (std::size_t r = 0; r < roots.size() && r < 2; ++r) {
    std::vector<std::string>& files = r == 0 ? texts.inputFiles : texts.exclusionFiles;
    walkPreOrder(std::span<const ProjectNode>(&roots[r], 1), [&](const ProjectNode& node, int) {
      if (node.isFile) files.push_back(node.text);
      return true;
    });
  }
  return texts;
}

std::optional<ProjectContents> readProjectFile(const std::string& path, Options& options,
                                               std::string& error) {
  std::string bytes;
  if (const io::FileError failure = io::readWholeFile(path, kProjectFileLimit, bytes)) {
    error = failure.reason;
    return std::nullopt;
  }
  // A line that is not UTF-8 keeps its bytes when it names a file so.
  const auto namesAFile = [](const std::string& name) {
    struct stat file {};
    return !name.empty() && ::stat(name.c_str(), &file) == 0;
  };
  return parseProject(decodeProjectBytes(bytes, namesAFile), options);
}

WriteResult formatProject(const std::vector<ProjectNode>& roots, const Options& options,
                          const std::vector<std::string>& wordForms, std::string_view tempDir,
                          const std::function<bool(const std::string&)>& isExistingFile) {
  WriteResult result;
  std::string& out = result.bytes;
  // The file holds one entry a line: a line break inside a text (a name,
  // a template, an option pasted from elsewhere) would make the lines after
  // it other items, sections or options. It is written as a blank.
  const auto line = [&out](std::string_view text) {
    for (const char c : text) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    out.append("\r\n");
  };
  const auto holdsLineBreak = [](const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
  };
  int rootsMet = 0;
  walkPreOrder(roots, [&](const ProjectNode& node, int depth) {
    if (depth == 0) {
      ++rootsMet;
      if (rootsMet == 3) return false;
      line(rootsMet == 1 ? "[InputWordsSet]" : "[ExcludedWordsSet]");
    }
    // A root set always stands as a node line, so that the reader meets it
    // first in its section whatever its caption happens to name.
    // A name with a line break could not be read back as that file.
    if (depth > 0 && !holdsLineBreak(node.text) && isExistingFile(node.text)) {
      line(node.text);
      ++(rootsMet == 1 ? result.inputFiles : result.exclusionFiles);
    } else {
      std::string nodeLine = "{";
      nodeLine.append(std::to_string(depth)).append(":").append(node.text).append("}");
      line(nodeLine);
    }
    return true;
  });
  // A line that begins with "[" would be read as a section, taking the
  // lines after it along; one that begins with ";" as a comment. The engine
  // ignores blanks around a template, so such a template keeps its meaning
  // behind one.
  const auto listLine = [&](const std::string& entry) {
    if (!entry.empty() && (entry.front() == '[' || entry.front() == ';')) out.push_back(' ');
    line(entry);
  };
  line("[SearchTemplates]");
  for (const std::string& searchTemplate : options.SearchTemplates) listLine(searchTemplate);
  line("[SearchWordForms]");
  for (const std::string& form : wordForms) listLine(form);
  line("[Options]");
  const auto number = [](std::int32_t value) { return std::to_string(value); };
  const auto flag = [](bool value) { return std::string(value ? "TRUE" : "FALSE"); };
  line("Order=" + number(options.Order));
  line("Top=" + number(options.TopMode) + "," + number(options.TopCount));
  line("MinWordFreq=" + number(options.MinWordFreq));
  line("MinWordLen=" + number(options.MinWordLen));
  line("WordType=" + number(options.WordType));
  line("ExtendedSymbols=" + options.ExtendedSymbols);
  line("Delimeters=" + options.Delimeters);
  line("CodePage=" + options.CodePage);
  line("UnicodeFont=" + options.UnicodeFont);
  line("Language=" + options.Language);
  line("IgnoreCase=" + flag(options.IgnoreCase));
  line("SubDirSearch=" + flag(options.SubDirSearch));
  line("XQuery=" + flag(options.XQuery));
  line("XOperation=" + number(options.XOperation));
  // Written only when set: a file without it reads as before everywhere.
  if (options.DictionaryForms) line("DictionaryForms=TRUE");
  line("FileFilter=" + options.FileFilter);
  line("OutputFile=" + indexPath(options, tempDir));
  return result;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  // A project file opened through a link is saved where the link points, in
  // the mode it had there.
  std::string target = path;
  io::ReplaceOptions options;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
    if (S_ISREG(existing.st_mode)) options.modeLimit = existing.st_mode & 0777;
  }
  if (const io::FileError failure = io::replaceFile(target, bytes, options)) {
    error = failure.reason;
    return false;
  }
  return true;
}

}  // namespace quistrel
