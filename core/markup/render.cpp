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
                         const PageSink& sink, LetterCase letterCase) {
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
  appendMarked(page, text, ItemMatcher(item, letterCase), result.anchors);
  out += "</pre></body></html>\n";
  page.end();
  return result;
}

namespace {

// Marks a page as it is walked: text is copied with each occurrence wrapped,
// markup as it stands but for charset declarations and ids that would read
// as anchors, and our own charset declaration goes in first thing.
class HtmlMarker {
 public:
  HtmlMarker(std::string_view html, std::string_view item, LetterCase letterCase,
             MarkedText& result, const PageSink& sink)
      : html_(html),
        matcher_(item, letterCase),
        result_(result),
        page_(result, sink),
        out_(page_.out) {
    if (!sink) out_.reserve(html.size() + html.size() / 16 + 256);
  }

  void step(const PageStep& step) {
    if (run_.empty()) {
      spillWhenDue();
      rewritten_.clear();
    }
    hidden_ = step.textHidden;
    textStart_ = step.textBegin;
    const std::string_view markup = html_.substr(step.markupBegin, step.end - step.markupBegin);
    switch (step.kind) {
      case PageStep::Kind::StartTag:
        markStartTag(step, markup);
        break;
      case PageStep::Kind::RawText:
        take(step.markupBegin, keep(withoutTagOpenings(markup, step.tag->name)), step.textRunsOn,
             step.end);
        break;
      default:
        take(step.markupBegin, markup, step.textRunsOn, step.end);
        if (step.doctype && metaPlace_ == 0) metaPlace_ = out_.size();
        break;
    }
  }
  bool stopped() const { return page_.stopped(); }
  void finish() {
    if (!metaWritten_) out_.insert(metaPlace_, kCharsetMeta);
    page_.end();
  }

 private:
  // Text reads on across an element that breaks no line ("<b>wo</b>rd" is
  // the word "word", as the engine counts it): the pieces of such a run
  // wait, each with the markup after it, until the run ends. An occurrence
  // across markup is then marked piece by piece, its first piece carrying
  // the anchor.
  struct Piece {
    std::string_view text;
    std::string_view markupAfter;
  };

  // What is written goes out before the page's charset declaration has been
  // met only with our own declaration put in front.
  void spillWhenDue() {
    if (!page_.due()) return;
    if (!metaWritten_) out_.insert(metaPlace_, kCharsetMeta);
    metaWritten_ = true;
    page_.spill();
  }

  void endRun() {
    joined_.clear();
    for (const Piece& piece : run_) joined_.append(piece.text);
    scratch_.clear();
    if (!hidden_) matcher_.find(joined_, true, scratch_);
    std::size_t at = 0;    // where the piece begins in `joined_`
    std::size_t next = 0;  // the next occurrence to write
    for (const Piece& piece : run_) {
      const std::size_t end = at + piece.text.size();
      std::size_t done = at;
      for (std::size_t k = next; k < scratch_.size() && scratch_[k].begin < end; ++k) {
        const std::size_t from = std::max(scratch_[k].begin, at);
        const std::size_t to = std::min(scratch_[k].end, end);
        if (from == to) continue;  // no text of it here (between two tags)
        out_.append(joined_, done, from - done);
        if (scratch_[k].begin >= at)
          appendAnchorOpen(out_, ++result_.anchors);
        else
          appendContinuationOpen(out_);
        out_.append(joined_, from, to - from);
        out_ += "</span>";
        done = to;
        spillWhenDue();
      }
      while (next < scratch_.size() && scratch_[next].end <= end) ++next;
      out_.append(joined_, done, end - done);
      out_.append(piece.markupAfter);
      at = end;
    }
    run_.clear();
  }

  // The text up to `markupStart`, then `markup`; reading goes on at `resume`.
  void take(std::size_t markupStart, std::string_view markup, bool textRunsOn, std::size_t resume) {
    run_.push_back(Piece{html_.substr(textStart_, markupStart - textStart_), {}});
    if (textRunsOn && !hidden_) {
      run_.back().markupAfter = markup;
    } else {
      endRun();
      out_.append(markup);
    }
    textStart_ = resume;
  }

  // Markup changed from the page's, kept until its run is out.
  std::string_view keep(std::string markup) { return rewritten_.emplace_back(std::move(markup)); }

  // A page's charset declaration gives way to ours; its ids that would read
  // as anchors are renamed; the head gets our declaration first thing.
  void markStartTag(const PageStep& step, std::string_view markup) {
    const Tag& tag = *step.tag;
    const std::size_t lt = step.markupBegin;
    if (declaresCharset(html_, tag)) {
      take(lt, {}, false, tag.end);
      if (!metaWritten_) out_ += kCharsetMeta;
      metaWritten_ = true;
      return;
    }
    std::string renamed = withoutForeignAnchors(html_, lt, tag);
    take(lt, renamed.empty() ? markup : keep(std::move(renamed)), step.textRunsOn, tag.end);
    if (tag.name == "head" && !metaWritten_) {
      endRun();
      out_ += kCharsetMeta;
      metaWritten_ = true;
    }
  }

  const std::string_view html_;
  const ItemMatcher matcher_;
  MarkedText& result_;
  PageBuffer page_;
  std::string& out_;
  std::vector<Occurrence> scratch_;
  bool metaWritten_ = false;
  std::size_t metaPlace_ = 0;  // in `out_`: after a leading doctype
  std::size_t textStart_ = 0;
  std::vector<Piece> run_;
  std::string joined_;
  std::deque<std::string> rewritten_;
  bool hidden_ = false;  // the text of the step under way is not marked
};

}  // namespace

MarkedText markHtml(std::string_view html, std::string_view item, const PageSink& sink,
                    LetterCase letterCase) {
  MarkedText result;
  HtmlMarker marker(html, item, letterCase, result, sink);
  walkPage(
      html, [&](const PageStep& step) { marker.step(step); }, [&] { return marker.stopped(); });
  marker.finish();
  return result;
}

}  // namespace quistrel::markup
