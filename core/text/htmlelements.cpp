/*
 * Classifies a lower-case element name as one that starts a paragraph, one that starts a line, or
 * neither, by exact search in two fixed lists; a name in neither list makes both functions return
 * false.
 */
#include "core/text/htmlelements.h"

#include <algorithm>
#include <array>

namespace quistrel {

namespace {

constexpr std::array<std::string_view, 33> kParagraphElements = {
    "address", "article", "aside",  "blockquote", "body", "caption",  "center",
    "dd",      "details", "div",    "dl",         "dt",   "fieldset", "figcaption",
    "figure",  "footer",  "form",   "h1",         "h2",   "h3",       "h4",
    "h5",      "h6",      "header", "hr",         "li",   "main",     "nav",
    "ol",      "p",       "pre",    "section",    "table"};
constexpr std::array<std::string_view, 7> kLineElements = {"br", "tr",    "td",    "th",
                                                           "ul", "title", "option"};

// Linear search with exact, case-sensitive comparison, so "BR" is in neither list.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool isParagraphElement(std::string_view name) { return among(kParagraphElements, name); }
bool isLineElement(std::string_view name) { return among(kLineElements, name); }

}  // namespace quistrel
