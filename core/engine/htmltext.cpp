/*
 * Sniffs the first bytes of a text. declaredCharset scans a lowercased copy for each "charset"
 * followed by "=", then maps the name after it to a code page. looksLikeHtml checks whether the
 * text opens with a common HTML tag once a UTF-8 byte order mark and leading blanks are skipped.
 */
#include "core/engine/htmltext.h"

#include "core/text/strings.h"

namespace quistrel::engine {

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<CodePage> declaredCharset(std::string_view head) {
  const std::string lower = asciiLower(head);
  std::size_t at = 0;
  while ((at = lower.find("charset", at)) != std::string::npos) {
    std::size_t pos = at + 7;
    while (pos < lower.size() && (lower[pos] == ' ' || lower[pos] == '\t')) ++pos;
    // Resuming the search after the blanks means a "charset" with no "=" (as in "charset: x") is
    // skipped and scanning continues.
    at = pos;
    if (pos >= lower.size() || lower[pos] != '=') continue;
    ++pos;
    while (pos < lower.size() && (lower[pos] == ' ' || lower[pos] == '"' || lower[pos] == '\''))
      ++pos;
    std::size_t end = pos;
    while (end < lower.size() &&
           (isAsciiAlnum(lower[end]) || lower[end] == '-' || lower[end] == '_'))
      ++end;
    // An empty or unknown name falls through to the next "charset", so a later declaration can
    // still match.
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
  // Sixteen bytes cover the longest opening, "<!doctype html" (14 bytes).
  const std::string start = asciiLower(head.substr(0, 16));
  for (std::string_view opening : {"<!doctype html", "<html", "<head", "<body", "<meta"})
    if (std::string_view(start).starts_with(opening)) return true;
  return false;
}

}  // namespace quistrel::engine
