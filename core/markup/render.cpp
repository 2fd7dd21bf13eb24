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
  bool hidden = false;                // the text of the step under way is not marked
  const auto endRun = [&] {
    joined.clear();
    for (const Piece& piece : run) joined.append(piece.text);
    scratch.clear();
    if (!hidden) matcher.find(joined, true, scratch);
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
    if (textRunsOn && !hidden) {
      run.back().markupAfter = markup;
    } else {
      endRun();
      out.append(markup);
    }
    textStart = resume;
  };
  const auto markupUpTo = [&](std::size_t from, std::size_t to) {
    return html.substr(from, to - from);
  };
  const auto keep = [&](std::string markup) -> std::string_view {
    return rewritten.emplace_back(std::move(markup));
  };

  // A page's charset declaration gives way to ours; its ids that would read
  // as anchors are renamed; the head gets our declaration first thing.
  const auto markStartTag = [&](const PageStep& step, std::string_view markup) {
    const Tag& tag = *step.tag;
    const std::size_t lt = step.markupBegin;
    if (declaresCharset(html, tag)) {
      take(lt, {}, false, tag.end);
      if (!metaWritten) out += kCharsetMeta;
      metaWritten = true;
      return;
    }
    std::string renamed = withoutForeignAnchors(html, lt, tag);
    take(lt, renamed.empty() ? markup : keep(std::move(renamed)), step.textRunsOn, tag.end);
    if (tag.name == "head" && !metaWritten) {
      endRun();
      out += kCharsetMeta;
      metaWritten = true;
    }
  };

  walkPage(
      html,
      [&](const PageStep& step) {
        if (run.empty()) {
          spillWhenDue();
          rewritten.clear();
        }
        hidden = step.textHidden;
        textStart = step.textBegin;
        const std::string_view markup = markupUpTo(step.markupBegin, step.end);
        switch (step.kind) {
          case PageStep::Kind::StartTag:
            markStartTag(step, markup);
            break;
          case PageStep::Kind::RawText:
            take(step.markupBegin, keep(withoutTagOpenings(markup, step.tag->name)),
                 step.textRunsOn, step.end);
            break;
          default:
            take(step.markupBegin, markup, step.textRunsOn, step.end);
            if (step.doctype && metaPlace == 0) metaPlace = out.size();
            break;
        }
      },
      [&] { return page.stopped(); });
  if (!metaWritten) out.insert(metaPlace, kCharsetMeta);
  page.end();
  return result;
}

}  // namespace quistrel::markup
