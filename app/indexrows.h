// What the results window does with all the rows of an index, read from the
// list of row texts the engine writes beside it (core/engine/rowtexts.h):
// a row's full list of texts as a page of its own, finding items across all
// pages, and saving the rows as a table.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/tablewriter.h"

// The page listing every text that holds a row's item, by count, highest
// first: a page in the index's layout (title "Word Index ...", the item in
// each row's second cell, a link to the text in its last), so a click on a
// text marks the item in it as from the index. `pagePath` is where the page
// will lie (its links are relative to it). nullopt with `error` when the
// list cannot be read, has no such row, or the row holds another item (the
// list is not this index's).
std::optional<std::string> rowTextsPage(const std::string& indexPath, std::uint64_t number,
                                        const std::string& item, const std::string& pagePath,
                                        std::string& error);

// How far writeRowPages has got, and a request to stop, from another thread.
struct RowPagesProgress {
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> rowsDone{0};
  std::atomic<std::uint64_t> rows{0};
};

// Writes the pages of the rows' texts beside the index from the list of row
// texts, where the engine left stand-ins for them: a browser other than the
// results window then reaches every text of a row from its "+N" link. True
// when there was nothing to write; false with `error` when the list cannot
// be read or a page cannot be written, or when asked to stop (then nothing
// is put in place).
bool writeRowPages(const std::string& indexPath, std::string& error,
                   RowPagesProgress* progress = nullptr);

// Counted by dictionary form, an ambiguous form goes to one dictionary form
// per text. Of the forms `forms` of row `number` (its item `item`), those
// counted under it in each text of the list beside the index (none in a
// text the row does not hold), with the texts' paths. nullopt with `error`
// when the list cannot be read or has no such row.
struct TextForms {
  std::string path;
  std::vector<std::string> forms;
};
std::optional<std::vector<TextForms>> rowFormsByText(const std::string& indexPath,
                                                     std::uint64_t number, const std::string& item,
                                                     const std::vector<std::string>& forms,
                                                     std::string& error);

// The index's rows by item, for finding them.
class RowFinder {
 public:
  // Reads the rows of the index at `indexPath`; false with `error` when they
  // cannot be read. Reading again is needed only for another index.
  bool load(const std::string& indexPath, std::string& error);
  const std::string& loadedIndex() const { return index_; }

  struct Found {
    std::uint64_t number = 0;
    std::size_t page = 0;                // 0-based page of a paged index
    std::size_t match = 0, matches = 0;  // 1-based place among all matches, and their count
  };
  // The first row after row `after` (0: from the top; wrapping to the top)
  // whose item starts with `text`, letter case aside; with "*" or "?" in
  // `text`, whose whole item matches it as a pattern.
  std::optional<Found> find(const QString& text, std::uint64_t after) const;

 private:
  std::string index_;
  std::size_t rowsPerPage_ = 0;
  std::vector<std::uint64_t> numbers_;
  std::vector<QString> items_;
};

// Writes the rows of the index at `indexPath` to `path` as a table; the
// number of rows written, or nullopt with `error`.
std::optional<std::size_t> saveTable(const std::string& indexPath, const std::string& path,
                                     quistrel::engine::TableLayout layout, std::string& error);
