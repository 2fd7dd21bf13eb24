#include "core/engine/textreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "core/engine/htmltext.h"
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

// Valid UTF-8 apart from a sequence cut by the end of the head.
bool headIsUtf8(std::string_view head) {
  std::size_t cut = head.size();
  for (std::size_t back = 0; back < 3 && cut > 0; ++back) {
    const auto byte = static_cast<unsigned char>(head[cut - 1]);
    if ((byte & 0xC0) == 0x80) {
      --cut;
      continue;
    }
    if (byte >= 0xC0)
      --cut;  // a lead byte: drop it with what followed it
    else
      cut = head.size();
    break;
  }
  return isValidUtf8(head.substr(0, cut)) || isValidUtf8(head);
}

bool hasHighBytes(std::string_view head) {
  for (char c : head)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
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

std::optional<std::string> openForReading(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    fd = -1;
    return std::string("it is a folder");
  }
  return std::nullopt;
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
  TextFormat format;
  format.html = hasHtmlExtension(path) || looksLikeHtml(head);
  if (format.html) {
    if (auto declared = declaredCharset(head)) {
      format.page = *declared;
      return format;
    }
  }
  if (head.starts_with("\xEF\xBB\xBF")) {
    format.page = CodePage::Utf8;
  } else if (configured == CodePage::Utf8) {
    format.page = headIsUtf8(head) ? CodePage::Utf8 : CodePage::Windows1251;
  } else {
    format.page = hasHighBytes(head) && headIsUtf8(head) ? CodePage::Utf8 : configured;
  }
  return format;
}

Decoder::Decoder(CodePage page) : page_(page) {
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    if (b < 0x80)
      utf8.push_back(static_cast<char>(b));
    else
      appendUtf8(utf8, page == CodePage::Utf8
                           ? 0xFFFD
                           : singleByteToUnicode(static_cast<unsigned char>(b), page));
    table_[b].length = static_cast<std::uint8_t>(utf8.size());
    std::memcpy(table_[b].bytes, utf8.data(), utf8.size());
  }
}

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

std::optional<std::string> readHead(const std::string& path, std::string& head,
                                    std::uint64_t& size) {
  int fd = -1;
  if (auto error = openForReading(path, fd)) return error;
  FileCloser closer(fd);
  struct stat info {};
  size = ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  head.resize(kHeadSize);
  const ssize_t got = readAt(fd, head.data(), head.size(), 0);
  if (got < 0) return std::string(std::strerror(errno));
  head.resize(static_cast<std::size_t>(got));
  return std::nullopt;
}

std::optional<std::string> readText(const std::string& path, const TextFormat& format,
                                    const TextRange& range, std::size_t blockSize,
                                    Tokenizer& tokenizer) {
  int fd = -1;
  if (auto error = openForReading(path, fd)) return error;
  FileCloser closer(fd);
  if (blockSize == 0) blockSize = 1;
  // A small text needs no full block (one byte more, to see its end at once).
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) >= range.begin &&
      static_cast<std::uint64_t>(info.st_size) - range.begin < blockSize)
    blockSize =
        static_cast<std::size_t>(static_cast<std::uint64_t>(info.st_size) - range.begin) + 1;
  const std::unique_ptr<char[]> storage(new char[blockSize]);  // not zeroed: read() fills it
  const std::span<char> block(storage.get(), blockSize);
  std::string decoded, stripped;
  const Decoder decoder(format.page);
  std::optional<HtmlToText> html;
  if (format.html) html.emplace();

  std::uint64_t offset = range.begin;
  bool skipping = range.begin > 0;  // a later part starts after its first boundary
  for (;;) {
    const ssize_t got = readAt(fd, block.data(), block.size(), offset);
    if (got < 0) return std::string(std::strerror(errno));
    if (got == 0) break;
    std::string_view bytes(block.data(), static_cast<std::size_t>(got));
    const std::uint64_t blockStart = offset;
    offset += static_cast<std::uint64_t>(got);
    if (skipping) {
      std::size_t k = 0;
      while (k < bytes.size() && !isPartBoundary(bytes[k])) ++k;
      if (k == bytes.size()) continue;
      bytes.remove_prefix(k);
      skipping = false;
    }
    bool last = false;
    if (offset > range.end) {
      // This part ends at the first boundary at or after range.end.
      std::size_t k = range.end > blockStart ? static_cast<std::size_t>(range.end - blockStart) : 0;
      k = k > static_cast<std::size_t>(got) ? static_cast<std::size_t>(got) : k;
      const std::size_t skipped = static_cast<std::size_t>(got) - bytes.size();
      k = k < skipped ? 0 : k - skipped;
      while (k < bytes.size() && !isPartBoundary(bytes[k])) ++k;
      if (k < bytes.size()) {
        bytes = bytes.substr(0, k);
        last = true;
      }
    }
    std::string_view text = decoder.decode(bytes, decoded);
    if (html) {
      stripped.clear();
      html->feed(text, stripped);
      text = stripped;
    }
    tokenizer.feed(text);
    if (last) break;
  }
  if (html) {
    stripped.clear();
    html->finish(stripped);
    tokenizer.feed(stripped);
  }
  return std::nullopt;
}

}  // namespace quistrel::engine
