// The rows' full lists of texts as HTML pages beside the index, for a
// browser other than the results window: "NAME.texts.htm", then
// "NAME.texts_2.htm", ... A row's "+N" link in the index leads to
// "<page>#r<number>": the row's item over a list of every text that holds
// it, each a link to the text. Only rows with more texts than their links
// show are listed, a page holding rows of about kTextsPerRowPage texts in
// all, so that a browser opens any page quickly however large the corpus.
//
// Listing every text of every row takes far more room than the index (the
// Russian corpus x10: 4 million texts of rows, 300 MB), so the engine only
// puts a stand-in at each page's place, and the program writes the pages
// from the list of row texts (rowtexts.h) when it hands the index to a
// browser.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/rowtexts.h"
#include "core/io/files.h"

namespace quistrel::engine {

inline constexpr std::size_t kTextsPerRowPage = 100000;

std::string rowTextsPagePath(const std::string& indexFile, std::size_t page);

// Which page lists each row, for `rows` rows of `textsOf(row)` texts each
// (rows 0-based): the first row of each page. A row without a "+N" link
// goes with the page before it.
std::vector<std::size_t> rowPageStarts(std::size_t rows,
                                       const std::function<std::uint64_t(std::size_t)>& textsOf);
std::size_t rowPageOf(const std::vector<std::size_t>& starts, std::size_t row);

// Whether the first page of the index's row pages is a stand-in (or missing
// while the list of row texts is there): the pages are to be written.
bool rowPagesWanted(const std::string& indexFile);

// Writes the pages, or their stand-ins, as new files beside their places,
// renamed into place by commit(). A file already there is replaced only when
// it is such a page or stand-in; those of an earlier, longer list beyond the
// new last page are removed.
class RowPagesWriter {
 public:
  // Stand-ins for all pages at once; add() then takes no rows.
  io::FileError openStandIns(const std::string& indexFile, std::vector<std::size_t> starts);
  io::FileError open(const std::string& indexFile, std::vector<std::size_t> starts,
                     const std::vector<ListedText>& texts);
  io::FileError add(const RowOfTexts& row);
  io::FileError commit();

 private:
  void reset(const std::string& indexFile, std::vector<std::size_t> starts);
  io::FileError startPage(std::size_t page, std::string_view head);
  io::FileError endPage();
  std::string_view cell(std::uint32_t text) const;

  std::string indexFile_;
  std::vector<std::size_t> starts_;
  bool standIns_ = false;
  // Each text's link, "<li><a href=...>T1</a> ", all in one buffer.
  std::string cellBytes_;
  std::vector<std::size_t> cellStarts_;  // of each text's link, then their end
  std::size_t page_ = 0;                 // of the page being written
  bool pageOpen_ = false;
  io::FileReplacement current_;
  std::string pending_;
  std::vector<io::FileReplacement> ready_;
};

}  // namespace quistrel::engine
