#include "core/markup/pagesyntax.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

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

}  // namespace quistrel::markup
