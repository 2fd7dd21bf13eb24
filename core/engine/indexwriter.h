// The HTML word index: a header (project, date, texts, running words,
// distinct items, options, a chart of the most frequent items), a legend of
// the texts, and one table row per item whose links lead to the texts.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine/tabulation.h"
#include "core/io/files.h"

namespace quistrel::engine {

// Links shown in a row at most; the texts with the highest counts come
// first and the rest are counted in one last cell.
inline constexpr std::size_t kLinksPerRow = 3;

// A navigation row links the first and the last page and this many pages on
// either side of the current one.
inline constexpr std::size_t kNearPages = 5;

struct IndexSettings {
  std::string outputFile;  // the first page; further pages beside it
  std::string projectFile;
  std::string date;  // as it is to be shown
  Options options;
  std::size_t templates = 0;
};

// A text's short name in the index: T1, T2, ... for the input set, X1, ...
// for the exclusions (`inputCount` texts in the input set).
std::string textLabel(const TextReport& text, std::size_t inputCount);

// The path of page `page` (0-based): the output file itself, then
// "name_2.ext", "name_3.ext", ...
std::string pagePath(const std::string& outputFile, std::size_t page);

// Where the pages of the index go as they are made.
class IndexOutput {
 public:
  virtual ~IndexOutput() = default;
  virtual bool startPage(const std::string& path) = 0;
  virtual bool write(std::string_view bytes) = 0;
  // The page is complete.
  virtual bool endPage() = 0;
  // The index cannot be completed for `reason` (not the output's fault):
  // whatever was kept of it is dropped.
  virtual void abandon(const std::string& reason) { (void)reason; }
};

// Makes the pages of the index (one page, or pages of TopCount items) one at
// a time, in order. A page goes out in pieces as it is made: the index of a
// large corpus is never held whole. The postings are read with `share`, if
// any. Stops, returning false, when the output refuses.
bool renderIndex(const Tabulation& tabulation, const IndexSettings& settings, IndexOutput& output,
                 PostingShare* share = nullptr);

// The mark in the head of every page of the index whose first page is named
// `firstPageName` (a file name): how the pages of this index are told from
// other files.
std::string pageMark(std::string_view firstPageName);

// Writes each page to a temporary file beside its path; once all are
// complete, renames them into place, the first page last, so a reader of the
// first page finds every other page in place and a refusal halfway leaves
// the old index whole. A further page never replaces a file that is not a page
// of this index (one bearing its mark); the pages of a longer earlier index
// beyond the new last page are removed. Unlike a project file, the index is
// made anew by every run and is not flushed to the disk first: that flush
// costs more than counting a corpus.
class IndexFiles final : public IndexOutput {
 public:
  explicit IndexFiles(std::string outputFile) : outputFile_(std::move(outputFile)) {}

  bool startPage(const std::string& path) override;
  bool write(std::string_view bytes) override;
  bool endPage() override;
  void abandon(const std::string& reason) override;
  // Puts the written pages in place, the first page last, and removes the
  // further pages of an earlier, longer index of this name. Pages never put
  // in place are removed with this object: the earlier index stays.
  bool putPagesInPlace();

  std::size_t pagesWritten() const { return pagesWritten_; }
  // After a refusal: the page and why.
  const std::string& failedPage() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const io::FileError& error);
  bool isPageOfThisIndex(const std::string& path) const;

  std::string outputFile_;
  io::FileReplacement page_;                // the page being written
  std::vector<io::FileReplacement> ready_;  // complete, not yet in place
  std::string path_, error_;
  std::size_t pagesWritten_ = 0;
};

// Text for HTML content and attribute values, given to `sink` in pieces:
// runs of plain text and the references that stand for &, <, > and ".
template <typename Sink>
void escapeHtml(std::string_view text, Sink&& sink) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view reference;
    switch (text[i]) {
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = "&gt;";
        break;
      case '"':
        reference = "&quot;";
        break;
      default:
        continue;
    }
    sink(text.substr(plain, i - plain));
    sink(reference);
    plain = i + 1;
  }
  sink(text.substr(plain));
}

void appendEscaped(std::string& out, std::string_view text);

// The link from a folder to a file: relative when both lie under a common
// folder, with the characters an address gives a meaning to (or cannot hold)
// percent-encoded and "./" before a first segment that holds a colon, so that
// it resolves to the file whatever its name.
std::string linkTo(const std::string& indexFolder, const std::string& textPath);

// The forms a forms-seen cell names, as its text reads ("дом 3, дома 2,
// стали 1 (or сталь)" names дом, дома and стали).
std::vector<std::string> formsInCell(std::string_view cell);

}  // namespace quistrel::engine
