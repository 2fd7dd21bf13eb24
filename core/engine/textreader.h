// Reads one text from disk in fixed blocks, converts it to UTF-8 at the
// edge (HTML pages to their text) and feeds the tokenizer. Nothing of a
// text is held beyond one block and the word carried over.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/tokenizer.h"
#include "core/text/codepage.h"

namespace quistrel::engine {

// How the bytes of a text become UTF-8.
enum class Reading {
  ByLine,   // each line that is valid UTF-8 is UTF-8, any other in `page`
  Fixed,    // every byte in `page` (a byte-order mark or a page's declaration)
  Utf16Le,  // UTF-16, with its byte-order mark or plainly so without
  Utf16Be,
};

struct TextFormat {
  CodePage page = CodePage::Windows1251;
  Reading reading = Reading::ByLine;
  bool html = false;
  std::size_t skip = 0;  // the byte-order mark, not part of the text
};

// How a text is read, from its name and its first bytes: a byte-order mark
// (UTF-8, UTF-16 LE or BE) wins, then UTF-16 that is plain without one (in
// its first 4 KiB one byte of many units is NUL, always the same one, and
// every unit is a character of text), then a page's declared charset; otherwise
// line by line, the lines that are not valid UTF-8 in the configured page
// (Windows-1251 under the UTF-8 setting).
TextFormat detectFormat(std::string_view path, std::string_view head, CodePage configured);
// The same for a text already known to be a page or not.
TextFormat detectFormat(std::string_view head, CodePage configured, bool html);

// The first bytes looked at by detectFormat.
inline constexpr std::size_t kHeadSize = 64 * 1024;

// Converts single-byte text to UTF-8; UTF-8 text passes unchanged.
class Decoder {
 public:
  explicit Decoder(CodePage page);
  // The UTF-8 form of `bytes`: `bytes` itself, or `scratch` filled with it.
  std::string_view decode(std::string_view bytes, std::string& scratch) const;

 private:
  struct Sequence {
    char bytes[3];
    std::uint8_t length;
  };
  static const Sequence* tableOf(CodePage page);

  CodePage page_;
  const Sequence* table_;  // of each byte
};

// The bytes of a text in any order of blocks, out as UTF-8 pieces. A line
// is judged whole (a line longer than kStretch in stretches of that size,
// counted from its start), so the reading of a line never depends on where
// blocks or parts begin; a part must begin at the start of a line.
class TextDecoder {
 public:
  using Sink = std::function<void(std::string_view)>;
  TextDecoder(const TextFormat& format, Sink sink);
  void feed(std::string_view bytes);
  void finish();

  static constexpr std::size_t kStretch = 64 * 1024;

 private:
  void sendLongLine();
  static std::size_t stretchEnd(std::string_view line);
  void judgeLines(std::string_view lines);
  void judgeLine(std::string_view line);
  void judgeStretch(std::string_view stretch);
  void feedUtf16(std::string_view bytes);

  TextFormat format_;
  Sink sink_;
  Decoder decoder_;
  std::string line_;     // the start of a line still open
  std::string scratch_;  // decoded text
  std::string odd_;      // UTF-16: a byte, or a high surrogate, waiting for the rest
};

struct TextRange {
  std::uint64_t begin = 0;
  std::uint64_t end = UINT64_MAX;
};

// Where a part of a text may begin: just after the first line end in
// [from, from + limit), or nullopt.
std::optional<std::uint64_t> lineStartAfter(const std::string& path, std::uint64_t from,
                                            std::uint64_t limit);

// Reads `path` (or the bytes [begin, end) of it) as UTF-8 text into `sink`,
// piece after piece; the error text when it cannot be read. A page arrives
// as its text, in one piece.
using TextSink = std::function<void(std::string_view)>;
std::optional<std::string> readText(const std::string& path, const TextFormat& format,
                                    const TextRange& range, std::size_t blockSize,
                                    const TextSink& sink);

// The same into `tokenizer`. Does not call tokenizer.finish().
inline std::optional<std::string> readText(const std::string& path, const TextFormat& format,
                                           const TextRange& range, std::size_t blockSize,
                                           Tokenizer& tokenizer) {
  return readText(path, format, range, blockSize,
                  [&tokenizer](std::string_view text) { tokenizer.feed(text); });
}

// Reads the first bytes of a file; the error text when it cannot.
std::optional<std::string> readHead(const std::string& path, std::string& head,
                                    std::uint64_t& size);

}  // namespace quistrel::engine
