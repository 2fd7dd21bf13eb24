/*
 * Writes the HTML pages that list, for each index row held by more than kLinksPerRow texts, those
 * texts as links with their counts. rowPageStarts groups such rows into pages and rowPageOf finds
 * a row's page. A RowPagesWriter is opened either with open, which prebuilds every text's link, or
 * with openStandIns, which writes one placeholder page per page start. Rows then go to add in
 * order of their numbers, and commit puts the finished pages in place and deletes pages left over
 * from a longer earlier list.
 */
#include "core/engine/rowpages.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>

#include "core/engine/indexwriter.h"

namespace quistrel::engine {

namespace {

// How every page and stand-in starts: how they are told from other files.
constexpr std::string_view kPageStart =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
    "<meta name=\"generator\" content=\"qs row texts\">\n";
constexpr std::string_view kStandInLine = "<!-- stand-in -->\n";
constexpr std::string_view kStyle =
    "<style>body{font-family:sans-serif;font-size:14px}ol{columns:14em}</style>\n";
// Pending bytes go to the file once there are this many.
constexpr std::size_t kWriteAt = std::size_t{1} << 20;

// 24 chars hold the 20 digits of the largest uint64_t.
void appendNumber(std::string& out, std::uint64_t number) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

}  // namespace

std::string rowTextsPagePath(const std::string& indexFile, std::size_t page) {
  const std::filesystem::path index(indexFile);
  return pagePath((index.parent_path() / (index.stem().string() + ".texts.htm")).string(), page);
}

// Rows with at most kLinksPerRow texts get no page and are skipped. A page starts at the first
// listed row, and anew when a row would take a non-empty page past kTextsPerRowPage; were that
// limit 100, rows of 60, 50 and 120 texts would each start a page (60+50 > 100, 50+120 > 100), so
// one large row gets a page to itself.
std::vector<std::size_t> rowPageStarts(std::size_t rows,
                                       const std::function<std::uint64_t(std::size_t)>& textsOf) {
  std::vector<std::size_t> starts;
  std::uint64_t listed = 0;
  for (std::size_t k = 0; k < rows; ++k) {
    const std::uint64_t texts = textsOf(k);
    if (texts <= kLinksPerRow) continue;
    if (starts.empty() || (listed > 0 && listed + texts > kTextsPerRowPage)) {
      starts.push_back(k);
      listed = 0;
    }
    listed += texts;
  }
  return starts;
}

// The last start not after `row`; with starts {3, 10}, row 10 gives page 1, row 5 page 0, and row
// 1, before any start, also page 0.
std::size_t rowPageOf(const std::vector<std::size_t>& starts, std::size_t row) {
  const auto after = std::upper_bound(starts.begin(), starts.end(), row);
  return after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin()) - 1;
}

bool rowPagesWanted(const std::string& indexFile) {
  return fileStartsWith(rowTextsPagePath(indexFile, 0),
                        std::string(kPageStart) + std::string(kStandInLine));
}

// Clears the state of a previous run; standIns_ is set by the caller afterwards.
void RowPagesWriter::reset(const std::string& indexFile, std::vector<std::size_t> starts) {
  indexFile_ = indexFile;
  starts_ = std::move(starts);
  page_ = 0;
  pageOpen_ = false;
  pending_.clear();
  ready_.clear();
  cellBytes_.clear();
  cellStarts_.clear();
}

io::FileError RowPagesWriter::openStandIns(const std::string& indexFile,
                                           std::vector<std::size_t> starts) {
  reset(indexFile, std::move(starts));
  standIns_ = true;
  const std::string folder = std::filesystem::path(indexFile).parent_path().string();
  std::string head(kStandInLine);
  head += "<title>Word Index: the texts of each row</title>\n</head>\n<body>\n";
  head +=
      "<p>The texts of each row are listed here once Quistrel opens the index in a browser. "
      "The texts of every row: <a href=\"";
  appendEscaped(head, linkTo(folder, rowTextsPath(indexFile)));
  head += "\">";
  appendEscaped(head, std::filesystem::path(rowTextsPath(indexFile)).filename().string());
  head += "</a>.</p>\n";
  for (std::size_t page = 0; page < starts_.size(); ++page) {
    if (io::FileError error = startPage(page, head)) return error;
    if (io::FileError error = endPage()) return error;
  }
  return {};
}

// Each text's list item, up to its count, is built once here; cell `i` runs from cellStarts_[i] to
// cellStarts_[i+1], which is why a final end is pushed after the loop.
io::FileError RowPagesWriter::open(const std::string& indexFile, std::vector<std::size_t> starts,
                                   const std::vector<ListedText>& texts) {
  reset(indexFile, std::move(starts));
  standIns_ = false;
  const std::string folder = std::filesystem::path(indexFile).parent_path().string();
  for (const ListedText& text : texts) {
    cellStarts_.push_back(cellBytes_.size());
    cellBytes_ += "<li><a href=\"";
    appendEscaped(cellBytes_, linkTo(folder, text.path));
    cellBytes_ += "\">";
    appendEscaped(cellBytes_, text.label);
    cellBytes_ += "</a> ";
  }
  cellStarts_.push_back(cellBytes_.size());
  return {};
}

std::string_view RowPagesWriter::cell(std::uint32_t text) const {
  // A text with no cell yields an empty view, so its count is listed without a link.
  if (std::size_t{text} + 1 >= cellStarts_.size()) return {};
  return std::string_view(cellBytes_)
      .substr(cellStarts_[text], cellStarts_[text + 1] - cellStarts_[text]);
}

io::FileError RowPagesWriter::startPage(std::size_t page, std::string_view head) {
  page_ = page;
  const std::string path = rowTextsPagePath(indexFile_, page);
  // A file at the path that does not pass mayReplaceMarked against the page start is kept, and the
  // page fails with EEXIST.
  if (!mayReplaceMarked(path, kPageStart))
    return io::fileError(EEXIST, "write", path, "not a page of row texts; it is left as it is");
  if (io::FileError error = current_.open(path, {.flush = false})) return error;
  pageOpen_ = true;
  pending_ = kPageStart;
  pending_ += head;
  return {};
}

// The finished file waits in ready_ until commit.
io::FileError RowPagesWriter::endPage() {
  pageOpen_ = false;
  pending_ += "</body></html>\n";
  if (io::FileError error = current_.write(pending_)) return error;
  pending_.clear();
  if (io::FileError error = current_.finish()) return error;
  ready_.push_back(std::move(current_));
  return {};
}

io::FileError RowPagesWriter::add(const RowOfTexts& row) {
  // Row numbers count from 1 while starts_ counts rows from 0; rows skipped here are those
  // rowPageStarts gave no page.
  if (standIns_ || row.texts.size() <= kLinksPerRow || row.number == 0) return {};
  const std::size_t page = rowPageOf(starts_, row.number - 1);
  // Rows must come in order of their numbers: a row of another page ends the open one.
  if (pageOpen_ && page != page_)
    if (io::FileError error = endPage()) return error;
  if (!pageOpen_) {
    const std::string head = "<title>Word Index: the texts of each row (" +
                             std::to_string(page + 1) + "/" + std::to_string(starts_.size()) +
                             ")</title>\n" + std::string(kStyle) + "</head>\n<body>\n";
    if (io::FileError error = startPage(page, head)) return error;
  }
  // The id "r" plus the row number lets links point at the row's heading.
  pending_ += "<h2 id=\"r";
  appendNumber(pending_, row.number);
  pending_ += "\">";
  appendEscaped(pending_, row.item);
  pending_ += "</h2>\n<p>Row ";
  appendNumber(pending_, row.number);
  pending_ += " of the index: ";
  appendNumber(pending_, row.frequency);
  pending_ += " occurrences in ";
  appendNumber(pending_, row.texts.size());
  pending_ += " texts, the text with the most first.</p>\n<ol>";
  for (const Posting& posting : row.texts) {
    pending_ += cell(posting.text);
    appendNumber(pending_, posting.count);
    pending_ += "</li>";
  }
  pending_ += "</ol>\n";
  // Bytes are written only once 1 MiB has built up, so memory per page stays bounded; the rest
  // goes out in endPage.
  if (pending_.size() < kWriteAt) return {};
  io::FileError error = current_.write(pending_);
  pending_.clear();
  return error;
}

io::FileError RowPagesWriter::commit() {
  if (pageOpen_)
    if (io::FileError error = endPage()) return error;
  // Returns at the first page that fails to commit, leaving the later ones uncommitted.
  for (io::FileReplacement& page : ready_)
    if (io::FileError error = page.commit()) return error;
  ready_.clear();
  // The further pages of an earlier, longer list.
  for (std::size_t page = starts_.size();; ++page) {
    const std::string stale = rowTextsPagePath(indexFile_, page);
    if (!fileStartsWith(stale, kPageStart) || ::unlink(stale.c_str()) != 0) break;
  }
  return {};
}

}  // namespace quistrel::engine
