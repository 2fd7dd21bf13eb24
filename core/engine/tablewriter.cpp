#include "core/engine/tablewriter.h"

#include <charconv>

#include "core/engine/indexwriter.h"
#include "core/engine/itemtable.h"

namespace quistrel::engine {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

io::FileError TableWriter::open(const std::string& path, TableLayout layout,
                                const std::vector<ListedText>& texts) {
  layout_ = layout;
  paths_.clear();
  for (const ListedText& text : texts) paths_.push_back(text.path);
  if (io::FileError error = out_.open(path)) return error;
  lineStart_ = true;
  if (layout_.format == TableFormat::Csv) out_.pending() += kByteOrderMark;
  for (std::string_view name :
       layout_.perText ? std::vector<std::string_view>{"Number", "Item", "Text", "Count"}
                       : std::vector<std::string_view>{"Number", "Item", "Frequency", "Texts"})
    appendField(name);
  endLine();
  return {};
}

void TableWriter::appendField(std::string_view field) {
  std::string& out = out_.pending();
  // A separator goes before every field except the first on a line.
  if (!lineStart_) out += layout_.format == TableFormat::Csv ? ',' : '\t';
  lineStart_ = false;
  if (layout_.format == TableFormat::Tsv) {
    appendTabEscaped(out, field);
    return;
  }
  // A CSV field is quoted only when needed, with its quotes doubled. For example, a"b,c becomes
  // "a""b,c".
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void TableWriter::appendText(std::string_view text) {
  // For example, "=SUM(A1)" is written as "'=SUM(A1)", and "'x" as "''x". An empty text is written
  // as it is.
  if (text.empty() || std::string_view("=+-@\t\r'").find(text.front()) == std::string_view::npos) {
    appendField(text);
    return;
  }
  std::string quoted;
  quoted.reserve(text.size() + 1);
  quoted += '\'';
  quoted += text;
  appendField(quoted);
}

void TableWriter::appendNumber(std::uint64_t number) {
  char digits[24];
  appendField(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, number).ptr));
}

void TableWriter::endLine() {
  out_.pending() += layout_.format == TableFormat::Csv ? "\r\n" : "\n";
  lineStart_ = true;
}

io::FileError TableWriter::add(const RowOfTexts& row) {
  if (!layout_.perText) {
    appendNumber(row.number);
    appendText(row.item);
    appendNumber(row.frequency);
    // In this layout the fourth column is the number of texts that hold the item.
    appendNumber(row.texts.size());
    endLine();
  }
  for (std::size_t k = 0; layout_.perText && k < row.texts.size(); ++k) {
    appendNumber(row.number);
    appendText(row.item);
    const std::uint32_t text = row.texts[k].text;
    // A text number with no listed path gives an empty cell.
    appendText(text < paths_.size() ? std::string_view(paths_[text]) : std::string_view());
    appendNumber(row.texts[k].count);
    endLine();
  }
  return out_.writeWhenFull();
}

io::FileError TableWriter::commit() { return out_.commit(); }

std::vector<ListedText> listedTexts(const Tabulation& tabulation) {
  std::size_t inputCount = 0;
  for (const TextReport& text : tabulation.texts) inputCount += text.set == TextSet::Input;
  std::vector<ListedText> texts(tabulation.texts.size());
  // Each text goes at its own number, so the result has the tabulation's order and not the order
  // of the report.
  for (const TextReport& text : tabulation.texts)
    texts[text.number] = {textLabel(text, inputCount), text.path};
  return texts;
}

std::string RowFiles::write(const Tabulation& tabulation, const std::string& indexFile,
                            std::size_t rowsPerPage, const std::vector<TableRequest>& requests,
                            PostingShare* share) {
  std::vector<ListedText> texts = listedTexts(tabulation);
  tables_.resize(requests.size());
  io::FileError error = rowTexts_.open(indexFile, rowsPerPage, texts);
  if (!error)
    error = rowPages_.openStandIns(
        indexFile, rowPageStarts(tabulation.items.size(),
                                 [&](std::size_t k) { return tabulation.items[k].texts; }));
  for (std::size_t t = 0; t < tables_.size() && !error; ++t)
    error = tables_[t].open(requests[t].path, requests[t].layout, texts);
  releaseMemory(texts);  // the writers have taken what they need (100,000 texts: 9 MB)
  // The reader yields one item's postings per call, in item order, so the k-th call belongs to
  // item k.
  PostingReader reader = tabulation.postings(0, share);
  std::span<const Posting> postings;
  for (std::size_t k = 0; k < tabulation.items.size() && !error; ++k) {
    if (!reader.next(postings)) return "cannot read the texts of the items back: " + reader.error();
    // Items lie anywhere in the table's keys: one asked for some rows
    // ahead is in the cache when its row is written.
    if (k + 8 < tabulation.items.size()) __builtin_prefetch(tabulation.items[k + 8].text.data());
    const IndexItem& item = tabulation.items[k];
    RowOfTexts row{k + 1, item.text, item.frequency, postings, {}};
    // Form fields are attached only when counting is by dictionary form and the tabulation has
    // forms for this item.
    if (tabulation.byDictionaryForm && k < tabulation.forms.size()) row.forms = tabulation.forms[k];
    error = rowTexts_.add(row);
    for (std::size_t t = 0; t < tables_.size() && !error; ++t) error = tables_[t].add(row);
  }
  return error.message;
}

std::string RowFiles::commit() {
  io::FileError error;
  // The first failure stops the rest. So the list of row texts goes in place only when every table
  // and the row pages did.
  for (std::size_t t = 0; t < tables_.size() && !error; ++t) error = tables_[t].commit();
  if (!error) error = rowPages_.commit();
  if (!error) error = rowTexts_.commit();
  return error.message;
}

}  // namespace quistrel::engine
