// One run of the markup tool: the list files in, the marked copy out.
#include "core/markup/markup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text/strings.h"

namespace quistrel::markup {

namespace {

constexpr std::size_t kListFileLimit = 1 << 20;
constexpr std::size_t kSourceLimit = std::size_t{256} << 20;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct ReadResult {
  bool ok = false;
  std::string bytes;
  std::string error;
};

// Reads a regular file whole. Opening without blocking and checking the type
// first keeps a FIFO or a device named by a list file from stalling the tool.
ReadResult readRegularFile(const std::string& path, std::size_t limit) {
  ReadResult result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.error = "cannot open " + path + ": " + std::strerror(errno);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result.error = path + " is not a regular file";
  } else if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    result.error = path + " is larger than " + std::to_string(limit >> 20) + " MiB";
  } else {
    result.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < result.bytes.size()) {
      const ssize_t got = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result.error = "cannot read " + path + ": " + std::strerror(errno);
        break;
      }
      if (got == 0) break;  // the file shrank while being read
      done += static_cast<std::size_t>(got);
    }
    result.bytes.resize(done);
    result.ok = result.error.empty();
  }
  ::close(fd);
  return result;
}

// Writes a temporary file beside `path` and renames it over `path`: an
// existing symbolic link there is replaced, never followed.
bool writeByRenaming(const std::string& path, std::string_view bytes, std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string temporary = joinPath(folder, ".zb-XXXXXX");
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write in " + folder + ": " + std::strerror(errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<std::size_t>(wrote);
  }
  if (!ok) error = "cannot write " + temporary + ": " + std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = "cannot write " + temporary + ": " + std::strerror(errno);
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = "cannot write " + path + ": " + std::strerror(errno);
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// "file://" addresses become paths; other schemes are not local files.
bool addressToPath(std::string_view address, std::string& path) {
  if (address.starts_with("file://")) {
    path.clear();
    std::string_view rest = address.substr(7);
    if (!rest.starts_with('/')) {  // "file://localhost/..."
      const std::size_t slash = rest.find('/');
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
        path.push_back(static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2])));
        i += 2;
      } else {
        path.push_back(rest[i]);
      }
    }
    return !path.empty();
  }
  const std::size_t colon = address.find(':');
  const std::size_t slash = address.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash) &&
      address.substr(colon).starts_with("://")) {
    return false;
  }
  path = std::string(address);
  return !path.empty();
}

// Only line ends are dropped: blanks are part of a file name.
std::string_view withoutLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string markedCopyPath(std::string_view sourcePath, std::string_view outFolder) {
  const std::size_t slash = sourcePath.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : sourcePath.substr(0, slash + 1);
  std::string_view name =
      slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  const std::string lowerExtension = asciiLower(extension);
  std::string path = outFolder.empty() ? std::string(folder) + "zb$" : std::string(outFolder);
  if (lowerExtension == ".htm" || lowerExtension == ".html") {
    path += name;
  } else {
    path += name.substr(0, name.size() - extension.size());
    path += ".htm";
  }
  return path;
}

bool looksLikeHtml(std::string_view sourcePath, std::string_view sourceBytes) {
  const std::size_t slash = sourcePath.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string extension = asciiLower(name.substr(dot));
    if (extension == ".htm" || extension == ".html" || extension == ".xhtml" ||
        extension == ".shtml") {
      return true;
    }
  }
  std::string_view start = sourceBytes.substr(0, 1024);
  if (start.starts_with(kUtf8Bom)) start.remove_prefix(kUtf8Bom.size());
  const std::string lower = asciiLower(trimBlanks(start));
  for (const std::string_view opening : {"<!doctype html", "<html", "<head", "<body"}) {
    if (lower.starts_with(opening)) return true;
  }
  return false;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty() || arguments[0] != kMarkupKey) return line;
  if (arguments.size() > 1) {
    if (!arguments[1].starts_with("-o")) return line;
    line.outFolder = arguments[1].substr(2);
    for (std::size_t i = 2; i < arguments.size(); ++i) line.outFolder += " " + arguments[i];
  }
  line.valid = true;
  return line;
}

Outcome runMarkup(const Request& request) {
  Outcome outcome;
  const auto fail = [&](Outcome::Status status, std::string message) {
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
  };

  const ReadResult words = readRegularFile(joinPath(request.workDir, "words.lst"), kListFileLimit);
  if (!words.ok) return fail(Outcome::Status::InputUnreadable, words.error);
  const ReadResult sourceList =
      readRegularFile(joinPath(request.workDir, "source.lst"), kListFileLimit);
  if (!sourceList.ok) return fail(Outcome::Status::InputUnreadable, sourceList.error);

  std::string sourcePath;
  const std::string_view address = withoutLineEnds(sourceList.bytes);
  if (!addressToPath(address, sourcePath)) {
    return fail(Outcome::Status::InputUnreadable,
                "source.lst does not name a local file: " + std::string(address));
  }
  if (!sourcePath.starts_with('/')) sourcePath = joinPath(request.workDir, sourcePath);
  const ReadResult source = readRegularFile(sourcePath, kSourceLimit);
  if (!source.ok) return fail(Outcome::Status::InputUnreadable, source.error);

  const std::string_view itemBytes = trimBlanks(words.bytes);
  const bool isHtml = looksLikeHtml(sourcePath, source.bytes);
  std::string text;
  outcome.encodings = chooseEncodings(source.bytes, itemBytes, isHtml, &text);
  const std::string item = toUtf8(itemBytes, outcome.encodings.item);
  const std::size_t slash = sourcePath.rfind('/');
  const MarkedText marked =
      isHtml ? markHtml(text, item)
             : markPlainText(text, item, std::string_view(sourcePath).substr(slash + 1));
  outcome.anchors = marked.anchors;

  outcome.copyPath = markedCopyPath(sourcePath, request.outFolder);
  if (!outcome.copyPath.starts_with('/'))
    outcome.copyPath = joinPath(request.workDir, outcome.copyPath);
  // The copy replaces whatever is at its path (a link itself, not its target):
  // refuse when that is the source file or the link by which it was named.
  struct stat sourceInfo {};
  struct stat sourceLinkInfo {};
  struct stat copyInfo {};
  const bool copyExists = ::lstat(outcome.copyPath.c_str(), &copyInfo) == 0;
  if (copyExists &&
      ((::stat(sourcePath.c_str(), &sourceInfo) == 0 && sameFile(sourceInfo, copyInfo)) ||
       (::lstat(sourcePath.c_str(), &sourceLinkInfo) == 0 && sameFile(sourceLinkInfo, copyInfo)))) {
    return fail(Outcome::Status::OutputUnwritable,
                "the marked copy " + outcome.copyPath + " would replace the source");
  }
  std::string error;
  if (!writeByRenaming(outcome.copyPath, marked.html, error)) {
    return fail(Outcome::Status::OutputUnwritable, error);
  }
  return outcome;
}

}  // namespace quistrel::markup
