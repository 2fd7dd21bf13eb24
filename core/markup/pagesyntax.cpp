#include "core/markup/pagesyntax.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "core/text/codepage.h"
#include "core/text/htmlelements.h"
#include "core/text/htmlreferences.h"
#include "core/text/strings.h"

namespace quistrel::markup {

namespace {

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "</name" at `at`, in any case, followed by a blank, "/" or ">".
bool closesElement(std::string_view page, std::size_t at, std::string_view name) {
  const std::size_t after = at + 2 + name.size();
  return after < page.size() && page.substr(at, 2) == "</" &&
         asciiLower(page.substr(at + 2, name.size())) == name &&
         (isHtmlSpace(page[after]) || page[after] == '/' || page[after] == '>');
}

// The lower-case letters from `at`, and whether a blank, "/" or ">" follows them.
std::string lettersAt(std::string_view page, std::size_t& at, bool& delimited) {
  const std::size_t begin = at;
  while (at < page.size() && isAsciiAlpha(page[at])) ++at;
  delimited = at < page.size() && (isHtmlSpace(page[at]) || page[at] == '/' || page[at] == '>');
  return asciiLower(page.substr(begin, at - begin));
}

// A script's text: "<!--" escapes it, and inside the escape "<script>" hides
// the next "</script>" until "-->" or that "</script>".
std::size_t scriptEnd(std::string_view page, std::size_t from) {
  enum class Mode { Plain, Escaped, DoublyEscaped } mode = Mode::Plain;
  int dashes = 0;  // the "-" just before
  for (std::size_t i = from; i < page.size(); ++i) {
    const char c = page[i];
    if (c == '-') {
      ++dashes;
      continue;
    }
    const int dashesBefore = dashes;
    dashes = 0;
    if (c == '>' && dashesBefore >= 2 && mode != Mode::Plain) {
      mode = Mode::Plain;
    } else if (c == '<' && mode != Mode::DoublyEscaped && closesElement(page, i, "script")) {
      return i;
    } else if (c == '<' && mode == Mode::Plain && page.substr(i, 4) == "<!--") {
      mode = Mode::Escaped;
      dashes = 2;
      i += 3;
    } else if (c == '<' && mode != Mode::Plain) {
      const bool closing = i + 1 < page.size() && page[i + 1] == '/';
      if (closing != (mode == Mode::DoublyEscaped)) continue;
      std::size_t at = i + 1 + (closing ? 1 : 0);
      bool delimited = false;
      const bool script = lettersAt(page, at, delimited) == "script";
      if (!delimited) {
        i = at - 1;  // the character after the letters is read again
        continue;
      }
      if (script) mode = closing ? Mode::Escaped : Mode::DoublyEscaped;
      i = at;  // the blank, "/" or ">" after the letters is taken with them
    }
  }
  return std::string_view::npos;
}

// The character a reference at `at` ("&...") stands for, as far as it matters
// for "zb_"; `at` moves past it. Of the named references only "&lowbar;" and
// "&UnderBar;" stand for one of those letters.
char32_t referenceAt(std::string_view value, std::size_t& at) {
  const std::string_view rest = value.substr(at + 1);
  for (const std::string_view underscore : {"lowbar;", "UnderBar;"}) {
    if (rest.starts_with(underscore)) {
      at += 1 + underscore.size();
      return '_';
    }
  }
  if (!rest.starts_with('#')) {
    ++at;
    return '&';  // another name, or no reference: neither gives z, b or _
  }
  const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
  const char* digits = rest.data() + (hex ? 2 : 1);
  std::uint32_t code = 0;
  const auto [digitsEnd, error] =
      std::from_chars(digits, rest.data() + rest.size(), code, hex ? 16 : 10);
  if (digitsEnd == digits) {
    ++at;
    return '&';
  }
  if (error == std::errc::result_out_of_range) code = 0xFFFD;
  std::size_t i = static_cast<std::size_t>(digitsEnd - rest.data());
  if (i < rest.size() && rest[i] == ';') ++i;
  at += 1 + i;
  return code;
}

}  // namespace

Tag readTag(std::string_view page, std::size_t lt) {
  Tag tag;
  std::size_t i = lt + 1;
  if (page[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const std::size_t nameBegin = i;
  while (i < page.size() && !isHtmlSpace(page[i]) && page[i] != '/' && page[i] != '>') ++i;
  tag.name = asciiLower(page.substr(nameBegin, i - nameBegin));
  while (true) {
    while (i < page.size() && (isHtmlSpace(page[i]) || page[i] == '/')) {
      if (page[i] == '/' && i + 1 < page.size() && page[i + 1] == '>') tag.selfClosing = true;
      ++i;
    }
    if (i >= page.size()) {
      tag.end = page.size();
      return tag;
    }
    if (page[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    // A name may begin with "=", and holds quotes and "<" as any other character.
    const std::size_t attributeBegin = i++;
    while (i < page.size() && !isHtmlSpace(page[i]) && page[i] != '/' && page[i] != '>' &&
           page[i] != '=') {
      ++i;
    }
    TagAttribute& attribute = tag.attributes.emplace_back();
    attribute.name = asciiLower(page.substr(attributeBegin, i - attributeBegin));
    attribute.valueBegin = attribute.valueEnd = i;
    while (i < page.size() && isHtmlSpace(page[i])) ++i;
    if (i >= page.size() || page[i] != '=') continue;
    ++i;
    while (i < page.size() && isHtmlSpace(page[i])) ++i;
    if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
      attribute.valueBegin = i + 1;
      attribute.valueEnd = std::min(page.find(page[i], i + 1), page.size());
      i = std::min(attribute.valueEnd + 1, page.size());
    } else {
      attribute.valueBegin = i;
      while (i < page.size() && !isHtmlSpace(page[i]) && page[i] != '>') ++i;
      attribute.valueEnd = i;
    }
  }
}

std::size_t commentEnd(std::string_view page, std::size_t lt) {
  std::size_t end = page.size();
  if (const std::size_t at = page.find("-->", lt + 2); at != std::string_view::npos) end = at + 3;
  if (const std::size_t at = page.find("--!>", lt + 4); at != std::string_view::npos)
    end = std::min(end, at + 4);
  return end;
}

std::size_t rawTextEnd(std::string_view page, std::size_t from, std::string_view name) {
  if (name == "script") return scriptEnd(page, from);
  for (std::size_t at = page.find("</", from); at != std::string_view::npos;
       at = page.find("</", at + 2)) {
    if (closesElement(page, at, name)) return at;
  }
  return std::string_view::npos;
}

bool readsAsAnchorId(std::string_view value) {
  std::size_t at = 0;
  for (const char expected : {'z', 'b', '_'}) {
    if (at >= value.size()) return false;
    char32_t c = static_cast<unsigned char>(value[at]);
    if (c == '&')
      c = referenceAt(value, at);
    else
      ++at;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<char32_t>(expected)) return false;
  }
  return true;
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

namespace {

bool startsWithIgnoringCase(std::string_view text, std::size_t pos, std::string_view lowerPrefix) {
  return asciiLower(text.substr(pos, lowerPrefix.size())) == lowerPrefix;
}

// The step at the "<" at `lt`, if it begins markup: its kind, its end, and
// the tag read into `tag`.
bool readStep(std::string_view page, std::size_t lt, PageStep& step, Tag& tag) {
  const char next = lt + 1 < page.size() ? page[lt + 1] : '\0';
  const bool endTagOpen = next == '/' && lt + 2 < page.size();
  step.markupBegin = lt;
  if (page.substr(lt, 4) == "<!--") {
    step.kind = PageStep::Kind::Comment;
    step.end = commentEnd(page, lt);
    step.textRunsOn = true;  // a comment is not shown: the text runs on
  } else if (next == '!' || next == '?' || (endTagOpen && !isAsciiAlpha(page[lt + 2]))) {
    // A declaration, or a comment in the wrong form ("<?...>", "</ ...>"): up to ">".
    step.kind = PageStep::Kind::Declaration;
    step.doctype = startsWithIgnoringCase(page, lt, "<!doctype");
    const std::size_t close = page.find('>', lt + 2);
    step.end = close == std::string_view::npos ? page.size() : close + 1;
    step.textRunsOn = false;
  } else if (endTagOpen || isAsciiAlpha(next)) {
    tag = readTag(page, lt);
    step.kind = endTagOpen ? PageStep::Kind::EndTag : PageStep::Kind::StartTag;
    step.end = tag.end;
    step.textRunsOn = textRunsOnAcross(tag.name);
    step.tag = &tag;
  } else {
    return false;  // a "<" that begins no markup is text
  }
  return true;
}

}  // namespace

void walkPage(std::string_view page, const std::function<void(const PageStep&)>& visit,
              const std::function<bool()>& stop) {
  // Inside an element whose text is not marked: its name and how deep.
  std::string unmarkedElement;
  int unmarkedDepth = 0;
  const auto countUnmarked = [&](const Tag& tag) {
    if (unmarkedDepth > 0 && tag.name == unmarkedElement) {
      unmarkedDepth += tag.closing ? -1 : 1;
    } else if (unmarkedDepth == 0 && !tag.closing && !tag.selfClosing &&
               isUnmarkedContainer(tag.name)) {
      unmarkedElement = tag.name;
      unmarkedDepth = 1;
    }
  };
  std::size_t textBegin = 0, pos = 0;
  while ((pos = page.find('<', pos)) != std::string_view::npos && !(stop && stop())) {
    PageStep step;
    Tag tag;
    step.textBegin = textBegin;
    step.textHidden = unmarkedDepth > 0;
    if (!readStep(page, pos, step, tag)) {
      ++pos;
      continue;
    }
    visit(step);
    pos = textBegin = step.end;
    if (step.tag) countUnmarked(tag);
    if (step.kind == PageStep::Kind::StartTag && isRawTextElement(tag.name) && pos < page.size()) {
      PageStep raw;
      raw.kind = PageStep::Kind::RawText;
      raw.textBegin = raw.markupBegin = pos;
      raw.end = tag.name == "plaintext" ? std::string_view::npos : rawTextEnd(page, pos, tag.name);
      if (raw.end == std::string_view::npos) raw.end = page.size();
      raw.textRunsOn = textRunsOnAcross(tag.name);
      raw.textHidden = unmarkedDepth > 0;
      raw.tag = &tag;
      visit(raw);
      pos = textBegin = raw.end;
    }
  }
  PageStep end;
  end.textBegin = textBegin;
  end.markupBegin = end.end = page.size();
  end.textHidden = unmarkedDepth > 0;
  visit(end);
}

std::string pageText(std::string_view page) {
  std::string text, run;
  // A run's references are read once it is whole, as the marker reads them
  // ("&am<b></b>p;" is "&").
  const auto endRun = [&] {
    for (std::size_t at = 0; at < run.size();) {
      const std::size_t amp = run.find('&', at);
      text.append(run, at, (amp == std::string::npos ? run.size() : amp) - at);
      if (amp == std::string::npos) break;
      if (const auto reference = quistrel::referenceAt(run, amp)) {
        appendUtf8(text, reference->cp);
        at = reference->next;
      } else {
        text.push_back('&');
        at = amp + 1;
      }
    }
    run.clear();
  };
  walkPage(page, [&](const PageStep& step) {
    if (!step.textHidden)
      run.append(page.substr(step.textBegin, step.markupBegin - step.textBegin));
    if (step.textRunsOn && !step.textHidden) return;
    endRun();
    if (step.kind == PageStep::Kind::End) return;
    // A new paragraph is an empty line, which ends a syntagma.
    if (step.tag && isParagraphElement(step.tag->name))
      text.append("\n\n");
    else if (step.tag && isLineElement(step.tag->name))
      text.push_back('\n');
    else
      text.push_back(' ');
  });
  return text;
}

}  // namespace quistrel::markup
