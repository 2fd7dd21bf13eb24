// The index's rows as a table for a spreadsheet: CSV (RFC 4180: fields with
// a comma, quote or line end in double quotes, a quote doubled, lines ended
// by CR LF) or tab-separated text (a backslash, tab, line feed or carriage
// return in a field written as \\, \t, \n, \r; lines ended by LF). Both in
// UTF-8; a CSV file starts with the UTF-8 byte-order mark, which is how a
// spreadsheet knows to read it as UTF-8 (Cyrillic is garbled without it).
//
// An item or path whose first character would make a spreadsheet take the
// cell for a formula ("=", "+", "-", "@", a tab or carriage return) gets an
// apostrophe in front, the spreadsheets' own mark of a text cell; so does
// one that starts with an apostrophe itself, so the value is always the
// cell with one leading apostrophe taken off. Items can start so: extended
// symbols are word characters, and a text may hold "=SUM(...)".
//
// A row per item: Number, Item, Frequency, Texts (how many texts hold it);
// or a row per item and text: Number, Item, Text (its path), Count, the
// texts of an item by count, highest first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/rowpages.h"
#include "core/engine/rowtexts.h"
#include "core/engine/tabulation.h"
#include "core/io/files.h"

namespace quistrel::engine {

enum class TableFormat { Csv, Tsv };

struct TableLayout {
  TableFormat format = TableFormat::Csv;
  bool perText = false;  // a row per item and text
};

// Writes the table as a new file beside `path`, renamed into place by commit().
class TableWriter {
 public:
  io::FileError open(const std::string& path, TableLayout layout,
                     const std::vector<ListedText>& texts);
  io::FileError add(const RowOfTexts& row);
  io::FileError commit();

 private:
  void appendField(std::string_view field);
  void appendText(std::string_view text);  // an item or a path
  void appendNumber(std::uint64_t number);
  void endLine();

  TableLayout layout_;
  std::vector<std::string> paths_;
  io::BufferedReplacement out_;
  bool lineStart_ = true;
};

// A table the engine is asked to write beside the index.
struct TableRequest {
  std::string path;
  TableLayout layout;
};

// The texts as the index labels them, in their order.
std::vector<ListedText> listedTexts(const Tabulation& tabulation);

// The files of an index's rows: the list of row texts beside the index
// (of `rowsPerPage` rows a page, 0: one page), the stand-ins of the pages of
// the rows' texts (rowpages.h) and each table asked for.
// They are written in one pass over the rows of a tabulation, as new files
// beside their places, and put in place only by commit(): they may be
// written while the index itself is made, and dropped when it fails.
class RowFiles {
 public:
  // The reason when one cannot be written or the postings cannot be read;
  // empty when all went well. The postings are read with `share`, if any.
  std::string write(const Tabulation& tabulation, const std::string& indexFile,
                    std::size_t rowsPerPage, const std::vector<TableRequest>& tables,
                    PostingShare* share = nullptr);
  // The tables first: the list beside the index, which the viewer reads,
  // goes in place last.
  std::string commit();

 private:
  RowTextsWriter rowTexts_;
  RowPagesWriter rowPages_;
  std::vector<TableWriter> tables_;
};

}  // namespace quistrel::engine
