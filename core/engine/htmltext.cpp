#include "core/engine/htmltext.h"

#include <utility>

#include "core/text/htmlelements.h"
#include "core/text/strings.h"

namespace quistrel::engine {

namespace {

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || (c >= '0' && c <= '9'); }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The references a Russian or English page commonly uses; others are kept
// as written.
constexpr std::pair<std::string_view, char32_t> kNamedReferences[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},
    {"apos", '\''},     {"nbsp", 0xA0},     {"shy", 0xAD},      {"copy", 0xA9},
    {"reg", 0xAE},      {"trade", 0x2122},  {"laquo", 0xAB},    {"raquo", 0xBB},
    {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"bdquo", 0x201E},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"mdash", 0x2014},  {"ndash", 0x2013},  {"hellip", 0x2026}, {"middot", 0xB7},
    {"bull", 0x2022},   {"deg", 0xB0},      {"plusmn", 0xB1},   {"times", 0xD7},
    {"divide", 0xF7},   {"sect", 0xA7},     {"para", 0xB6},     {"euro", 0x20AC},
    {"cent", 0xA2},     {"pound", 0xA3},    {"yen", 0xA5},      {"curren", 0xA4},
    {"thinsp", 0x2009}, {"ensp", 0x2002},   {"emsp", 0x2003},   {"zwnj", 0x200C},
    {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},    {"acute", 0xB4},
    {"uml", 0xA8},      {"iexcl", 0xA1},    {"iquest", 0xBF},   {"ordf", 0xAA},
    {"ordm", 0xBA},     {"sup1", 0xB9},     {"sup2", 0xB2},     {"sup3", 0xB3},
    {"frac14", 0xBC},   {"frac12", 0xBD},   {"frac34", 0xBE},   {"micro", 0xB5},
    {"numero", 0x2116}, {"prime", 0x2032},  {"Prime", 0x2033},  {"minus", 0x2212},
    {"Agrave", 0xC0},   {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Auml", 0xC4},
    {"Ccedil", 0xC7},   {"Egrave", 0xC8},   {"Eacute", 0xC9},   {"Ecirc", 0xCA},
    {"Ntilde", 0xD1},   {"Ouml", 0xD6},     {"Uuml", 0xDC},     {"szlig", 0xDF},
    {"agrave", 0xE0},   {"aacute", 0xE1},   {"acirc", 0xE2},    {"auml", 0xE4},
    {"ccedil", 0xE7},   {"egrave", 0xE8},   {"eacute", 0xE9},   {"ecirc", 0xEA},
    {"euml", 0xEB},     {"iuml", 0xEF},     {"ntilde", 0xF1},   {"ouml", 0xF6},
    {"uuml", 0xFC},     {"oelig", 0x153},   {"OElig", 0x152},
};

}  // namespace

std::optional<std::string> decodeReference(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name[0] == '#') {
    char32_t value = 0;
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return std::nullopt;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      if (value > 0x10FFFF) value = 0x110000;  // out of range however long, never wrapping
    }
    // Zero, surrogates and values beyond Unicode stand for the replacement character.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    std::string out;
    appendUtf8(out, value);
    return out;
  }
  for (const auto& [entity, cp] : kNamedReferences) {
    if (entity == name) {
      std::string out;
      appendUtf8(out, cp);
      return out;
    }
  }
  return std::nullopt;
}

void HtmlToText::feed(std::string_view utf8, std::string& out) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (state_ == State::Text) {
      // Plain text up to the next markup character in one step.
      std::size_t stop = i;
      while (stop < utf8.size() && utf8[stop] != '<' && utf8[stop] != '&') ++stop;
      out.append(utf8.substr(i, stop - i));
      i = stop;
      if (i == utf8.size()) break;
      if (utf8[i] == '<') {
        state_ = State::TagStart;
      } else {
        state_ = State::Reference;
        reference_.clear();
      }
    } else if (!markupByte(utf8[i], out)) {
      --i;  // the byte belongs to the text after it
    }
  }
}

// One byte inside markup or a reference; false when it ends them without
// being part of them.
bool HtmlToText::markupByte(char c, std::string& out) {
  switch (state_) {
    case State::TagStart:
    case State::TagName:
    case State::InTag:
    case State::Quoted:
      return tagByte(c, out);
    case State::Reference:
      if (c == ';') {
        endReference(out, true);
        state_ = State::Text;
      } else if ((isAsciiAlnum(c) || (c == '#' && reference_.empty())) && reference_.size() < 32) {
        reference_.push_back(c);
      } else {
        endReference(out, false);
        state_ = State::Text;
        return false;
      }
      return true;
    default:
      skippedByte(c);
      return true;
  }
}

bool HtmlToText::tagByte(char c, std::string& out) {
  switch (state_) {
    case State::TagStart:
      tagName_.clear();
      closing_ = false;
      if (c == '!') {
        state_ = State::Declaration;
        declaration_.clear();
      } else if (c == '/') {
        closing_ = true;
        state_ = State::TagName;
      } else if (c == '?') {
        state_ = State::Bogus;
      } else if (isAsciiAlpha(c)) {
        tagName_.push_back(lowerAscii(c));
        state_ = State::TagName;
      } else {
        out.push_back('<');  // a lone "<" in text, as in "a < b"
        state_ = State::Text;
        return false;
      }
      break;
    case State::TagName:
      if (isAsciiAlnum(c)) {
        if (tagName_.size() < 16) tagName_.push_back(lowerAscii(c));
      } else if (c == '>') {
        endTag(out);
      } else {
        state_ = State::InTag;
      }
      break;
    case State::InTag:
      if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::Quoted;
      } else if (c == '>') {
        endTag(out);
      }
      break;
    default:  // quoted
      if (c == quote_) state_ = State::InTag;
      break;
  }
  return true;
}

// Declarations, comments, processing instructions, scripts and styles.
void HtmlToText::skippedByte(char c) {
  switch (state_) {
    case State::Declaration:
      declaration_.push_back(c);
      if (declaration_ == "--") {
        state_ = State::Comment;
        dashes_ = 0;
      } else if (c == '>') {
        state_ = State::Text;
      } else if (declaration_.size() >= 2) {
        state_ = State::Bogus;
      }
      break;
    case State::Comment:
      if (c == '-') {
        ++dashes_;
      } else {
        if (c == '>' && dashes_ >= 2) state_ = State::Text;
        dashes_ = 0;
      }
      break;
    case State::RawText:
      if (lowerAscii(c) == rawEnd_[rawMatched_]) {
        if (++rawMatched_ == rawEnd_.size()) {
          tagName_ = rawEnd_.substr(2);
          closing_ = true;
          rawEnd_.clear();
          state_ = State::InTag;
        }
      } else {
        rawMatched_ = lowerAscii(c) == rawEnd_[0] ? 1 : 0;
      }
      break;
    default:  // bogus
      if (c == '>') state_ = State::Text;
      break;
  }
}

void HtmlToText::endTag(std::string& out) {
  state_ = State::Text;
  if (!closing_ && (tagName_ == "script" || tagName_ == "style")) {
    rawEnd_ = "</" + tagName_;
    rawMatched_ = 0;
    state_ = State::RawText;
    return;
  }
  // A new paragraph is an empty line, which ends a syntagma.
  if (isParagraphElement(tagName_))
    out.append("\n\n");
  else if (isLineElement(tagName_))
    out.push_back('\n');
}

void HtmlToText::endReference(std::string& out, bool terminated) {
  const bool numeric = !reference_.empty() && reference_[0] == '#';
  if (terminated || numeric) {
    if (auto text = decodeReference(reference_)) {
      out.append(*text);
      return;
    }
  }
  out.push_back('&');
  out.append(reference_);
  if (terminated) out.push_back(';');
}

void HtmlToText::finish(std::string& out) {
  if (state_ == State::Reference) endReference(out, false);
  if (state_ == State::TagStart) out.push_back('<');
  state_ = State::Text;
}

std::optional<CodePage> declaredCharset(std::string_view head) {
  const std::string lower = asciiLower(head);
  std::size_t at = 0;
  while ((at = lower.find("charset", at)) != std::string::npos) {
    std::size_t pos = at + 7;
    while (pos < lower.size() && (lower[pos] == ' ' || lower[pos] == '\t')) ++pos;
    at = pos;
    if (pos >= lower.size() || lower[pos] != '=') continue;
    ++pos;
    while (pos < lower.size() && (lower[pos] == ' ' || lower[pos] == '"' || lower[pos] == '\''))
      ++pos;
    std::size_t end = pos;
    while (end < lower.size() &&
           (isAsciiAlnum(lower[end]) || lower[end] == '-' || lower[end] == '_'))
      ++end;
    const std::string_view name = std::string_view(lower).substr(pos, end - pos);
    if (name == "utf-8" || name == "utf8") return CodePage::Utf8;
    if (name == "windows-1251" || name == "cp1251" || name == "win-1251" || name == "x-cp1251")
      return CodePage::Windows1251;
    if (name == "koi8-r" || name == "koi8-u" || name == "koi8r" || name == "koi8")
      return CodePage::Koi8R;
    if (name == "ibm866" || name == "cp866" || name == "866" || name == "dos-866")
      return CodePage::Cp866;
    if (name == "us-ascii" || name == "ascii") return CodePage::Utf8;
  }
  return std::nullopt;
}

bool looksLikeHtml(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty() && static_cast<unsigned char>(head.front()) <= ' ') head.remove_prefix(1);
  const std::string start = asciiLower(head.substr(0, 16));
  for (std::string_view opening : {"<!doctype html", "<html", "<head", "<body", "<meta"})
    if (std::string_view(start).starts_with(opening)) return true;
  return false;
}

}  // namespace quistrel::engine
