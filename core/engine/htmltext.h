// What the engine learns of an HTML page before reading it: whether a text
// is a page, and the charset it declares. The page's text itself comes
// from the reader the markup tool marks by (core/markup/pagesyntax.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text/codepage.h"

namespace quistrel::engine {

// The code page a page declares with "charset=" in its first bytes, if it
// names one the program reads.
std::optional<CodePage> declaredCharset(std::string_view head);

// True when the first bytes are plainly the start of an HTML page.
bool looksLikeHtml(std::string_view head);

}  // namespace quistrel::engine
