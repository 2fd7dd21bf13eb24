#include "core/engine/textreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "core/engine/htmltext.h"
#include "core/markup/pagesyntax.h"
#include "core/text/strings.h"

namespace quistrel::engine {

namespace {

bool hasHtmlExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = asciiLower(name.substr(dot + 1));
  return extension == "htm" || extension == "html" || extension == "xhtml";
}

// The UTF-8 form of UTF-16 bytes from `at` on; `odd` holds a byte or a high
// surrogate cut off by the end of the bytes, and takes the next one.
void appendUtf16(std::string& out, std::string_view bytes, bool bigEndian, std::string& odd) {
  std::string joined;
  if (!odd.empty()) {
    joined = odd + std::string(bytes);
    bytes = joined;
    odd.clear();
  }
  const auto unitAt = [&](std::size_t k) -> char16_t {
    const auto first = static_cast<unsigned char>(bytes[k]);
    const auto second = static_cast<unsigned char>(bytes[k + 1]);
    return static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  };
  std::size_t k = 0;
  for (; k + 1 < bytes.size(); k += 2) {
    const char16_t unit = unitAt(k);
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (k + 3 >= bytes.size()) break;  // its low half is still to come
      const char16_t low = unitAt(k + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u));
        k += 2;
        continue;
      }
    }
    appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
  }
  odd.assign(bytes.substr(k));
}

// The side of a UTF-16 unit that a text of alphabets keeps to a few values
// (NUL for Latin, spaces and punctuation, 0x04 for Cyrillic).
struct HighBytes {
  std::size_t nul = 0;
  std::array<std::size_t, 256> counts{};
};

// A character a text holds: no control but blanks and line ends, nothing
// unassigned or private, no half of a surrogate pair.
bool isTextUnit(char16_t unit) {
  if (unit < 0x20) return unit == '\t' || unit == '\n' || unit == '\r' || unit == '\f';
  if ((unit >= 0x7F && unit < 0xA0) || (unit >= 0xE000 && unit < 0xF900)) return false;
  return u_isdefined(unit) != 0;
}

// UTF-16 with no byte-order mark, by the look of its first units: one byte
// of the pair keeps to a few values and is NUL in many units (spaces, line
// ends, Latin letters) while the other byte is all but never NUL, and every
// unit read so is a character of text. UTF-8 and code-page texts have no
// NUL at all or a stray few; binary data has them on both sides or reads as
// controls.
std::optional<Reading> unmarkedUtf16(std::string_view head) {
  constexpr std::size_t kLooked = 4096;
  const std::string_view sample = head.substr(0, std::min(head.size(), kLooked) & ~std::size_t{1});
  const std::size_t units = sample.size() / 2;
  if (units < 2) return std::nullopt;
  std::array<HighBytes, 2> sides{};  // the first byte of each unit, the second
  for (std::size_t k = 0; k < sample.size(); ++k) {
    const auto byte = static_cast<unsigned char>(sample[k]);
    sides[k % 2].nul += byte == 0;
    ++sides[k % 2].counts[byte];
  }
  const bool bigEndian = sides[0].nul > sides[1].nul;
  const HighBytes& high = sides[bigEndian ? 0 : 1];
  const HighBytes& low = sides[bigEndian ? 1 : 0];
  if (high.nul * 8 < units || low.nul * 16 > high.nul) return std::nullopt;
  std::array<std::size_t, 256> counts = high.counts;
  std::partial_sort(counts.begin(), counts.begin() + 3, counts.end(), std::greater<>());
  if ((counts[0] + counts[1] + counts[2]) * 10 < units * 9) return std::nullopt;
  for (std::size_t k = 0; k < units; ++k) {
    const auto first = static_cast<unsigned char>(sample[2 * k]);
    const auto second = static_cast<unsigned char>(sample[2 * k + 1]);
    const auto unit = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (k + 1 == units) break;  // its low half lies beyond the sample
      const auto nextFirst = static_cast<unsigned char>(sample[2 * k + 2]);
      const auto nextSecond = static_cast<unsigned char>(sample[2 * k + 3]);
      const auto next = static_cast<char16_t>(bigEndian ? nextFirst << 8 | nextSecond
                                                        : nextSecond << 8 | nextFirst);
      if (next < 0xDC00 || next >= 0xE000) return std::nullopt;
      ++k;
      continue;
    }
    if ((unit >= 0xDC00 && unit < 0xE000) || !isTextUnit(unit)) return std::nullopt;
  }
  return bigEndian ? Reading::Utf16Be : Reading::Utf16Le;
}

// How a text is read once it is known whether it is a page: UTF-16 by its
// byte-order mark or plainly so without one, UTF-8 by its mark, a page's
// declared charset, else line by line.
TextFormat formatOf(std::string_view head, CodePage configured, bool html) {
  TextFormat format;
  format.page = configured == CodePage::Utf8 ? CodePage::Windows1251 : configured;
  format.html = html;
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
    format.reading = head[0] == '\xFF' ? Reading::Utf16Le : Reading::Utf16Be;
    format.skip = 2;
  } else if (head.starts_with("\xEF\xBB\xBF")) {
    format.reading = Reading::Fixed;
    format.page = CodePage::Utf8;
    format.skip = 3;
  } else if (const std::optional<Reading> utf16 = unmarkedUtf16(head)) {
    format.reading = *utf16;
  } else if (auto declared = html ? declaredCharset(head) : std::nullopt) {
    format.reading = Reading::Fixed;
    format.page = *declared;
  }
  return format;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// Opening without blocking and checking the type first keeps a FIFO from
// stalling the run and a device from feeding it without end.
std::optional<std::string> openForReading(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  if (known && S_ISREG(info.st_mode)) return std::nullopt;
  ::close(fd);
  fd = -1;
  if (!known) return std::string(std::strerror(errno));
  return std::string(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
}

// pread() that retries on interruption; -1 with errno on failure.
ssize_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

TextFormat detectFormat(std::string_view path, std::string_view head, CodePage configured) {
  TextFormat format = formatOf(head, configured, hasHtmlExtension(path));
  if (format.html) return format;
  // A page is told by its characters, so by what the text is read as; the
  // charset it declares is looked for once it is known to be one.
  if (format.reading == Reading::Utf16Le || format.reading == Reading::Utf16Be) {
    std::string text, odd;
    appendUtf16(text, head.substr(format.skip), format.reading == Reading::Utf16Be, odd);
    format.html = looksLikeHtml(text);
    return format;
  }
  return looksLikeHtml(head) ? formatOf(head, configured, true) : format;
}

TextFormat detectFormat(std::string_view head, CodePage configured, bool html) {
  return formatOf(head, configured, html);
}

// The UTF-8 of each byte of a code page: made once for each page, not for
// each text (100,000 small texts: 0.3 of 3.9 billion instructions).
const Decoder::Sequence* Decoder::tableOf(CodePage page) {
  static const auto tables = [] {
    constexpr CodePage kPages[] = {CodePage::Windows1251, CodePage::Koi8R, CodePage::Cp866,
                                   CodePage::Utf8};
    std::array<std::array<Sequence, 256>, std::size(kPages)> made{};
    for (const CodePage each : kPages)
      for (int b = 0; b < 256; ++b) {
        std::string utf8;
        if (b < 0x80)
          utf8.push_back(static_cast<char>(b));
        else
          appendUtf8(utf8, each == CodePage::Utf8
                               ? 0xFFFD
                               : singleByteToUnicode(static_cast<unsigned char>(b), each));
        Sequence& sequence = made[static_cast<std::size_t>(each)][static_cast<std::size_t>(b)];
        sequence.length = static_cast<std::uint8_t>(utf8.size());
        std::memcpy(sequence.bytes, utf8.data(), utf8.size());
      }
    return made;
  }();
  return tables[static_cast<std::size_t>(page)].data();
}

Decoder::Decoder(CodePage page) : page_(page), table_(tableOf(page)) {}

std::string_view Decoder::decode(std::string_view bytes, std::string& scratch) const {
  if (page_ == CodePage::Utf8) return bytes;
  scratch.resize(bytes.size() * 3);
  char* out = scratch.data();
  for (char c : bytes) {
    const Sequence& s = table_[static_cast<unsigned char>(c)];
    out[0] = s.bytes[0];
    out[1] = s.bytes[1];
    out[2] = s.bytes[2];
    out += s.length;
  }
  scratch.resize(static_cast<std::size_t>(out - scratch.data()));
  return scratch;
}

TextDecoder::TextDecoder(const TextFormat& format, Sink sink)
    : format_(format), sink_(std::move(sink)), decoder_(format.page) {}

void TextDecoder::feed(std::string_view bytes) {
  switch (format_.reading) {
    case Reading::Fixed:
      sink_(decoder_.decode(bytes, scratch_));
      return;
    case Reading::Utf16Le:
    case Reading::Utf16Be:
      scratch_.clear();
      appendUtf16(scratch_, bytes, format_.reading == Reading::Utf16Be, odd_);
      sink_(scratch_);
      return;
    case Reading::ByLine:
      break;
  }
  if (!line_.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      line_.append(bytes);
      sendLongLine();
      return;
    }
    line_.append(bytes.substr(0, end + 1));
    judgeLine(line_);
    line_.clear();
    bytes.remove_prefix(end + 1);
  }
  const std::size_t last = bytes.rfind('\n');
  const std::size_t tail = last == std::string_view::npos ? 0 : last + 1;
  if (tail > 0) judgeLines(bytes.substr(0, tail));
  if (tail < bytes.size()) {
    line_.assign(bytes.substr(tail));
    sendLongLine();
  }
}

void TextDecoder::finish() {
  if (format_.reading == Reading::ByLine && !line_.empty()) judgeLine(line_);
  line_.clear();
  if (!odd_.empty()) sink_("\xEF\xBF\xBD");  // an odd byte or a lone surrogate at the end
  odd_.clear();
}

// The whole stretches of a line still open go now; the rest waits.
void TextDecoder::sendLongLine() {
  std::size_t done = 0;
  while (line_.size() - done > kStretch) {
    const std::size_t cut = stretchEnd(std::string_view(line_).substr(done));
    judgeStretch(std::string_view(line_).substr(done, cut));
    done += cut;
  }
  line_.erase(0, done);
}

// Whole lines: the valid UTF-8 ones go out as they are, in one piece.
void TextDecoder::judgeLines(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t valid = validUtf8Prefix(lines);
    if (valid == lines.size()) {
      sink_(lines);
      return;
    }
    const std::size_t lineStart = lines.rfind('\n', valid) + 1;  // npos + 1 is 0
    if (lineStart > 0) sink_(lines.substr(0, lineStart));
    std::size_t end = lines.find('\n', valid);
    end = end == std::string_view::npos ? lines.size() : end + 1;
    judgeLine(lines.substr(lineStart, end - lineStart));
    lines.remove_prefix(end);
  }
}

// A stretch of a long line ends before a UTF-8 letter, never inside one.
std::size_t TextDecoder::stretchEnd(std::string_view line) {
  std::size_t cut = kStretch;
  while (cut > kStretch - 3 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

void TextDecoder::judgeLine(std::string_view line) {
  while (line.size() > kStretch) {
    const std::size_t cut = stretchEnd(line);
    judgeStretch(line.substr(0, cut));
    line.remove_prefix(cut);
  }
  judgeStretch(line);
}

void TextDecoder::judgeStretch(std::string_view stretch) {
  sink_(validUtf8Prefix(stretch) == stretch.size() ? stretch : decoder_.decode(stretch, scratch_));
}

std::optional<std::string> readHead(const std::string& path, std::string& head,
                                    std::uint64_t& size) {
  int fd = -1;
  if (auto error = openForReading(path, fd)) return error;
  FileCloser closer(fd);
  struct stat info {};
  size = ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  // No more than the text holds, when its size is known: a head of 64 KB,
  // zeroed for each of 100,000 small texts, took a third of their run.
  head.resize(size > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadSize))
                       : kHeadSize);
  const ssize_t got = readAt(fd, head.data(), head.size(), 0);
  if (got < 0) return std::string(std::strerror(errno));
  head.resize(static_cast<std::size_t>(got));
  return std::nullopt;
}

std::optional<std::uint64_t> lineStartAfter(const std::string& path, std::uint64_t from,
                                            std::uint64_t limit) {
  int fd = -1;
  if (openForReading(path, fd)) return std::nullopt;
  FileCloser closer(fd);
  std::string window(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1 << 20)), '\0');
  for (std::uint64_t offset = from; offset < from + limit;) {
    const ssize_t got = readAt(fd, window.data(), window.size(), offset);
    if (got <= 0) return std::nullopt;
    const std::size_t end =
        std::string_view(window.data(), static_cast<std::size_t>(got)).find('\n');
    if (end != std::string_view::npos && offset + end < from + limit) return offset + end + 1;
    offset += static_cast<std::uint64_t>(got);
  }
  return std::nullopt;
}

std::optional<std::string> readText(const std::string& path, const TextFormat& format,
                                    const TextRange& range, std::size_t blockSize,
                                    const TextSink& sink) {
  int fd = -1;
  if (auto error = openForReading(path, fd)) return error;
  FileCloser closer(fd);
  if (blockSize == 0) blockSize = 1;
  const std::uint64_t begin = std::max<std::uint64_t>(range.begin, format.skip);
  // A small text needs no full block (one byte more, to see its end at once).
  struct stat info {};
  if (::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) >= begin &&
      static_cast<std::uint64_t>(info.st_size) - begin < blockSize)
    blockSize = static_cast<std::size_t>(static_cast<std::uint64_t>(info.st_size) - begin) + 1;
  const std::unique_ptr<char[]> block(new char[blockSize]);  // not zeroed: read() fills it
  // A page is read whole, then taken apart by the markup tool's own
  // reading of pages, so that every item counted in it can be marked there.
  std::string page;
  TextDecoder decoder(format, [&](std::string_view text) {
    if (format.html)
      page.append(text);
    else
      sink(text);
  });
  for (std::uint64_t offset = begin; offset < range.end;) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, range.end - offset));
    const ssize_t got = readAt(fd, block.get(), wanted, offset);
    if (got < 0) return std::string(std::strerror(errno));
    if (got == 0) break;
    offset += static_cast<std::uint64_t>(got);
    decoder.feed(std::string_view(block.get(), static_cast<std::size_t>(got)));
  }
  decoder.finish();
  if (format.html) sink(markup::pageText(page));
  return std::nullopt;
}

}  // namespace quistrel::engine
