// The text of an HTML page as a reader sees it: tags, comments, scripts and
// styles removed, character references decoded, block elements breaking
// lines. Works on a stream: a tag or reference cut by a chunk's end is
// finished by the next chunk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text/codepage.h"

namespace quistrel::engine {

class HtmlToText {
 public:
  // Appends the text of `utf8` to `out`.
  void feed(std::string_view utf8, std::string& out);
  // The end of the page: a reference still open is written as it stands.
  void finish(std::string& out);

 private:
  enum class State {
    Text,
    TagStart,
    TagName,
    InTag,
    Quoted,
    Declaration,
    Comment,
    Bogus,
    RawText,
    Reference
  };
  bool markupByte(char c, std::string& out);
  bool tagByte(char c, std::string& out);
  void skippedByte(char c);
  void endTag(std::string& out);
  void endReference(std::string& out, bool terminated);

  State state_ = State::Text;
  std::string tagName_;
  bool closing_ = false;
  char quote_ = 0;
  int dashes_ = 0;
  std::string declaration_;
  std::string rawEnd_;  // "</script" or "</style" while inside one
  std::size_t rawMatched_ = 0;
  std::string reference_;
};

// The code page a page declares with "charset=" in its first bytes, if it
// names one the program reads.
std::optional<CodePage> declaredCharset(std::string_view head);

// True when the first bytes are plainly the start of an HTML page.
bool looksLikeHtml(std::string_view head);

// The UTF-8 form of a named or numeric character reference's name
// ("amp", "#1025", "#x401"), if it is one.
std::optional<std::string> decodeReference(std::string_view name);

}  // namespace quistrel::engine
