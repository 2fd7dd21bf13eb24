// The marked copy's HTML: a plain text laid out in <pre>, or an HTML page with
// anchors added to its text only.
#include <algorithm>
#include <deque>

#include "core/markup/item_matcher.h"
#include "core/markup/markup.h"
#include "core/markup/pagesyntax.h"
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

bool startsWithIgnoringCase(std::string_view text, std::size_t pos, std::string_view lowerPrefix) {
  return asciiLower(text.substr(pos, lowerPrefix.size())) == lowerPrefix;
}

// Elements whose content the browser reads as raw text: no markup in it.
bool isRawTextElement(std::string_view name) {
  for (const std::string_view raw : {"script", "style", "title", "textarea", "xmp", "iframe",
                                     "noembed", "noframes", "plaintext"}) {
    if (name == raw) return true;
  }
  return false;
}

// Elements whose text is not marked though their markup is read: a SPAN would
// be dropped there (select), break out of them (svg, math), or not be part of
// the page (template). The viewer runs no scripts, so <noscript> is ordinary.
bool isUnmarkedContainer(std::string_view name) {
  return name == "select" || name == "svg" || name == "math" || name == "template";
}

// Whether the text before an element's tag and after it read as one run, as
// the engine reads them: not across elements that break a line, nor into
// or out of text shown but not marked. Scripts and styles are not shown
// at all, and the text runs on across them.
bool textRunsOnAcross(std::string_view name) {
  if (name == "script" || name == "style") return true;
  return !name.empty() && !isParagraphElement(name) && !isLineElement(name) &&
         !isRawTextElement(name) && !isUnmarkedContainer(name);
}

// Raw text with no "<" that could open markup: the viewer reads it as text
// whether or not it takes the element for one with raw text (inside svg it
// does not), so no tag can hide in it. A title's or textarea's references are read, a style's "<"
// is written as CSS writes it (its "<!--" means nothing to CSS), and other raw
// text, never shown as markup, gets a look-alike.
std::string withoutTagOpenings(std::string_view text, std::string_view element) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : ' ';
    if (text[i] != '<' || !(isAsciiAlpha(next) || next == '/' || next == '!' || next == '?')) {
      out += text[i];
    } else if (element == "title" || element == "textarea") {
      out += "&lt;";
    } else if (element != "style") {
      out += "\xEF\xBC\x9C";  // U+FF1C FULLWIDTH LESS-THAN SIGN
    } else if (text.substr(i, 4) == "<!--") {
      i += 3;
    } else {
      out += "\\3c ";
    }
  }
  return out;
}

// The tag as written, with every id the viewer could take for one of the
// anchors ("ZB_..." in any case and spelling, and a link's name, which a
// fragment also reaches) turned into "page-ZB_..."; empty when there is none.
std::string withoutForeignAnchors(std::string_view html, std::size_t lt, const Tag& tag) {
  std::string out;
  std::size_t done = lt;
  for (const TagAttribute& attribute : tag.attributes) {
    const bool reachedByFragment =
        attribute.name == "id" || (attribute.name == "name" && tag.name == "a");
    if (!reachedByFragment ||
        !readsAsAnchorId(
            html.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin))) {
      continue;
    }
    out.append(html, done, attribute.valueBegin - done);
    out += "page-";
    done = attribute.valueBegin;
  }
  if (done != lt) out.append(html, done, tag.end - done);
  return out;
}

bool declaresCharset(std::string_view html, const Tag& tag) {
  if (tag.name != "meta") return false;
  for (const TagAttribute& attribute : tag.attributes) {
    const std::string value =
        asciiLower(html.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin));
    if (attribute.name == "charset" || (attribute.name == "http-equiv" && value == "content-type"))
      return true;
  }
  return false;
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
  std::deque<std::string> rewritten;  // markup changed from the page's, until its run is out
  // Inside an element whose text is not marked: its name and how deep.
  std::string unmarkedElement;
  int unmarkedDepth = 0;
  const auto endRun = [&] {
    joined.clear();
    for (const Piece& piece : run) joined.append(piece.text);
    scratch.clear();
    if (unmarkedDepth == 0) matcher.find(joined, true, scratch);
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
    if (textRunsOn && unmarkedDepth == 0) {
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
  const auto keep = [&](std::string markup) -> std::string_view {
    return rewritten.emplace_back(std::move(markup));
  };
  const auto countUnmarked = [&](const Tag& tag) {
    if (unmarkedDepth > 0 && tag.name == unmarkedElement) {
      unmarkedDepth += tag.closing ? -1 : 1;
    } else if (unmarkedDepth == 0 && !tag.closing && !tag.selfClosing &&
               isUnmarkedContainer(tag.name)) {
      unmarkedElement = tag.name;
      unmarkedDepth = 1;
    }
  };

  // Every "<" is read as the viewer's parser reads it: a tag, a comment or
  // raw text that this reading takes for something else could hide an id the
  // viewer would take for one of the anchors.
  while ((pos = html.find('<', pos)) != std::string_view::npos && !page.stopped()) {
    if (run.empty()) {
      spillWhenDue();
      rewritten.clear();
    }
    const std::size_t lt = pos;
    const char next = lt + 1 < html.size() ? html[lt + 1] : '\0';
    const bool endTagOpen = next == '/' && lt + 2 < html.size();
    if (html.substr(lt, 4) == "<!--") {
      const std::size_t end = commentEnd(html, lt);
      take(lt, markupUpTo(lt, end), true, end);  // a comment is not shown: the text runs on
    } else if (next == '!' || next == '?' || (endTagOpen && !isAsciiAlpha(html[lt + 2]))) {
      // A declaration, or a comment in the wrong form ("<?...>", "</ ...>"): up to ">".
      const bool doctype = startsWithIgnoringCase(html, lt, "<!doctype");
      const std::size_t end = skipPast(lt + 2, ">");
      take(lt, markupUpTo(lt, end), false, end);
      if (doctype && metaPlace == 0) metaPlace = out.size();
    } else if (endTagOpen) {
      const Tag tag = readTag(html, lt);
      take(lt, markupUpTo(lt, tag.end), textRunsOnAcross(tag.name), tag.end);
      countUnmarked(tag);
    } else if (isAsciiAlpha(next)) {
      const Tag tag = readTag(html, lt);
      if (declaresCharset(html, tag)) {
        // Replaced by our own declaration: the copy is UTF-8 whatever the source said.
        take(lt, {}, false, tag.end);
        if (!metaWritten) out += kCharsetMeta;
        metaWritten = true;
        continue;
      }
      std::string renamed = withoutForeignAnchors(html, lt, tag);
      take(lt, renamed.empty() ? markupUpTo(lt, tag.end) : keep(std::move(renamed)),
           textRunsOnAcross(tag.name), tag.end);
      countUnmarked(tag);
      if (tag.name == "head" && !metaWritten) {
        endRun();
        out += kCharsetMeta;
        metaWritten = true;
      }
      if (isRawTextElement(tag.name) && pos < html.size()) {
        std::size_t closing =
            tag.name == "plaintext" ? std::string_view::npos : rawTextEnd(html, pos, tag.name);
        if (closing == std::string_view::npos) closing = html.size();
        take(pos, keep(withoutTagOpenings(markupUpTo(pos, closing), tag.name)),
             textRunsOnAcross(tag.name), closing);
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
