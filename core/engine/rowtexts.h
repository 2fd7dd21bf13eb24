// The texts of every row of an index, kept in a file beside the index (for
// "NAME.htm", "NAME.texts.txt"), so that a row's full list of texts, a find
// over all pages and a table export need neither a bigger index page nor a
// second run. One line per row, UTF-8 text:
//
//   qs row texts 1<TAB><index file name><TAB><rows per page, 0: one page>
//   T<TAB><label><TAB><path>                                 one per text
//   R<TAB><number><TAB><item><TAB><frequency><TAB><text>:<count>,...   one per row
//
// Counted by dictionary form, a row's line goes on with a field for each
// ambiguous form that went to another dictionary form in some text:
// "+<text>,...:<form>", counted under the row only in those texts, or
// "-<text>,...:<form>", counted under it except in those. A form without
// such a field (and every form of a file without them) is the row's
// wherever the row is.
//
// Rows in the index's order, a row's texts by count, highest first (ties in
// text order), each text by its place (0-based) in the T lines. A backslash,
// tab, line feed or carriage return in a label, path or item is written as
// \\, \t, \n, \r.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/tabulation.h"
#include "core/io/files.h"

namespace quistrel::engine {

std::string rowTextsPath(const std::string& indexFile);

struct ListedText {
  std::string label;  // T1, T2, ... for the input set, X1, ... for the exclusions
  std::string path;
};

// One row as written and as read back; the views last until the next row.
struct RowOfTexts {
  std::uint64_t number = 0;  // 1-based, as the index numbers it
  std::string_view item;
  std::uint64_t frequency = 0;
  std::span<const Posting> texts;  // highest count first
  // The texts where an ambiguous form was counted (see above).
  std::span<const ItemForm> forms = {};
};

// Whether the row's form `form` was counted under it in text `text`.
bool countedIn(const RowOfTexts& row, std::string_view form, std::uint32_t text);

// Writes the file as a new file beside its place, renamed into place by
// commit(). A file already there is replaced only when it bears this format's
// first line: the engine never replaces a file it did not write.
// A text's number as a row's list gives it, ",<text>:".
struct TextStart {
  char bytes[15];
  std::uint8_t size;
};

class RowTextsWriter {
 public:
  io::FileError open(const std::string& indexFile, std::size_t rowsPerPage,
                     const std::vector<ListedText>& texts);
  io::FileError add(const RowOfTexts& row);
  io::FileError commit();

 private:
  io::BufferedReplacement out_;
  std::vector<TextStart> textStarts_;  // of each listed text
};

// A file of this format, read whole and checked as it is read: a file that
// is not one, or a line that is not well formed, is an error, never a guess.
class RowTexts {
 public:
  // nullopt when the file cannot be read or is not of this format (`error` says why).
  static std::optional<RowTexts> read(const std::string& path, std::string& error);

  const std::vector<ListedText>& texts() const { return texts_; }
  std::size_t rowsPerPage() const { return rowsPerPage_; }
  const std::string& indexName() const { return indexName_; }

  // Calls `visit` for each row in order until it returns false. False when
  // a row is malformed (`error` says which).
  bool forEachRow(const std::function<bool(const RowOfTexts&)>& visit, std::string& error) const;
  // The row numbered `number`; nullopt when there is none or the file is
  // malformed (`error` then says why).
  std::optional<RowOfTexts> row(std::uint64_t number, std::string& error) const;

 private:
  std::string bytes_;
  std::size_t rowsStart_ = 0;
  std::vector<ListedText> texts_;
  std::size_t rowsPerPage_ = 0;
  std::string indexName_;
  // The last row read: what a RowOfTexts views.
  mutable std::string item_;
  mutable std::vector<Posting> postings_;
  mutable std::vector<ItemForm> forms_;
};

// Whether `path` is a regular file (not a link) whose first bytes are `mark`:
// a file the engine wrote, which it may replace.
bool fileStartsWith(const std::string& path, std::string_view mark);
// Whether there is no file at `path` or one that starts with `mark`.
bool mayReplaceMarked(const std::string& path, std::string_view mark);

// How a label, path or item is written in a tab-separated line, and back.
void appendTabEscaped(std::string& out, std::string_view text);
std::optional<std::string> tabUnescaped(std::string_view text);

}  // namespace quistrel::engine
