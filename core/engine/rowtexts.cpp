/*
 * Writes and reads back the list of row texts beside an index: a header line, one T line per text
 * and one R line per row, with tabs, backslashes and line ends escaped. RowTextsWriter::open
 * writes the header and the T lines and prepares each text's ",<text>:" bytes, add appends one R
 * line per row, and commit puts the file in place. RowTexts::read loads the whole file, checks the
 * header and the T lines, and records where the R lines begin. forEachRow and row then parse the R
 * lines one at a time into views over members that the next row overwrites.
 */
#include "core/engine/rowtexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace quistrel::engine {

namespace {

// The format's first bytes. The writer replaces an existing file only when it starts with them,
// and the reader rejects any file that does not.
constexpr std::string_view kMark = "qs row texts 1\t";
// A file larger than this is not one the engine wrote for any index a
// viewer can open.
constexpr std::size_t kLargestFile = std::size_t{4} << 30;

// True only when all of `text` is one number that fits `Number`. For example, "12" passes, while
// "", "12x" and a value too large for the type fail.
template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The fields of a line split at tabs.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// A field "+1,4:form" or "-2:form" of a row's line.
bool readFormTexts(std::string_view field, std::size_t textCount, std::vector<ItemForm>& forms) {
  const std::size_t colon = field.find(':');
  if (field.empty() || (field[0] != '+' && field[0] != '-') || colon == std::string_view::npos)
    return false;
  std::optional<std::string> form = tabUnescaped(field.substr(colon + 1));
  if (!form || form->empty()) return false;
  ItemForm& read = forms.emplace_back(ItemForm{std::move(*form), 0, {}});
  read.onlyIn = field[0] == '+';
  const std::string_view list = field.substr(1, colon - 1);
  for (std::size_t start = 0; start < list.size();) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::uint32_t text = 0;
    if (!parseNumber(list.substr(start, comma - start), text) || text >= textCount) return false;
    read.texts.push_back(text);
    start = comma + 1;
  }
  return true;
}

// "text:count,text:count...", made in a buffer of its own and appended a
// few kB at a time: appended piece by piece, the postings of the rows took
// longer to write than the index. A listed text's part is copied from its
// slot in `starts` (whatever its length), and most counts are one digit:
// formatting the numbers took a third of writing the file.
void appendPostings(std::string& out, std::span<const Posting> postings,
                    const std::vector<TextStart>& starts) {
  // Each pass first flushes the buffer if it may lack room for one more posting. A listed text's
  // slot plus a count of up to 20 digits fits in kLongest, so every write below stays inside
  // `buffer`.
  char buffer[4096];
  constexpr std::size_t kLongest = sizeof(TextStart) + 20;
  char* at = buffer;
  for (std::size_t k = 0; k < postings.size(); ++k) {
    if (at + kLongest > buffer + sizeof buffer) {
      out.append(buffer, static_cast<std::size_t>(at - buffer));
      at = buffer;
    }
    // For example, postings {12: 3, 5: 14} give "12:3,5:14". The first text's ",12:" is copied
    // from the byte after its comma.
    const std::size_t skip = k == 0 ? 1 : 0;  // no comma before the first
    const std::uint32_t text = postings[k].text;
    if (text < starts.size()) {
      const TextStart& start = starts[text];
      // This copies a fixed number of bytes but advances only by the slot's length, so the bytes
      // past the slot's end are overwritten by what follows.
      std::memcpy(at, start.bytes + skip, sizeof start.bytes - 1);
      at += start.size - skip;
    } else {
      if (k > 0) *at++ = ',';
      at = std::to_chars(at, at + 10, text).ptr;
      *at++ = ':';
    }
    const std::uint64_t count = postings[k].count;
    if (count < 10)
      *at++ = static_cast<char>('0' + count);
    else
      at = std::to_chars(at, at + 20, count).ptr;
  }
  out.append(buffer, static_cast<std::size_t>(at - buffer));
}

}  // namespace

bool fileStartsWith(const std::string& path, std::string_view mark) {
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
  // waiting on a FIFO. Only a regular file is then read. A short first read, or a file shorter
  // than `mark`, gives false.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  std::string head(mark.size(), '\0');
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd, head.data(), head.size());
  ::close(fd);
  return got == static_cast<ssize_t>(mark.size()) && head == mark;
}

bool mayReplaceMarked(const std::string& path, std::string_view mark) {
  struct stat existing {};
  // A path that cannot be examined for any reason other than being absent is not replaced.
  if (::lstat(path.c_str(), &existing) != 0) return errno == ENOENT;
  return fileStartsWith(path, mark);
}

// The first entry for `form` decides the answer. For "+1,4:form", text 4 is listed and so counted,
// while text 2 is not. For "-2:form", text 2 is listed and so not counted. A form with no entry is
// counted in every text.
bool countedIn(const RowOfTexts& row, std::string_view form, std::uint32_t text) {
  for (const ItemForm& noted : row.forms) {
    if (noted.form != form) continue;
    const bool listed =
        std::find(noted.texts.begin(), noted.texts.end(), text) != noted.texts.end();
    return listed == noted.onlyIn;
  }
  return true;
}

// For example, "dir/NAME.htm" gives "dir/NAME.texts.txt".
std::string rowTextsPath(const std::string& indexFile) {
  const std::filesystem::path index(indexFile);
  return (index.parent_path() / (index.stem().string() + ".texts.txt")).string();
}

// Runs of plain bytes go in whole: an item seldom holds one to escape.
void appendTabEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view escaped;
    switch (text[i]) {
      case '\\':
        escaped = "\\\\";
        break;
      case '\t':
        escaped = "\\t";
        break;
      case '\n':
        escaped = "\\n";
        break;
      case '\r':
        escaped = "\\r";
        break;
      default:
        continue;
    }
    out.append(text.substr(plain, i - plain));
    out.append(escaped);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

std::optional<std::string> tabUnescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // A lone backslash at the end, or one before any other character, makes the text malformed.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out.push_back('\\');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

io::FileError RowTextsWriter::open(const std::string& indexFile, std::size_t rowsPerPage,
                                   const std::vector<ListedText>& texts) {
  const std::string path = rowTextsPath(indexFile);
  // An existing file that lacks the mark is left untouched, and nothing is written.
  if (!mayReplaceMarked(path, kMark))
    return io::fileError(EEXIST, "write", path, "not a list of row texts; it is left as it is");
  if (io::FileError error = out_.open(path, {.flush = false})) return error;
  std::string& out = out_.pending();
  out = kMark;
  appendTabEscaped(out, std::filesystem::path(indexFile).filename().string());
  out += '\t' + std::to_string(rowsPerPage) + '\n';
  // Slot t holds ",t:" and its length. For example, text 12 gives ",12:" with size 4, which
  // appendPostings copies for each posting.
  textStarts_.resize(texts.size());
  for (std::size_t t = 0; t < texts.size(); ++t) {
    TextStart& start = textStarts_[t];
    start.bytes[0] = ',';
    char* end = std::to_chars(start.bytes + 1, start.bytes + sizeof start.bytes, t).ptr;
    *end++ = ':';
    start.size = static_cast<std::uint8_t>(end - start.bytes);
  }
  // The order of the T lines is what makes a text's number its place in them.
  for (const ListedText& text : texts) {
    out += "T\t";
    appendTabEscaped(out, text.label);
    out += '\t';
    appendTabEscaped(out, text.path);
    out += '\n';
  }
  return {};
}

io::FileError RowTextsWriter::add(const RowOfTexts& row) {
  std::string& out = out_.pending();
  out += "R\t" + std::to_string(row.number) + '\t';
  appendTabEscaped(out, row.item);
  out += '\t' + std::to_string(row.frequency) + '\t';
  appendPostings(out, row.texts, textStarts_);
  char number[24];
  for (const ItemForm& form : row.forms) {
    // A "-" field that lists no texts means the form is counted everywhere, the same as having no
    // field, so it is left out. A "+" field that lists no texts means counted nowhere, so it is
    // kept.
    if (form.texts.empty() && !form.onlyIn) continue;
    out += form.onlyIn ? "\t+" : "\t-";
    for (std::size_t k = 0; k < form.texts.size(); ++k) {
      if (k > 0) out += ',';
      out.append(number, std::to_chars(number, number + sizeof number, form.texts[k]).ptr);
    }
    out += ':';
    appendTabEscaped(out, form.form);
  }
  out += '\n';
  return out_.writeWhenFull();
}

io::FileError RowTextsWriter::commit() { return out_.commit(); }

std::optional<RowTexts> RowTexts::read(const std::string& path, std::string& error) {
  RowTexts file;
  // The file is read whole into `bytes_`. Every view a row gives points into it or into the
  // members that keep the last row.
  if (const io::FileError failure = io::readWholeFile(path, kLargestFile, file.bytes_)) {
    error = failure.message;
    return std::nullopt;
  }
  const std::string_view bytes = file.bytes_;
  const auto malformed = [&](std::string_view what) {
    error = path + " is not a list of row texts (" + std::string(what) + ")";
    return std::nullopt;
  };
  std::size_t at = bytes.find('\n');
  // Only the header line and the T lines are checked here. The R lines are checked one at a time
  // when forEachRow reaches them.
  if (!bytes.starts_with(kMark) || at == std::string_view::npos) return malformed("first line");
  const std::vector<std::string_view> head = fieldsOf(bytes.substr(0, at));
  std::optional<std::string> indexName = head.size() == 3 ? tabUnescaped(head[1]) : std::nullopt;
  if (!indexName || !parseNumber(head[2], file.rowsPerPage_)) return malformed("first line");
  file.indexName_ = std::move(*indexName);
  // The T lines run until the first line that does not start with "T\t". Any line after that is
  // taken as a row.
  for (++at; bytes.substr(at).starts_with("T\t");) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) return malformed("a text's line");
    const std::vector<std::string_view> fields = fieldsOf(bytes.substr(at, end - at));
    std::optional<std::string> label = fields.size() == 3 ? tabUnescaped(fields[1]) : std::nullopt;
    std::optional<std::string> textPath = label ? tabUnescaped(fields[2]) : std::nullopt;
    if (!textPath) return malformed("a text's line");
    file.texts_.push_back({std::move(*label), std::move(*textPath)});
    at = end + 1;
  }
  file.rowsStart_ = at;
  return file;
}

bool RowTexts::forEachRow(const std::function<bool(const RowOfTexts&)>& visit,
                          std::string& error) const {
  const std::string_view bytes = bytes_;
  for (std::size_t at = rowsStart_; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    // The last line may end without a line feed.
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(at, end - at);
    const std::vector<std::string_view> fields = fieldsOf(line);
    RowOfTexts row;
    std::optional<std::string> item;
    // The item is unescaped last in the chain, so `item` holds a value whenever `wellFormed` is
    // true. An empty line gives a single field and counts as malformed.
    bool wellFormed = fields.size() >= 5 && fields[0] == "R" &&
                      parseNumber(fields[1], row.number) && parseNumber(fields[3], row.frequency) &&
                      (item = tabUnescaped(fields[2]));
    postings_.clear();
    // An empty list of texts gives no postings. Each pair must be "<text>:<count>", and its text
    // must be one of the T lines.
    for (std::size_t start = 0; wellFormed && start < fields[4].size();) {
      std::size_t comma = fields[4].find(',', start);
      if (comma == std::string_view::npos) comma = fields[4].size();
      const std::string_view pair = fields[4].substr(start, comma - start);
      const std::size_t colon = pair.find(':');
      Posting posting{};
      wellFormed =
          colon != std::string_view::npos && parseNumber(pair.substr(0, colon), posting.text) &&
          parseNumber(pair.substr(colon + 1), posting.count) && posting.text < texts_.size();
      postings_.push_back(posting);
      start = comma + 1;
    }
    forms_.clear();
    for (std::size_t f = 5; wellFormed && f < fields.size(); ++f)
      wellFormed = readFormTexts(fields[f], texts_.size(), forms_);
    if (!wellFormed) {
      // The message gives the parsed row number minus one, or 0 when no number was read.
      error = "a malformed row after row " + std::to_string(row.number > 0 ? row.number - 1 : 0) +
              " in the list of row texts";
      return false;
    }
    // The views point into the mutable members, so they stay valid only until the next row is
    // parsed. This is also why `row` copies a view and not the data.
    item_ = std::move(*item);
    row.item = item_;
    row.texts = postings_;
    row.forms = forms_;
    // A visitor that stops the walk still counts as success.
    if (!visit(row)) return true;
    at = end + 1;
  }
  return true;
}

std::optional<RowOfTexts> RowTexts::row(std::uint64_t number, std::string& error) const {
  std::optional<RowOfTexts> found;
  const bool read = forEachRow(
      [&](const RowOfTexts& row) {
        if (row.number == number) found = row;
        // The walk stops at the first row numbered `number` or higher, which relies on the row
        // numbers rising. The result views the members and holds only until the next call.
        return row.number < number;
      },
      error);
  return read ? found : std::nullopt;
}

}  // namespace quistrel::engine
