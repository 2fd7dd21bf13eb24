/*
 * Builds a filter from search templates and tests items against it. Each template is trimmed and,
 * with ignoreCase, lower-cased. One without wildcard characters goes into a hash set for exact
 * lookup. Any other becomes code points, with '%' and '_' turned into '*' and '?'. matches() tries
 * the set first, then each pattern in turn.
 */
#include "core/engine/templates.h"

#include "core/engine/wordchars.h"
#include "core/text/codepage.h"
#include "core/text/strings.h"

namespace quistrel::engine {

TemplateFilter::TemplateFilter(const std::vector<std::string>& templates, bool ignoreCase) {
  for (const std::string& written : templates) {
    const std::string_view trimmed = trimBlanks(written);
    // Blank templates are dropped entirely.
    if (trimmed.empty()) continue;
    std::string text;
    if (ignoreCase)
      appendLowerCase(text, trimmed);
    else
      text.assign(trimmed);
    if (text.find_first_of("*%?_") == std::string::npos) {
      exact_.insert(std::move(text));
      continue;
    }
    // Code points, so that '?' takes one character of a multi-byte letter.
    std::u32string pattern = codePointsOf(text);
    for (char32_t& cp : pattern) {
      if (cp == '%') cp = '*';
      if (cp == '_') cp = '?';
    }
    patterns_.push_back(std::move(pattern));
  }
}

bool TemplateFilter::matches(std::string_view item) const {
  if (exact_.find(item) != exact_.end()) return true;
  if (patterns_.empty()) return false;
  // Converted once per item, and only when some pattern exists.
  const std::u32string text = codePointsOf(item);
  for (const std::u32string& pattern : patterns_)
    if (matchesWildcards(pattern, text)) return true;
  return false;
}

bool matchesWildcards(std::u32string_view pattern, std::u32string_view text) {
  // Greedy with one back-track point: linear for patterns of stars.
  std::size_t p = 0, t = 0;
  std::size_t starP = std::u32string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::u32string_view::npos) {
      // Mismatch after a star: the star swallows one more character. With "a*c" on "abc", 'c'
      // fails at 'b', then t moves to 2 and 'c' matches.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace quistrel::engine
