// The HTML word index: a header (project, date, texts, running words,
// distinct items, options, a chart of the most frequent items), a legend of
// the texts, and one table row per item whose links lead to the texts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/engine/tabulation.h"

namespace quistrel::engine {

// Links shown in a row at most; the texts with the highest counts come
// first and the rest are counted in one last cell.
inline constexpr std::size_t kLinksPerRow = 3;

// A navigation row links the first and the last page and this many pages on
// either side of the current one.
inline constexpr std::size_t kNearPages = 5;

struct IndexSettings {
  std::string outputFile;   // the first page; further pages beside it
  std::string projectFile;
  std::string date;         // as it is to be shown
  Options options;
  std::size_t templates = 0;
};

// The path of page `page` (0-based): the output file itself, then
// "name_2.ext", "name_3.ext", ...
std::string pagePath(const std::string& outputFile, std::size_t page);

struct IndexPage {
  std::string path;
  std::string html;
};

// Makes the pages of the index (one page, or pages of TopCount items) one at
// a time and hands each to `takePage`, the further pages first and the first
// page last, so a reader of the first page finds every other page in place.
// Stops, returning false, when `takePage` returns false.
bool renderIndex(const Tabulation& tabulation, const IndexSettings& settings,
                 const std::function<bool(IndexPage&&)>& takePage);

// Writes a page to a temporary file beside `path` and renames it over
// `path`, so a reader sees the old page or the new one, never a part. Unlike
// a project file, the index is made anew by every run and is not flushed to
// the disk first: that flush costs more than counting a corpus.
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

// Text for HTML content and attribute values.
void appendEscaped(std::string& out, std::string_view text);

// The link from a folder to a file: relative when both lie under a common
// folder, with the characters an address cannot hold escaped.
std::string linkTo(const std::string& indexFolder, const std::string& textPath);

}  // namespace quistrel::engine
