// Reads one text from disk in fixed blocks, converts it to UTF-8 at the
// edge (HTML pages to their text) and feeds the tokenizer. Nothing of a
// text is held beyond one block and the word carried over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/tokenizer.h"
#include "core/text/codepage.h"

namespace quistrel::engine {

struct TextFormat {
  CodePage page = CodePage::Utf8;
  bool html = false;
};

// How a text is read, from its name and its first bytes. A page's declared
// charset wins; otherwise text that is valid UTF-8 with letters beyond ASCII
// is read as UTF-8 whatever the setting, and text that is not valid UTF-8
// under the UTF-8 setting is read as Windows-1251.
TextFormat detectFormat(std::string_view path, std::string_view head, CodePage configured);

// The first bytes looked at by detectFormat.
inline constexpr std::size_t kHeadSize = 64 * 1024;

// Converts single-byte text to UTF-8; UTF-8 text passes unchanged.
class Decoder {
 public:
  explicit Decoder(CodePage page);
  // The UTF-8 form of `bytes`: `bytes` itself, or `scratch` filled with it.
  std::string_view decode(std::string_view bytes, std::string& scratch) const;

 private:
  CodePage page_;
  struct Sequence {
    char bytes[3];
    std::uint8_t length;
  };
  Sequence table_[256];
};

struct TextRange {
  std::uint64_t begin = 0;
  std::uint64_t end = UINT64_MAX;  // a part ends at the first word boundary at or after this
};

// Reads `path` (or a part of it, cut at word boundaries) into `tokenizer`;
// the error text when it cannot be read. Does not call tokenizer.finish().
std::optional<std::string> readText(const std::string& path, const TextFormat& format,
                                    const TextRange& range, std::size_t blockSize,
                                    Tokenizer& tokenizer);

// Reads the first bytes of a file; the error text when it cannot.
std::optional<std::string> readHead(const std::string& path, std::string& head,
                                    std::uint64_t& size);

// A boundary byte for splitting a text into parts: an ASCII blank or line end,
// which is never inside a UTF-8 letter nor a word.
inline bool isPartBoundary(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace quistrel::engine
