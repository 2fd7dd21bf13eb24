/*
 * Small text helpers over UTF-8: ASCII-only lowering, trimming, 1-based search and path joining,
 * plus case-insensitive comparison and wildcard matching. The last two decode through decodeUtf8
 * and fold each code point with foldCase before comparing.
 */
#include "core/text/strings.h"

#include <vector>

#include "core/text/codepage.h"

namespace quistrel {

namespace {

// Case folding good enough for names and list entries: ASCII and Cyrillic.
char32_t foldCase(char32_t cp) {
  // Folds upper case to lower only. A..Z and U+0410..U+042F move up 32, and U+0400..U+040F move up
  // 80, so U+0401 becomes U+0451; other scripts stay as they are.
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 32;
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 80;
  return cp;
}

std::u32string foldedCodePoints(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(foldCase(decodeUtf8(text, pos)));
  return out;
}

}  // namespace

int CharPos(std::string_view text, char c) {
  const auto found = text.find(c);
  // For example, "abc" and 'b' give 2; since a miss gives 0, 0 is never a position.
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Invalid bytes all decode to U+FFFD, so texts that differ only in such bytes compare equal.
  return foldedCodePoints(a) == foldedCodePoints(b);
}

std::u32string caseFoldedKey(std::string_view text) { return foldedCodePoints(text); }

namespace {

bool matchesWildcards(std::string_view name, std::string_view mask) {
  const std::u32string n = foldedCodePoints(name);
  const std::u32string m = foldedCodePoints(mask);
  // Iterative matcher with one backtrack point: linear in practice, never
  // exponential on masks full of stars.
  std::size_t ni = 0, mi = 0, starMi = std::u32string::npos, starNi = 0;
  // On a mismatch the last star absorbs one more name character and matching resumes after it. For
  // example, "ab.txt" against "*.txt" retries from name positions 1 and 2 before the "." lines up.
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == U'?' || m[mi] == n[ni])) {
      ++ni, ++mi;
    } else if (mi < m.size() && m[mi] == U'*') {
      starMi = mi++;
      starNi = ni;
    } else if (starMi != std::u32string::npos) {
      mi = starMi + 1;
      ni = ++starNi;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == U'*') ++mi;
  // Stars left when the name runs out match nothing, so "ab" fits "ab*".
  return mi == m.size();
}

}  // namespace

bool matchesFileMask(std::string_view name, std::string_view mask) {
  // As on Windows, a mask ending in ".*" also takes names without an
  // extension: "*.*" is every file.
  if (matchesWildcards(name, mask)) return true;
  return mask.ends_with(".*") && matchesWildcards(name, mask.substr(0, mask.size() - 2));
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gives "/name".
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace quistrel
