#include "core/engine/indexwriter.h"

#include "core/engine/rowpages.h"
#include "core/engine/rowtexts.h"
#include "core/text/codepage.h"
#include "core/text/strings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace quistrel::engine {

namespace {

// Pages with at least this many rows are made on two cores.
constexpr std::size_t kRowsToShare = 20000;
constexpr std::size_t kRowsPerBatch = 2048;
constexpr std::size_t kRowsAhead = 8;

std::string optionsSummary(const Options& o, std::size_t templates) {
  std::string s;
  const auto add = [&](std::string_view name, const std::string& value) {
    if (!s.empty()) s += ", ";
    s += name;
    s += '=';
    s += value;
  };
  add("Order", std::to_string(o.Order));
  add("Top", std::to_string(o.TopMode) + "," + std::to_string(o.TopCount));
  add("MinWordFreq", std::to_string(o.MinWordFreq));
  add("MinWordLen", std::to_string(o.MinWordLen));
  add("WordType", std::to_string(o.WordType));
  add("ExtendedSymbols", o.ExtendedSymbols);
  add("Delimeters", o.Delimeters);
  add("CodePage", o.CodePage);
  add("IgnoreCase", o.IgnoreCase ? "TRUE" : "FALSE");
  add("XQuery", o.XQuery ? "TRUE" : "FALSE");
  add("XOperation", std::to_string(o.XOperation));
  if (o.DictionaryForms) add("DictionaryForms", "TRUE");
  add("Templates", std::to_string(templates));
  return s;
}

// Font names go into a quoted CSS string: quotes, backslashes and markup out.
std::string cssFontName(std::string_view font) {
  std::string out;
  for (char c : font)
    if (c != '\'' && c != '"' && c != '\\' && c != '<' && c != '>' && c != ';' && c != '{' &&
        c != '}')
      out.push_back(c);
  return out;
}

// A bar chart of the most frequent items on the page's list.
void appendChart(std::string& out, const std::vector<IndexItem>& items) {
  std::vector<const IndexItem*> top;
  for (const IndexItem& item : items) top.push_back(&item);
  const std::size_t shown = std::min<std::size_t>(10, top.size());
  std::partial_sort(
      top.begin(), top.begin() + static_cast<std::ptrdiff_t>(shown), top.end(),
      [](const IndexItem* a, const IndexItem* b) { return a->frequency > b->frequency; });
  if (shown == 0) return;
  const double most = static_cast<double>(top[0]->frequency);
  const int rowHeight = 16;
  out += "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"420\" height=\"";
  out += std::to_string(shown * rowHeight + 4);
  out += "\" role=\"img\" aria-label=\"Most frequent items\">";
  for (std::size_t k = 0; k < shown; ++k) {
    const int width =
        std::max(1, static_cast<int>(250.0 * static_cast<double>(top[k]->frequency) / most));
    const std::string y = std::to_string(k * rowHeight + 2);
    out += "<rect x=\"130\" y=\"" + y + "\" width=\"" + std::to_string(width) +
           "\" height=\"12\" fill=\"#4a78b0\"/>";
    out += "<text x=\"126\" y=\"" + std::to_string(k * rowHeight + 12) +
           "\" text-anchor=\"end\" font-size=\"11\">";
    std::string_view label = top[k]->text;
    if (label.size() > 40) {
      std::size_t cut = 40;
      while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) --cut;
      label = label.substr(0, cut);
    }
    appendEscaped(out, label);
    out += "</text><text x=\"" + std::to_string(134 + width) + "\" y=\"" +
           std::to_string(k * rowHeight + 12) + "\" font-size=\"11\">" +
           std::to_string(top[k]->frequency) + "</text>";
  }
  out += "</svg>\n";
}

// The deepest folder holding every text, where the page's relative links start.
std::filesystem::path commonFolder(const Tabulation& tabulation,
                                   const std::filesystem::path& fallback) {
  namespace fs = std::filesystem;
  std::optional<fs::path> common;
  std::error_code error;
  for (const TextReport& text : tabulation.texts) {
    const fs::path folder = fs::absolute(text.path, error).lexically_normal().parent_path();
    if (!common) {
      common = folder;
      continue;
    }
    fs::path shared;
    auto a = common->begin();
    for (auto b = folder.begin(); a != common->end() && b != folder.end() && *a == *b; ++a, ++b)
      shared /= *a;
    common = shared;
  }
  return common && !common->empty() ? *common : fs::absolute(fallback, error);
}

// Page numbers a navigation row shows: the first, the last, and those near
// the current page, so the row stays short however many pages there are.
std::vector<std::size_t> navigationPages(std::size_t pages, std::size_t current) {
  std::vector<std::size_t> shown;
  for (std::size_t p = 0; p < pages; ++p)
    if (p == 0 || p + 1 == pages || (p + kNearPages >= current && p <= current + kNearPages))
      shown.push_back(p);
  return shown;
}

void appendNavbar(std::string& out, const std::string& base, const IndexSettings& settings,
                  std::size_t pages, std::size_t current) {
  out += "<table class=\"nav\"><tr class=\"navbar\">";
  std::size_t previous = 0;
  for (std::size_t p : navigationPages(pages, current)) {
    if (p > previous + 1) out += "<td>&hellip;</td>";
    previous = p;
    out += "<td>";
    if (p == current) {
      out += "<b>" + std::to_string(p + 1) + "</b>";
    } else {
      out += "<a href=\"";
      appendEscaped(out, linkTo(base, pagePath(settings.outputFile, p)));
      out += "\">" + std::to_string(p + 1) + "</a>";
    }
    out += "</td>";
  }
  out += "</tr></table>\n";
}

}  // namespace

std::string textLabel(const TextReport& text, std::size_t inputCount) {
  return text.set == TextSet::Input ? "T" + std::to_string(text.number + 1)
                                    : "X" + std::to_string(text.number + 1 - inputCount);
}

void appendEscaped(std::string& out, std::string_view text) {
  escapeHtml(text, [&](std::string_view piece) { out.append(piece); });
}

std::string pageMark(std::string_view firstPageName) {
  std::string mark = "<meta name=\"generator\" content=\"qs word index ";
  appendEscaped(mark, firstPageName);
  mark += "\">";
  return mark;
}

bool IndexFiles::fail(const io::FileError& error) {
  abandon(error.reason);
  return false;
}

void IndexFiles::abandon(const std::string& reason) {
  error_ = reason;
  page_.discard();
  ready_.clear();
}

bool IndexFiles::isPageOfThisIndex(const std::string& path) const {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  std::string head(4096, '\0');
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd, head.data(), head.size());
  ::close(fd);
  if (got <= 0) return false;
  head.resize(static_cast<std::size_t>(got));
  return head.find(pageMark(std::filesystem::path(outputFile_).filename().string())) !=
         std::string::npos;
}

bool IndexFiles::startPage(const std::string& path) {
  path_ = path;
  struct stat existing {};
  if (path != outputFile_ && ::lstat(path.c_str(), &existing) == 0 && !isPageOfThisIndex(path)) {
    return fail(
        io::fileError(EEXIST, "write", path, "not a page of this index; it is left as it is"));
  }
  const io::FileError error = page_.open(path, {.flush = false});
  return error ? fail(error) : true;
}

bool IndexFiles::write(std::string_view bytes) {
  const io::FileError error = page_.write(bytes);
  return error ? fail(error) : true;
}

bool IndexFiles::endPage() {
  if (const io::FileError error = page_.finish()) return fail(error);
  ready_.push_back(std::move(page_));
  ++pagesWritten_;
  return true;
}

bool IndexFiles::putPagesInPlace() {
  // The first page (written first) goes in place last.
  for (std::size_t k = 0; k < ready_.size(); ++k) {
    io::FileReplacement& page = ready_[(k + 1) % ready_.size()];
    path_ = page.target();
    if (const io::FileError error = page.commit()) return fail(error);
  }
  ready_.clear();
  path_ = outputFile_;
  // The further pages of an earlier, longer index of this name.
  for (std::size_t page = std::max<std::size_t>(pagesWritten_, 1);; ++page) {
    const std::string stale = pagePath(outputFile_, page);
    if (!isPageOfThisIndex(stale) || ::unlink(stale.c_str()) != 0) break;
  }
  return true;
}

std::string pagePath(const std::string& outputFile, std::size_t page) {
  if (page == 0) return outputFile;
  const std::filesystem::path path(outputFile);
  const std::string name =
      path.stem().string() + "_" + std::to_string(page + 1) + path.extension().string();
  return (path.parent_path() / name).string();
}

std::string linkTo(const std::string& indexFolder, const std::string& textPath) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path text = fs::absolute(textPath, error).lexically_normal();
  const fs::path folder =
      fs::absolute(indexFolder.empty() ? "." : indexFolder, error).lexically_normal();
  fs::path relative = text.lexically_relative(folder);
  const bool useRelative = !relative.empty();
  const std::string target = useRelative ? relative.generic_string() : text.generic_string();
  std::string out = useRelative ? "" : "file://";
  // A relative link whose first segment holds a colon would be read as an
  // address with a scheme ("javascript:...", "https:..."): "./" keeps it a path.
  if (useRelative && target.substr(0, target.find('/')).find(':') != std::string::npos) out = "./";
  static const char* hex = "0123456789ABCDEF";
  // Bytes of whole UTF-8 characters beyond ASCII that follow.
  std::size_t letterBytes = 0;
  for (std::size_t i = 0; i < target.size(); ++i) {
    const char c = target[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && letterBytes == 0)
      letterBytes = validUtf8Prefix(std::string_view(target).substr(i, byte >= 0xF0   ? 4
                                                                       : byte >= 0xE0 ? 3
                                                                                      : 2));
    // What an address gives a meaning to (or cannot hold) is escaped, and
    // so is a byte that is not UTF-8 (the browser would read a U+FFFD); the
    // rest of the path, letters beyond ASCII included, stays as it is.
    const bool letter = letterBytes > 0;
    if (letter) --letterBytes;
    if (byte <= ' ' || byte == 0x7F || (byte >= 0x80 && !letter) ||
        std::string_view("%#?\"<>\\`{}|^[]").find(c) != std::string_view::npos) {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

// By dictionary form: a row whose forms could be of another dictionary form
// too is marked.
bool isAmbiguous(const std::vector<ItemForm>& forms) {
  return std::any_of(forms.begin(), forms.end(),
                     [](const ItemForm& form) { return !form.others.empty(); });
}

std::size_t formsBound(const std::vector<ItemForm>& forms) {
  std::size_t bound = 32;
  for (const ItemForm& form : forms) {
    bound += form.form.size() * 6 + 32;
    for (const std::string& other : form.others) bound += other.size() * 6 + 4;
  }
  return bound;
}

// The cell of the forms seen: "дом 3, дома 2, стали 1 (or сталь)".
template <typename Put, typename PutNumber>
void putForms(const std::vector<ItemForm>& forms, Put& put, PutNumber& putNumber) {
  put("<td class=\"f\">");
  for (std::size_t k = 0; k < forms.size(); ++k) {
    if (k > 0) put(", ");
    escapeHtml(forms[k].form, put);
    put(" ");
    putNumber(forms[k].count);
    for (std::size_t o = 0; o < forms[k].others.size(); ++o) {
      put(o == 0 ? " (or " : ", ");
      escapeHtml(forms[k].others[o], put);
    }
    if (!forms[k].others.empty()) put(")");
  }
  put("</td>");
}

// Rows go in blocks of their own table inside a box the viewer lays out
// only when it scrolls into view, with fixed column widths: the index of
// the whole shared corpus (146,485 rows) then opens in the results window
// in 1.7 s instead of 33 s.
constexpr std::size_t kRowsPerBlock = 1000;
constexpr std::size_t kLegendPiece = 64 * 1024;

// What every page of one index shares: the links of the texts, the chart,
// the column layout.
class IndexPages {
 public:
  IndexPages(const Tabulation& tabulation, const IndexSettings& settings, PostingShare* share);

  bool render(IndexOutput& output);

 private:
  void appendHead(std::string& out, std::size_t page) const;
  void appendFields(std::string& out) const;
  bool writeLegend(IndexOutput& output) const;
  bool writeRows(IndexOutput& output, std::size_t first, std::size_t last);
  // The texts a row links to: those with the highest counts, in the order shown.
  struct RowLinks {
    Posting shown[kLinksPerRow];
    std::size_t count = 0;
  };
  bool readLinks(PostingReader& reader, std::size_t from, std::size_t to,
                 std::vector<RowLinks>& links);
  std::size_t rowsBound(std::size_t from, std::size_t to, const std::vector<RowLinks>& links) const;
  char* putRows(char* at, std::size_t from, std::size_t to,
                const std::vector<RowLinks>& links) const;
  bool startsBlock(std::size_t k) const { return (k - pageFirst_) % kRowsPerBlock == 0; }

  const Tabulation& tabulation_;
  const IndexSettings& settings_;
  PostingShare* share_;
  const std::vector<IndexItem>& items_;
  std::size_t perPage_ = 0, pages_ = 1, inputCount_ = 0;
  std::string base_, baseLink_, chart_, columns_, blockStart_;
  // The cell that opens a row's full list of texts, up to its number, for
  // each page of the rows' texts; the rows' first on each page.
  std::vector<std::string> moreLinks_;
  std::vector<std::size_t> rowPageStarts_;
  std::size_t longestMoreLink_ = 0;
  const std::string blockEnd_ = "</table></div>\n";
  // Each text's link cell up to its count, "<td><a href=...>T1</a> ", all
  // in one buffer: strings of their own took 130 bytes a text (100,000
  // texts: 13 MB).
  std::string cellBytes_;
  std::vector<std::size_t> cellStarts_;  // of each text's cell, then their end
  std::string_view cell(std::size_t text) const {
    return std::string_view(cellBytes_)
        .substr(cellStarts_[text], cellStarts_[text + 1] - cellStarts_[text]);
  }
  std::size_t pageFirst_ = 0;
  bool byForm_ = false;  // a cell of the forms seen after the frequency
  // Rows go out in batches made in a buffer that is reused (not zeroed).
  struct RowBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::string_view rows;
    std::vector<RowLinks> links;  // of the rows being made
  };
  void makeRows(RowBuffer& buffer, std::size_t from, std::size_t to) const;
  RowBuffer ours_, theirs_;
};

IndexPages::IndexPages(const Tabulation& tabulation, const IndexSettings& settings,
                       PostingShare* share)
    : tabulation_(tabulation), settings_(settings), share_(share), items_(tabulation.items) {
  const Options& o = settings.options;
  perPage_ = o.TopCount > 0 ? static_cast<std::size_t>(o.TopCount) : items_.size();
  pages_ = perPage_ == 0 ? 1 : std::max<std::size_t>(1, (items_.size() + perPage_ - 1) / perPage_);
  // Links start from the folder that holds all texts (the page's base), so
  // each one carries only the part of the path that differs.
  const std::string indexFolder = std::filesystem::path(settings.outputFile).parent_path().string();
  base_ = commonFolder(tabulation, indexFolder.empty() ? "." : indexFolder).string();
  baseLink_ = linkTo(indexFolder, base_);
  if (baseLink_ == ".") baseLink_.clear();
  if (!baseLink_.empty() && baseLink_.back() != '/') baseLink_.push_back('/');
  for (const TextReport& text : tabulation.texts) inputCount_ += text.set == TextSet::Input;

  cellStarts_.reserve(tabulation.texts.size() + 1);
  for (const TextReport& text : tabulation.texts) {  // in order of their numbers
    cellStarts_.push_back(cellBytes_.size());
    cellBytes_ += "<td><a href=\"";
    appendEscaped(cellBytes_, linkTo(base_, text.path));
    cellBytes_ += "\">" + textLabel(text, inputCount_) + "</a> ";
  }
  cellStarts_.push_back(cellBytes_.size());
  cellBytes_.shrink_to_fit();
  rowPageStarts_ = rowPageStarts(items_.size(), [this](std::size_t k) { return items_[k].texts; });
  for (std::size_t page = 0; page < rowPageStarts_.size(); ++page) {
    std::string& link = moreLinks_.emplace_back("<td><a href=\"");
    appendEscaped(link, linkTo(base_, rowTextsPagePath(settings.outputFile, page)));
    link += "#r";
    longestMoreLink_ = std::max(longestMoreLink_, link.size());
  }
  appendChart(chart_, items_);
  byForm_ = tabulation.byDictionaryForm && tabulation.forms.size() == items_.size();
  columns_ = "<colgroup><col class=\"n\"><col><col class=\"n\">";
  if (byForm_) columns_ += "<col class=\"f\">";
  for (std::size_t c = 0; c <= kLinksPerRow; ++c) columns_ += "<col class=\"t\">";
  columns_ += "</colgroup>";
  blockStart_ = "<div class=\"rows\"><table class=\"idx\">" + columns_ + "\n";
}

void IndexPages::appendHead(std::string& out, std::size_t page) const {
  out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n";
  out += pageMark(std::filesystem::path(settings_.outputFile).filename().string());
  out += '\n';
  if (!baseLink_.empty()) {
    out += "<base href=\"";
    appendEscaped(out, baseLink_);
    out += "\">\n";
  }
  out += "<title>Word Index";
  if (pages_ > 1) out += " (" + std::to_string(page + 1) + "/" + std::to_string(pages_) + ")";
  out +=
      "</title>\n<style>body{font-family:sans-serif;font-size:14px}"
      "table.idx{border-collapse:collapse;table-layout:fixed;width:100%}"
      "table.idx col.n{width:5em}table.idx col.t{width:7em}"
      "div.rows{content-visibility:auto;contain-intrinsic-size:auto 22000px}"
      "table.idx td{padding:1px 6px;border-bottom:1px solid #ddd;overflow-wrap:anywhere}"
      "table.idx td:nth-child(3){text-align:right}table.nav td{padding:2px 6px}"
      "dl.head dt{float:left;clear:left;width:11em;color:#555}dl.head dd{margin-left:12em}"
      "ol.legend{font-size:12px;columns:2}";
  if (!settings_.options.UnicodeFont.empty())
    out += "table.idx td:nth-child(2){font-family:'" + cssFontName(settings_.options.UnicodeFont) +
           "'}";
  if (byForm_)
    out +=
        "table.idx col.f{width:30%}tr.ambiguous td:nth-child(2)::after{content:\" ?\";"
        "color:#a00}";
  out += "</style></head>\n<body>\n<h1>Word Index</h1>\n";
}

void IndexPages::appendFields(std::string& out) const {
  const Tabulation& t = tabulation_;
  const auto field = [&](std::string_view name, std::string_view value) {
    out += "<dt>";
    out += name;
    out += "</dt><dd>";
    appendEscaped(out, value);
    out += "</dd>";
  };
  out += "<dl class=\"head\">";
  field("Project", settings_.projectFile);
  field("Date", settings_.date);
  field("Input texts", std::to_string(t.textsRead[0]) + " read of " + std::to_string(inputCount_));
  field("Exclusion texts", t.exclusionsRead ? std::to_string(t.textsRead[1]) + " read of " +
                                                  std::to_string(t.texts.size() - inputCount_)
                                            : std::string("not read (no operation)"));
  field("Running words",
        std::to_string(t.runningWords[0]) +
            (t.exclusionsRead ? " (exclusions: " + std::to_string(t.runningWords[1]) + ")"
                              : std::string()));
  field("Distinct items",
        std::to_string(t.matchingItems) + (items_.size() != t.matchingItems
                                               ? " (" + std::to_string(items_.size()) + " shown)"
                                               : std::string()));
  field("Options", optionsSummary(settings_.options, settings_.templates));
  out += "</dl>\n";
}

// The legend: a list, not a table, so its links start no markup. Written
// in pieces: with many texts it is megabytes long.
bool IndexPages::writeLegend(IndexOutput& output) const {
  std::string out = "<details><summary>Texts</summary><ol class=\"legend\">";
  for (const TextReport& text : tabulation_.texts) {
    const std::string label = textLabel(text, inputCount_);
    // The cell's anchor, without the cell, the label and the anchor's end.
    const std::string_view anchor = cell(text.number).substr(4);
    out += "<li>" + label + " ";
    out += anchor.substr(0, anchor.size() - label.size() - 5);
    appendEscaped(out, text.path);
    out += "</a>";
    if (!text.read) {
      out += " (not read: ";
      appendEscaped(out, text.error);
      out += ")";
    }
    out += "</li>";
    if (out.size() >= kLegendPiece) {
      if (!output.write(out)) return false;
      out.clear();
    }
  }
  out += "</ol></details>\n";
  return output.write(out);
}

// At most the size of rows [from, to): each one's fixed markup with numbers
// of 20 digits, the item with every byte escaped, its link cells, and the
// block markup before it.
std::size_t IndexPages::rowsBound(std::size_t from, std::size_t to,
                                  const std::vector<RowLinks>& links) const {
  std::size_t bound = 0;
  for (std::size_t k = from; k < to; ++k) {
    bound += 128 + items_[k].text.size() * 6 + (byForm_ ? formsBound(tabulation_.forms[k]) : 0) +
             longestMoreLink_ + 64 + (startsBlock(k) ? blockEnd_.size() + blockStart_.size() : 0);
    const RowLinks& row = links[k - from];
    for (std::size_t s = 0; s < row.count; ++s) bound += cell(row.shown[s].text).size() + 32;
  }
  return bound;
}

// The links of rows [from, to), read from `reader` (which stands at `from`):
// of each row the texts with the highest counts, which come first.
bool IndexPages::readLinks(PostingReader& reader, std::size_t from, std::size_t to,
                           std::vector<RowLinks>& links) {
  links.resize(to - from);
  std::span<const Posting> postings;
  for (RowLinks& row : links) {
    if (!reader.next(postings)) return false;
    row.count = std::min(kLinksPerRow, postings.size());
    std::copy_n(postings.begin(), row.count, row.shown);
  }
  return true;
}

// The rows of items [from, to) with their links, written from `at` on (room
// for rowsBound(from, to) bytes); returns their end. Rows are written
// through a pointer: appending piece by piece to a string was 9% of a run
// over the Russian corpus (25 MB of rows).
char* IndexPages::putRows(char* at, std::size_t from, std::size_t to,
                          const std::vector<RowLinks>& links) const {
  const auto put = [&](std::string_view piece) {
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  };
  const auto putNumber = [&](std::uint64_t value) { at = std::to_chars(at, at + 20, value).ptr; };
  for (std::size_t k = from; k < to; ++k) {
    // Items lie anywhere in the table's keys: one asked for some rows
    // ahead is in the cache when its row is made.
    if (k + kRowsAhead < to) __builtin_prefetch(items_[k + kRowsAhead].text.data());
    const IndexItem& item = items_[k];
    if (startsBlock(k)) {
      if (k != pageFirst_) put(blockEnd_);
      put(blockStart_);
    }
    put(byForm_ && isAmbiguous(tabulation_.forms[k]) ? "<tr class=\"ambiguous\"><td>" : "<tr><td>");
    putNumber(k + 1);
    put("</td><td>");
    escapeHtml(item.text, put);
    put("</td><td>");
    putNumber(item.frequency);
    put("</td>");
    if (byForm_) putForms(tabulation_.forms[k], put, putNumber);
    const RowLinks& row = links[k - from];
    for (std::size_t s = 0; s < row.count; ++s) {
      put(cell(row.shown[s].text));
      putNumber(row.shown[s].count);
      put("</td>");
    }
    if (item.texts > row.count) {
      put(moreLinks_[rowPageOf(rowPageStarts_, k)]);
      putNumber(k + 1);
      put("\">+");
      putNumber(item.texts - row.count);
      put("</a></td>");
    }
    put("</tr>\n");
  }
  return at;
}

void IndexPages::makeRows(RowBuffer& buffer, std::size_t from, std::size_t to) const {
  const std::size_t bound = rowsBound(from, to, buffer.links);
  if (buffer.capacity < bound) {
    buffer.bytes.reset(new char[bound]);
    buffer.capacity = bound;
  }
  char* start = buffer.bytes.get();
  buffer.rows = std::string_view(
      start, static_cast<std::size_t>(putRows(start, from, to, buffer.links) - start));
}

// The rows of a page in batches; on a long page every other batch is made
// on another core meanwhile.
bool IndexPages::writeRows(IndexOutput& output, std::size_t first, std::size_t last) {
  pageFirst_ = first;
  const bool share = last - first >= kRowsToShare;
  PostingReader reader = tabulation_.postings(first, share_);
  for (std::size_t from = first; from < last;) {
    const std::size_t middle = std::min(last, from + kRowsPerBatch);
    const std::size_t to = share ? std::min(last, middle + kRowsPerBatch) : middle;
    if (!readLinks(reader, from, middle, ours_.links) ||
        !readLinks(reader, middle, to, theirs_.links)) {
      output.abandon("cannot read the texts of the items back: " + reader.error());
      return false;
    }
    std::thread helper;
    if (to > middle) helper = std::thread([&] { makeRows(theirs_, middle, to); });
    makeRows(ours_, from, middle);
    const bool written = output.write(ours_.rows);
    if (helper.joinable()) helper.join();
    if (!written || (to > middle && !output.write(theirs_.rows))) return false;
    from = to;
  }
  return true;
}

bool IndexPages::render(IndexOutput& output) {
  for (std::size_t page = 0; page < pages_; ++page) {
    const std::size_t first = page * perPage_;
    const std::size_t last = std::min(items_.size(), first + perPage_);
    std::string out;
    appendHead(out, page);
    appendFields(out);
    out += chart_;
    if (!output.startPage(pagePath(settings_.outputFile, page)) || !output.write(out)) return false;
    out.clear();
    // The legend of texts stands on the first page only: with many texts
    // it would otherwise fill every page.
    if (page == 0) {
      if (!writeLegend(output)) return false;
    } else {
      out += "<p>The texts T1, T2, ... are listed on page 1.</p>\n";
    }
    if (pages_ > 1) appendNavbar(out, base_, settings_, pages_, page);
    out += "<table class=\"idx\">" + columns_ + "\n<tr><th>#</th><th>Item</th><th>Freq.</th>" +
           (byForm_ ? "<th>Forms seen</th>" : "") + "<th colspan=\"" +
           std::to_string(kLinksPerRow + 1) + "\">Texts</th></tr>\n</table>\n";
    if (!output.write(out) || !writeRows(output, first, last)) return false;
    out.clear();
    if (last > first) out += blockEnd_;
    if (pages_ > 1) appendNavbar(out, base_, settings_, pages_, page);
    out += "</body></html>\n";
    if (!output.write(out) || !output.endPage()) return false;
  }
  return true;
}

}  // namespace

bool renderIndex(const Tabulation& tabulation, const IndexSettings& settings, IndexOutput& output,
                 PostingShare* share) {
  return IndexPages(tabulation, settings, share).render(output);
}

std::vector<std::string> formsInCell(std::string_view cell) {
  // Each form is the first word of an entry; entries are apart by commas
  // outside the parentheses of the other dictionary forms.
  std::vector<std::string> forms;
  std::string entry;
  int depth = 0;
  const auto takeEntry = [&] {
    const std::string_view trimmed = trimBlanks(entry);
    if (const std::string form(trimmed.substr(0, trimmed.find(' '))); !form.empty())
      forms.push_back(form);
    entry.clear();
  };
  for (char c : cell) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (c == ',' && depth <= 0)
      takeEntry();
    else
      entry.push_back(c);
  }
  takeEntry();
  return forms;
}

}  // namespace quistrel::engine
