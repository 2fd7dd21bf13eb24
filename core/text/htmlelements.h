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

}  // namespace quistrel
