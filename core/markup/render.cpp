// The marked copy's HTML: a plain text laid out in <pre>, or an HTML page with
// anchors added to its text only.
#include <algorithm>

#include "core/markup/item_matcher.h"
#include "core/markup/markup.h"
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

// Escapes markup characters; control characters other than tab and line ends
// become U+FFFD so that a binary source still gives a well-formed page.
void appendEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  const auto flush = [&](std::size_t upTo) { out.append(text.substr(plain, upTo - plain)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::string_view replacement;
    switch (c) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"': replacement = "&quot;"; break;
      case '\'': replacement = "&#39;"; break;
      case '\t': case '\n': case '\r': continue;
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

// Copies `text`, wrapping each occurrence; `escape` for plain text.
void appendMarked(std::string& out, std::string_view text, const ItemMatcher& matcher,
                  bool isHtml, int& anchors, std::vector<Occurrence>& scratch) {
  scratch.clear();
  matcher.find(text, isHtml, scratch);
  std::size_t done = 0;
  const auto copy = [&](std::size_t from, std::size_t to) {
    if (isHtml) {
      out.append(text.substr(from, to - from));
    } else {
      appendEscaped(out, text.substr(from, to - from));
    }
  };
  for (const Occurrence& occurrence : scratch) {
    copy(done, occurrence.begin);
    appendAnchorOpen(out, ++anchors);
    copy(occurrence.begin, occurrence.end);
    out += "</span>";
    done = occurrence.end;
  }
  copy(done, text.size());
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
    if (tag.name == "meta" && (attribute == "charset" ||
                               (attribute == "http-equiv" && asciiLower(value) == "content-type"))) {
      tag.declaresCharset = true;
    }
    if (attribute == "id" && startsWithIgnoringCase(value, 0, "zb_")) tag.ownAnchorIdAt = valueStart;
  }
}

// Elements whose content is not marked: raw text (script, style), text the
// page does not show as such (title, textarea), and places where a SPAN would be
// dropped or not counted as one (select, svg, math).
bool keepsContentUnmarked(std::string_view name) {
  for (const std::string_view raw : {"script", "style", "title", "textarea", "xmp", "iframe",
                                     "noembed", "noframes", "noscript", "select", "svg", "math",
                                     "plaintext"}) {
    if (name == raw) return true;
  }
  return false;
}

// Where "</name" begins (followed by a blank, "/" or ">"), or npos.
std::size_t findClosingTag(std::string_view html, std::size_t from, std::string_view name) {
  const std::string closing = "</" + std::string(name);
  while ((from = html.find("</", from)) != std::string_view::npos) {
    const std::size_t after = from + closing.size();
    if (startsWithIgnoringCase(html, from, closing) &&
        (after >= html.size() || isHtmlSpace(html[after]) || html[after] == '/' || html[after] == '>')) {
      return from;
    }
    from += 2;
  }
  return std::string_view::npos;
}

}  // namespace

MarkedText markPlainText(std::string_view text, std::string_view item, std::string_view title) {
  MarkedText result;
  std::string& out = result.html;
  out.reserve(text.size() + text.size() / 16 + 256);
  out += "<!DOCTYPE html>\n<html><head>";
  out += kCharsetMeta;
  out += "<title>";
  appendEscaped(out, toUtf8(title, CodePage::Utf8));  // a file name may be any bytes
  // The line break after <pre> keeps a first empty line of the text, which the
  // parser would otherwise drop.
  out += "</title></head>\n<body><pre style=\"white-space:pre-wrap\">\n";
  std::vector<Occurrence> scratch;
  appendMarked(out, text, ItemMatcher(item), false, result.anchors, scratch);
  out += "</pre></body></html>\n";
  return result;
}

MarkedText markHtml(std::string_view html, std::string_view item) {
  MarkedText result;
  std::string& out = result.html;
  out.reserve(html.size() + html.size() / 16 + 256);
  const ItemMatcher matcher(item);
  std::vector<Occurrence> scratch;
  bool metaWritten = false;
  std::size_t metaPlace = 0;  // in `out`: after a leading doctype
  std::size_t textStart = 0;
  std::size_t pos = 0;
  const auto copyUpTo = [&](std::size_t markupStart, std::size_t markupEnd) {
    appendMarked(out, html.substr(textStart, markupStart - textStart), matcher, true,
                 result.anchors, scratch);
    out.append(html.substr(markupStart, markupEnd - markupStart));
    pos = textStart = markupEnd;
  };
  const auto skipPast = [&](std::size_t from, std::string_view terminator) {
    const std::size_t found = html.find(terminator, from);
    return found == std::string_view::npos ? html.size() : found + terminator.size();
  };

  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    const std::size_t lt = pos;
    const char next = lt + 1 < html.size() ? html[lt + 1] : '\0';
    if (html.substr(lt, 4) == "<!--") {
      copyUpTo(lt, skipPast(lt + 4, "-->"));
    } else if (next == '!' || next == '?') {
      const bool doctype = startsWithIgnoringCase(html, lt, "<!doctype");
      copyUpTo(lt, skipPast(lt + 2, ">"));
      if (doctype && metaPlace == 0) metaPlace = out.size();
    } else if (next == '/' && lt + 2 < html.size() && isAsciiAlpha(html[lt + 2])) {
      copyUpTo(lt, skipPast(lt + 2, ">"));
    } else if (isAsciiAlpha(next)) {
      const StartTag tag = readStartTag(html, lt);
      if (tag.declaresCharset) {
        // Replaced by our own declaration: the copy is UTF-8 whatever the source said.
        copyUpTo(lt, lt);
        pos = textStart = tag.end;
        if (!metaWritten) out += kCharsetMeta;
        metaWritten = true;
        continue;
      }
      if (tag.ownAnchorIdAt != std::string_view::npos) {
        // The page's own "ZB_" ids would break the numbering the viewer counts.
        copyUpTo(lt, tag.ownAnchorIdAt);
        out += "page-";
        copyUpTo(tag.ownAnchorIdAt, tag.end);
      } else {
        copyUpTo(lt, tag.end);
      }
      if (tag.name == "head" && !metaWritten) {
        out += kCharsetMeta;
        metaWritten = true;
      }
      if (keepsContentUnmarked(tag.name) && pos < html.size()) {
        std::size_t closing = tag.name == "plaintext" ? std::string_view::npos
                                                      : findClosingTag(html, pos, tag.name);
        if (closing == std::string_view::npos) closing = html.size();
        copyUpTo(pos, closing);
      }
    } else {
      ++pos;  // a "<" that begins no markup is text
    }
  }
  appendMarked(out, html.substr(textStart), matcher, true, result.anchors, scratch);
  if (!metaWritten) out.insert(metaPlace, kCharsetMeta);
  return result;
}

}  // namespace quistrel::markup
