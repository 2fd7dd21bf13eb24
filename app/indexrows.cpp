/*
 * Serves one index's row data from the list of texts stored beside it, which each call reads again
 * from rowTextsPath. That list yields an HTML page for one row, the per-row pages, the forms each
 * text counts for a row, and a saved table. RowFinder instead loads item names and row numbers
 * once and searches them repeatedly. Reads and writes report through error and return empty or
 * false on failure.
 */
#include "indexrows.h"

#include <QRegularExpression>
#include <filesystem>

#include "core/engine/indexwriter.h"
#include "core/engine/rowpages.h"
#include "core/engine/rowtexts.h"

namespace engine = quistrel::engine;

namespace {

// Every item, path and label put into the HTML page goes through appendEscaped.
std::string escaped(std::string_view text) {
  std::string out;
  engine::appendEscaped(out, text);
  return out;
}

// Row `number` of the list, which must be `item`'s: a list left by another
// index says so.
std::optional<engine::RowOfTexts> rowOfItem(const engine::RowTexts& list, std::uint64_t number,
                                            const std::string& item, std::string& error) {
  std::optional<engine::RowOfTexts> row = list.row(number, error);
  if (!row || row->item != item) {
    // An error already set by list.row is kept. Only a missing or mismatched row with no error
    // gets this message naming the row and the item.
    if (error.empty())
      error = "the list of texts beside the index has no row " + std::to_string(number) + " \"" +
              item + "\": it is not this index's (run the tabulation again)";
    return std::nullopt;
  }
  return row;
}

}  // namespace

// The item must match the row, or the list is taken to belong to another index. Links are made by
// linkTo relative to the page's own folder, and the texts appear in the row's stored order,
// numbered from 1.
std::optional<std::string> rowTextsPage(const std::string& indexPath, std::uint64_t number,
                                        const std::string& item, const std::string& pagePath,
                                        std::string& error) {
  const std::optional<engine::RowTexts> list =
      engine::RowTexts::read(engine::rowTextsPath(indexPath), error);
  if (!list) return std::nullopt;
  const std::optional<engine::RowOfTexts> row = rowOfItem(*list, number, item, error);
  if (!row) return std::nullopt;
  const std::string folder = std::filesystem::path(pagePath).parent_path().string();
  const std::string shownItem = escaped(row->item);
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>Word Index: ";
  page += shownItem + " in " + std::to_string(row->texts.size()) + " texts</title>\n";
  page +=
      "<style>body{font-family:sans-serif;font-size:14px}table{border-collapse:collapse}"
      "td,th{padding:1px 6px;border-bottom:1px solid #ddd;text-align:left}"
      "td:nth-child(3){text-align:right}</style></head>\n<body>\n";
  page += "<h1>" + shownItem + "</h1>\n<p>Row " + std::to_string(row->number) +
          " of the index: " + std::to_string(row->frequency) + " occurrences in " +
          std::to_string(row->texts.size()) +
          " texts, the text with the most first. A text's link marks the item in it.</p>\n";
  page += "<table><tr><th>#</th><th>Item</th><th>Count</th><th>Text</th></tr>\n";
  for (std::size_t k = 0; k < row->texts.size(); ++k) {
    // The posting's text field indexes the list's texts, giving that text's path and label.
    const engine::ListedText& text = list->texts()[row->texts[k].text];
    page += "<tr><td>" + std::to_string(k + 1) + "</td><td>" + shownItem + "</td><td>" +
            std::to_string(row->texts[k].count) + "</td><td><a href=\"" +
            escaped(engine::linkTo(folder, text.path)) + "\">" + escaped(text.label) + "</a> " +
            escaped(text.path) + "</td></tr>\n";
  }
  page += "</table>\n</body></html>\n";
  return page;
}

// Succeeds without writing when rowPagesWanted says no. The list is read twice: first for each
// row's text count, which rowPageStarts needs to lay out the pages before any is written, and then
// to add each row.
bool writeRowPages(const std::string& indexPath, std::string& error, RowPagesProgress* progress) {
  if (!engine::rowPagesWanted(indexPath)) return true;
  // progress->stop is checked on every row and between passes. A stop sets error to "stopped" and
  // makes the function return false.
  const auto stopped = [&] {
    if (!progress || !progress->stop) return false;
    error = "stopped";
    return true;
  };
  const std::optional<engine::RowTexts> list =
      engine::RowTexts::read(engine::rowTextsPath(indexPath), error);
  if (!list) return false;
  // The texts of each row, which say what each page holds.
  std::vector<std::uint64_t> texts;
  bool inOrder = true;
  if (!list->forEachRow(
          [&](const engine::RowOfTexts& row) {
            if (stopped()) return false;
            texts.push_back(row.texts.size());
            // Rows must be numbered 1, 2, 3 and so on: after the third row, texts holds three
            // counts, so that row's number must be 3.
            inOrder = row.number == texts.size();
            return inOrder;
          },
          error))
    return false;
  if (stopped()) return false;
  if (!inOrder) {
    error = "the list of texts beside the index numbers its rows out of order";
    return false;
  }
  // rows is set before the second pass, so rowsDone against rows tracks how far the writing has
  // gone.
  if (progress) progress->rows = texts.size();
  engine::RowPagesWriter pages;
  quistrel::io::FileError failure = pages.open(
      indexPath, engine::rowPageStarts(texts.size(), [&](std::size_t k) { return texts[k]; }),
      list->texts());
  // The second pass runs only if open succeeded, and it ends at the first failed add. commit is
  // reached only when every row went in, so a stopped or failed write is never committed.
  const bool read = !failure && list->forEachRow(
                                    [&](const engine::RowOfTexts& row) {
                                      if (stopped()) return false;
                                      failure = pages.add(row);
                                      if (progress) ++progress->rowsDone;
                                      return !failure;
                                    },
                                    error);
  if (stopped()) return false;
  if (!failure && read) failure = pages.commit();
  // A file failure's message replaces any error set while reading.
  if (failure) error = failure.message;
  return !failure && read;
}

// Returns one entry per listed text, in list order and with its path, even when the row has no
// posting there. For example, with three texts and postings only in texts 0 and 2, entry 1 keeps
// an empty list, and isFormOfText then drops every line of that text.
std::optional<std::vector<TextForms>> rowFormsByText(const std::string& indexPath,
                                                     std::uint64_t number, const std::string& item,
                                                     const std::vector<std::string>& forms,
                                                     std::string& error) {
  const std::optional<engine::RowTexts> list =
      engine::RowTexts::read(engine::rowTextsPath(indexPath), error);
  if (!list) return std::nullopt;
  const std::optional<engine::RowOfTexts> row = rowOfItem(*list, number, item, error);
  if (!row) return std::nullopt;
  std::vector<TextForms> byText;
  for (const engine::ListedText& text : list->texts()) byText.push_back({text.path, {}});
  for (const engine::Posting& posting : row->texts)
    for (const std::string& form : forms)
      if (engine::countedIn(*row, form, posting.text)) byText[posting.text].forms.push_back(form);
  return byText;
}

// Everything is cleared first, so a failed load leaves an empty finder with no index path rather
// than the old rows. numbers_ and items_ stay parallel, with one entry per row in list order.
bool RowFinder::load(const std::string& indexPath, std::string& error) {
  index_.clear();
  numbers_.clear();
  items_.clear();
  const std::optional<engine::RowTexts> list =
      engine::RowTexts::read(engine::rowTextsPath(indexPath), error);
  if (!list) return false;
  const bool read = list->forEachRow(
      [this](const engine::RowOfTexts& row) {
        numbers_.push_back(row.number);
        items_.push_back(
            QString::fromUtf8(row.item.data(), static_cast<qsizetype>(row.item.size())));
        return true;
      },
      error);
  if (!read) return false;
  rowsPerPage_ = list->rowsPerPage();
  index_ = indexPath;
  return true;
}

// Text containing * or ? is a case-insensitive wildcard over the whole item; other text matches
// items that start with it, ignoring case. The result is the first match numbered after `after`,
// or else the first match of all, so repeated finds wrap round.
std::optional<RowFinder::Found> RowFinder::find(const QString& text, std::uint64_t after) const {
  if (text.isEmpty()) return std::nullopt;
  const bool pattern = text.contains('*') || text.contains('?');
  QString anchored;
  for (const QChar c : text)
    anchored += c == '*' ? QString(".*") : c == '?' ? QString(".") : QRegularExpression::escape(c);
  const QRegularExpression wildcard(QRegularExpression::anchoredPattern(anchored),
                                    QRegularExpression::CaseInsensitiveOption);
  const auto matches = [&](const QString& item) {
    return pattern ? wildcard.match(item).hasMatch() : item.startsWith(text, Qt::CaseInsensitive);
  };
  Found found;
  std::optional<Found> first;
  for (std::size_t k = 0; k < items_.size(); ++k) {
    if (!matches(items_[k])) continue;
    ++found.matches;
    const bool wanted = !first || (first->number <= after && numbers_[k] > after);
    if (wanted) {
      first = found;
      first->number = numbers_[k];
      first->match = found.matches;
      // Pages are counted from zero: with 100 rows per page, row 250 is on page 2. With no rows
      // per page known, every row gives page 0.
      first->page =
          rowsPerPage_ > 0 ? static_cast<std::size_t>((numbers_[k] - 1) / rowsPerPage_) : 0;
    }
  }
  // The total is known only after the full scan. With matches at rows 5, 9 and 14 and after = 9,
  // the result is row 14, match 3 of 3; with after = 14 it wraps to row 5, match 1 of 3.
  if (first) first->matches = found.matches;
  return first;
}

// Returns the number of rows added, and nothing when open, any add, the read or the commit fails.
// The table is committed only when every row went in.
std::optional<std::size_t> saveTable(const std::string& indexPath, const std::string& path,
                                     engine::TableLayout layout, std::string& error) {
  const std::optional<engine::RowTexts> list =
      engine::RowTexts::read(engine::rowTextsPath(indexPath), error);
  if (!list) return std::nullopt;
  engine::TableWriter table;
  quistrel::io::FileError failure = table.open(path, layout, list->texts());
  std::size_t rows = 0;
  const bool read = !failure && list->forEachRow(
                                    [&](const engine::RowOfTexts& row) {
                                      ++rows;
                                      failure = table.add(row);
                                      return !failure;
                                    },
                                    error);
  if (!failure && read) failure = table.commit();
  if (failure) error = failure.message;
  if (failure || !read) return std::nullopt;
  return rows;
}
