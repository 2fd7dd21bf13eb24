// How the elements of a page break its text: those that begin a new
// paragraph, those that begin a new line; every other element leaves the
// text on either side of it one run, so "<b>wo</b>rd" reads "word". The
// engine and the markup tool read pages alike by these.
#pragma once

#include <string_view>

namespace quistrel {

// `name` in lower case.
bool isParagraphElement(std::string_view name);
bool isLineElement(std::string_view name);

// Elements whose content is not the page's text: raw text (script, style),
// text the page does not show as such (title, textarea), and places where
// a mark would be dropped or not shown (select, svg, math). Their content
// runs to the first closing tag of their name ("</name" followed by a
// blank, "/" or ">"); after "<plaintext>" nothing is text.
bool hidesItsText(std::string_view name);

// Whether the text before an element's tag and after it is one run:
// across every element but those that break a line and those that hide
// their text, apart from scripts and styles, which are not shown at all.
bool textRunsOnAcross(std::string_view name);

}  // namespace quistrel
