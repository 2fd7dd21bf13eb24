// The marked copy's HTML: a plain text laid out in <pre>, or an HTML page with
// anchors added to its text only.
#include <algorithm>

#include "core/markup/item_matcher.h"
#include "core/markup/markup.h"
#include "core/text/htmlelements.h"
#include "core/text/strings.h"

namespace quistrel::markup {

namespace {

constexpr std::string_view kCharsetMeta = "<meta charset=\"utf-8\">";
constexpr std::string_view kAnchorStyle = "background-color:#ffff00;color:#000000";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void appendAnchorOpen(std::string& out, int number) {
  out += "<span id=\"ZB_";
  out += std::to_string(number);
  out += "\" style=\"";
  out += kAnchorStyle;
  out += "\">";
}

// The highlight of an occurrence's later pieces, when markup splits it.
void appendContinuationOpen(std::string& out) {
  out += "<span style=\"";
  out += kAnchorStyle;
  out += "\">";
}

// Escapes markup characters; control characters other than tab and line ends
// become U+FFFD so that a binary source still gives a well-formed page.
void appendEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  const auto flush = [&](std::size_t upTo) { out.append(text.substr(plain, upTo - plain)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::string_view replacement;
    switch (c) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '"':
        replacement = "&quot;";
        break;
      case '\'':
        replacement = "&#39;";
        break;
      case '\t':
      case '\n':
      case '\r':
        continue;
      default:
        if (c >= 0x20 && c != 0x7F) continue;
        replacement = kReplacement;
    }
    flush(i);
    out += replacement;
    plain = i + 1;
  }
  flush(text.size());
}

// The copy as it grows: with a sink, what is complete goes out whenever a
// megabyte has gathered, so the copy is never held whole.
class PageBuffer {
 public:
  PageBuffer(MarkedText& page, const PageSink& sink) : out(page.html), page_(page), sink_(sink) {}
  bool due() const { return sink_ && out.size() >= kSpillBytes; }
  void spill() {
    if (!page_.stopped && !out.empty()) page_.stopped = !sink_(out);
    out.clear();
  }
  void end() {
    if (sink_) spill();
  }
  bool stopped() const { return page_.stopped; }

  std::string& out;

 private:
  static constexpr std::size_t kSpillBytes = std::size_t{1} << 20;
  MarkedText& page_;
  const PageSink& sink_;
};

// Copies plain `text` escaped, wrapping each occurrence; the text between
// occurrences goes in pieces of a megabyte at most.
void appendMarked(PageBuffer& page, std::string_view text, const ItemMatcher& matcher,
                  int& anchors) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::size_t done = 0;
  const auto copyUpTo = [&](std::size_t end) {
    while (done < end && !page.stopped()) {
      const std::size_t piece = std::min(kPiece, end - done);
      appendEscaped(page.out, text.substr(done, piece));
      done += piece;
      if (page.due()) page.spill();
    }
  };
  matcher.find(text, false, [&](const Occurrence& occurrence) {
    copyUpTo(occurrence.begin);
    appendAnchorOpen(page.out, ++anchors);
    appendEscaped(page.out, text.substr(occurrence.begin, occurrence.end - occurrence.begin));
    page.out += "</span>";
    done = occurrence.end;
    if (page.due()) page.spill();
    return !page.stopped();
  });
  copyUpTo(text.size());
}

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool startsWithIgnoringCase(std::string_view text, std::size_t pos, std::string_view lowerPrefix) {
  if (text.size() - pos < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = text[pos + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

struct StartTag {
  std::string name;  // lower case
  std::size_t end;   // just past ">", or the text's end when it is cut off
  bool declaresCharset = false;
  std::size_t ownAnchorIdAt = std::string_view::npos;  // an id beginning "ZB_"
};

// Reads attributes the way browsers do, so that a ">" inside a quoted value
// does not end the tag.
StartTag readStartTag(std::string_view html, std::size_t lt) {
  StartTag tag;
  std::size_t i = lt + 1;
  while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != '/' && html[i] != '>') ++i;
  tag.name = asciiLower(html.substr(lt + 1, i - lt - 1));
  while (true) {
    while (i < html.size() && (isHtmlSpace(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) {
      tag.end = html.size();
      return tag;
    }
    if (html[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    const std::size_t nameStart = i++;
    while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != '/' && html[i] != '>' &&
           html[i] != '=') {
      ++i;
    }
    const std::string attribute = asciiLower(html.substr(nameStart, i - nameStart));
    while (i < html.size() && isHtmlSpace(html[i])) ++i;
    if (i >= html.size() || html[i] != '=') continue;
    ++i;
    while (i < html.size() && isHtmlSpace(html[i])) ++i;
    std::size_t valueStart = i;
    std::size_t valueEnd;
    if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
      valueStart = i + 1;
      valueEnd = html.find(html[i], valueStart);
      if (valueEnd == std::string_view::npos) valueEnd = html.size();
      i = std::min(valueEnd + 1, html.size());
    } else {
      while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != '>') ++i;
      valueEnd = i;
    }
    const std::string_view value = html.substr(valueStart, valueEnd - valueStart);
    if (tag.name == "meta" && (attribute == "charset" || (attribute == "http-equiv" &&
                                                          asciiLower(value) == "content-type"))) {
      tag.declaresCharset = true;
    }
    if (attribute == "id" && startsWithIgnoringCase(value, 0, "zb_"))
      tag.ownAnchorIdAt = valueStart;
  }
}

// Elements whose content is not marked: raw text (script, style), text the
// page does not show as such (title, textarea), and places where a SPAN would be
// dropped or not counted as one (select, svg, math).
bool keepsContentUnmarked(std::string_view name) {
  for (const std::string_view raw :
       {"script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes", "noscript",
        "select", "svg", "math", "plaintext"}) {
    if (name == raw) return true;
  }
  return false;
}

// Whether the text before an element's tag and after it read as one run, as
// the engine reads them: not across elements that break a line, nor into
// or out of text shown but not marked. Scripts and styles are not shown
// at all, and the text runs on across them.
bool textRunsOnAcross(std::string_view name) {
  if (name == "script" || name == "style") return true;
  return !name.empty() && !isParagraphElement(name) && !isLineElement(name) &&
         !keepsContentUnmarked(name);
}

// Where "</name" begins (followed by a blank, "/" or ">"), or npos.
std::size_t findClosingTag(std::string_view html, std::size_t from, std::string_view name) {
  const std::string closing = "</" + std::string(name);
  while ((from = html.find("</", from)) != std::string_view::npos) {
    const std::size_t after = from + closing.size();
    if (startsWithIgnoringCase(html, from, closing) &&
        (after >= html.size() || isHtmlSpace(html[after]) || html[after] == '/' ||
         html[after] == '>')) {
      return from;
    }
    from += 2;
  }
  return std::string_view::npos;
}

}  // namespace

MarkedText markPlainText(std::string_view text, std::string_view item, std::string_view title,
                         const PageSink& sink) {
  MarkedText result;
  PageBuffer page(result, sink);
  std::string& out = page.out;
  if (!sink) out.reserve(text.size() + text.size() / 16 + 256);
  out += "<!DOCTYPE html>\n<html><head>";
  out += kCharsetMeta;
  out += "<title>";
  appendEscaped(out, toUtf8(title, CodePage::Utf8));  // a file name may be any bytes
  // The line break after <pre> keeps a first empty line of the text, which the
  // parser would otherwise drop.
  out += "</title></head>\n<body><pre style=\"white-space:pre-wrap\">\n";
  appendMarked(page, text, ItemMatcher(item), result.anchors);
  out += "</pre></body></html>\n";
  page.end();
  return result;
}

MarkedText markHtml(std::string_view html, std::string_view item, const PageSink& sink) {
  MarkedText result;
  PageBuffer page(result, sink);
  std::string& out = page.out;
  if (!sink) out.reserve(html.size() + html.size() / 16 + 256);
  const ItemMatcher matcher(item);
  std::vector<Occurrence> scratch;
  bool metaWritten = false;
  std::size_t metaPlace = 0;  // in `out`: after a leading doctype
  std::size_t textStart = 0;
  std::size_t pos = 0;

  // Text reads on across an element that breaks no line ("<b>wo</b>rd" is
  // the word "word", as the engine counts it): the pieces of such a run
  // wait, each with the markup after it, until the run ends. An occurrence
  // across markup is then marked piece by piece, its first piece carrying
  // the anchor.
  struct Piece {
    std::string_view text;
    std::string_view markupAfter;
  };
  std::vector<Piece> run;
  std::string joined;
  // What is written goes out before the page's charset declaration has been
  // met only with our own declaration put in front.
  const auto spillWhenDue = [&] {
    if (!page.due()) return;
    if (!metaWritten) out.insert(metaPlace, kCharsetMeta);
    metaWritten = true;
    page.spill();
  };
  const auto endRun = [&] {
    joined.clear();
    for (const Piece& piece : run) joined.append(piece.text);
    scratch.clear();
    matcher.find(joined, true, scratch);
    std::size_t at = 0,
                next = 0;  // where the piece begins in `joined`; the next occurrence to write
    for (const Piece& piece : run) {
      const std::size_t end = at + piece.text.size();
      std::size_t done = at;
      for (std::size_t k = next; k < scratch.size() && scratch[k].begin < end; ++k) {
        const std::size_t from = std::max(scratch[k].begin, at), to = std::min(scratch[k].end, end);
        if (from == to) continue;  // no text of it here (between two tags)
        out.append(joined, done, from - done);
        if (scratch[k].begin >= at)
          appendAnchorOpen(out, ++result.anchors);
        else
          appendContinuationOpen(out);
        out.append(joined, from, to - from);
        out += "</span>";
        done = to;
        spillWhenDue();
      }
      while (next < scratch.size() && scratch[next].end <= end) ++next;
      out.append(joined, done, end - done);
      out.append(piece.markupAfter);
      at = end;
    }
    run.clear();
  };
  // The text up to `markupStart`, then `markup`; reading goes on at `resume`.
  const auto take = [&](std::size_t markupStart, std::string_view markup, bool textRunsOn,
                        std::size_t resume) {
    run.push_back(Piece{html.substr(textStart, markupStart - textStart), {}});
    if (textRunsOn) {
      run.back().markupAfter = markup;
    } else {
      endRun();
      out.append(markup);
    }
    pos = textStart = resume;
  };
  const auto markupUpTo = [&](std::size_t from, std::size_t to) {
    return html.substr(from, to - from);
  };
  const auto skipPast = [&](std::size_t from, std::string_view terminator) {
    const std::size_t found = html.find(terminator, from);
    return found == std::string_view::npos ? html.size() : found + terminator.size();
  };

  while ((pos = html.find('<', pos)) != std::string_view::npos && !page.stopped()) {
    if (run.empty()) spillWhenDue();
    const std::size_t lt = pos;
    const char next = lt + 1 < html.size() ? html[lt + 1] : '\0';
    if (html.substr(lt, 4) == "<!--") {
      const std::size_t end = skipPast(lt + 4, "-->");
      take(lt, markupUpTo(lt, end), true, end);  // a comment is not shown: the text runs on
    } else if (next == '!' || next == '?') {
      const bool doctype = startsWithIgnoringCase(html, lt, "<!doctype");
      const std::size_t end = skipPast(lt + 2, ">");
      take(lt, markupUpTo(lt, end), false, end);
      if (doctype && metaPlace == 0) metaPlace = out.size();
    } else if (next == '/' && lt + 2 < html.size() && isAsciiAlpha(html[lt + 2])) {
      const std::size_t end = skipPast(lt + 2, ">");
      std::size_t nameEnd = lt + 2;
      while (nameEnd < end && !isHtmlSpace(html[nameEnd]) && html[nameEnd] != '/' &&
             html[nameEnd] != '>')
        ++nameEnd;
      take(lt, markupUpTo(lt, end), textRunsOnAcross(asciiLower(markupUpTo(lt + 2, nameEnd))), end);
    } else if (isAsciiAlpha(next)) {
      const StartTag tag = readStartTag(html, lt);
      if (tag.declaresCharset) {
        // Replaced by our own declaration: the copy is UTF-8 whatever the source said.
        take(lt, {}, false, tag.end);
        if (!metaWritten) out += kCharsetMeta;
        metaWritten = true;
        continue;
      }
      if (tag.ownAnchorIdAt != std::string_view::npos) {
        // The page's own "ZB_" ids would break the numbering the viewer counts.
        take(lt, markupUpTo(lt, tag.ownAnchorIdAt), false, tag.ownAnchorIdAt);
        out += "page-";
        take(tag.ownAnchorIdAt, markupUpTo(tag.ownAnchorIdAt, tag.end), false, tag.end);
      } else {
        take(lt, markupUpTo(lt, tag.end), textRunsOnAcross(tag.name), tag.end);
      }
      if (tag.name == "head" && !metaWritten) {
        endRun();
        out += kCharsetMeta;
        metaWritten = true;
      }
      if (keepsContentUnmarked(tag.name) && pos < html.size()) {
        std::size_t closing =
            tag.name == "plaintext" ? std::string_view::npos : findClosingTag(html, pos, tag.name);
        if (closing == std::string_view::npos) closing = html.size();
        take(pos, markupUpTo(pos, closing), textRunsOnAcross(tag.name), closing);
      }
    } else {
      ++pos;  // a "<" that begins no markup is text
    }
  }
  take(html.size(), {}, false, html.size());
  if (!metaWritten) out.insert(metaPlace, kCharsetMeta);
  page.end();
  return result;
}

}  // namespace quistrel::markup
