// One run of the markup tool: the list files in, the marked copy out.
#include "core/markup/markup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/engine/textreader.h"
#include "core/io/files.h"
#include "core/text/strings.h"

namespace quistrel::markup {

namespace {

// Cap for words.lst and source.lst: 1 << 20 bytes, that is 1 MiB.
constexpr std::size_t kListFileLimit = 1 << 20;
// Cap for the source itself: 256 << 20 bytes, that is 256 MiB.
constexpr std::size_t kSourceLimit = std::size_t{256} << 20;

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
      // An escape is decoded only when two hex digits follow, so "%20" becomes a blank and `i`
      // skips both digits; a "%" without them is copied as it stands.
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
  // Anything else is a plain path as written; an empty address returns false.
  path = std::string(address);
  return !path.empty();
}

// Only line ends are dropped: blanks are part of a file name.
std::string_view withoutLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Equal device and inode mean one file, whatever path names it.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Ends every copy zb writes: a copy it finds at the copy's path is its own to
// replace; anything else there (a user's page, a link) is not.
constexpr std::string_view kOwnCopyMark = "<!-- marked copy made by zb -->\n";

// O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO from holding the call. Then
// pread fetches the last kOwnCopyMark.size() bytes. A link, a non-regular file, a file shorter
// than the mark, or a short read all count as not own.
bool isOwnMarkedCopy(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  std::string end(kOwnCopyMark.size(), '\0');
  const bool own =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) >= end.size() &&
      ::pread(fd, end.data(), end.size(), info.st_size - static_cast<off_t>(end.size())) ==
          static_cast<ssize_t>(end.size()) &&
      end == kOwnCopyMark;
  ::close(fd);
  return own;
}

}  // namespace

std::string markedCopyPath(std::string_view sourcePath, std::string_view outFolder) {
  const std::size_t slash = sourcePath.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : sourcePath.substr(0, slash + 1);
  std::string_view name =
      slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1);
  // The extension runs from the last dot: "a.TXT" gives ".TXT", lowered to ".txt", so the name
  // becomes "a.htm". A name with no dot gets ".htm" appended, and ".profile" becomes just ".htm".
  const std::size_t dot = name.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  const std::string lowerExtension = asciiLower(extension);
  // A given folder is used literally with no slash added, so "/tmp" and "a.txt" give "/tmpa.htm".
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
  // Exactly the pages the engine reads as pages, so that what it counted is marked.
  return engine::detectFormat(sourcePath, sourceBytes.substr(0, engine::kHeadSize),
                              CodePage::Windows1251)
      .html;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // `arguments` holds no program name: the key must be first. Here `valid` stays false for a wrong
  // key, or when a second argument does not begin with "-o".
  if (arguments.empty() || arguments[0] != kMarkupKey) return line;
  if (arguments.size() > 1) {
    if (!arguments[1].starts_with("-o")) return line;
    line.outFolder = arguments[1].substr(2);
    // Split pieces are joined again with single blanks. A bare "-o" leaves `outFolder` empty,
    // which means no folder.
    for (std::size_t i = 2; i < arguments.size(); ++i) line.outFolder += " " + arguments[i];
  }
  line.valid = true;
  return line;
}

Outcome runMarkup(const Request& request) {
  Outcome outcome;
  // Records the status and message and returns a copy of `outcome`, so each error path ends in one
  // statement.
  const auto fail = [&](Outcome::Status status, std::string message) {
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
  };

  std::string words, sourceList, source;
  if (const io::FileError error =
          io::readWholeFile(joinPath(request.workDir, "words.lst"), kListFileLimit, words))
    return fail(Outcome::Status::InputUnreadable, error.message);
  if (const io::FileError error =
          io::readWholeFile(joinPath(request.workDir, "source.lst"), kListFileLimit, sourceList))
    return fail(Outcome::Status::InputUnreadable, error.message);

  std::string sourcePath;
  const std::string_view address = withoutLineEnds(sourceList);
  if (!addressToPath(address, sourcePath)) {
    return fail(Outcome::Status::InputUnreadable,
                "source.lst does not name a local file: " + std::string(address));
  }
  // A relative path is taken from workDir, as the list files are.
  if (!sourcePath.starts_with('/')) sourcePath = joinPath(request.workDir, sourcePath);
  if (const io::FileError error = io::readWholeFile(sourcePath, kSourceLimit, source))
    return fail(Outcome::Status::InputUnreadable, error.message);

  // stat follows links, so `sourceInfo` describes the file actually read. Its mode later bounds
  // the copy's permissions.
  struct stat sourceInfo {};
  if (::stat(sourcePath.c_str(), &sourceInfo) != 0)
    return fail(Outcome::Status::InputUnreadable, io::fileError(errno, "read", sourcePath).message);
  const std::string_view itemBytes = trimBlanks(words);
  const bool isHtml = looksLikeHtml(sourcePath, source);
  std::string text;
  outcome.encodings = chooseEncodings(source, itemBytes, isHtml, &text);
  // Swapping with an empty string frees the source buffer, which may hold up to 256 MiB, before
  // the copy is made.
  std::string().swap(source);  // the decoded text is all that is needed now
  const std::string item = toUtf8(itemBytes, outcome.encodings.item);

  outcome.copyPath = markedCopyPath(sourcePath, request.outFolder);
  if (!outcome.copyPath.starts_with('/'))
    outcome.copyPath = joinPath(request.workDir, outcome.copyPath);
  struct stat sourceLinkInfo {};
  struct stat copyInfo {};
  // lstat does not follow a link at the copy's path. The copy is refused if it is the source's
  // target or the source's own link entry, or if it does not end with the mark. A missing path
  // skips every check.
  if (::lstat(outcome.copyPath.c_str(), &copyInfo) == 0) {
    if (sameFile(sourceInfo, copyInfo) ||
        (::lstat(sourcePath.c_str(), &sourceLinkInfo) == 0 && sameFile(sourceLinkInfo, copyInfo))) {
      return fail(Outcome::Status::OutputUnwritable,
                  "the marked copy " + outcome.copyPath + " would replace the source");
    }
    if (!isOwnMarkedCopy(outcome.copyPath)) {
      return fail(Outcome::Status::OutputUnwritable,
                  outcome.copyPath + " is not a marked copy made by zb; it is left as it is");
    }
  }

  // Never more open than the source: a private text gives a private copy.
  io::FileReplacement copy;
  // Masking with 0666 drops execute bits and the file-type bits; a source of 0600 yields a copy no
  // wider than 0600.
  io::FileError error = copy.open(outcome.copyPath, {.modeLimit = sourceInfo.st_mode & 0666});
  if (error) return fail(Outcome::Status::OutputUnwritable, error.message);
  // The first write failure is kept in `error`, and returning false stops the marking.
  const PageSink sink = [&](std::string_view piece) {
    error = copy.write(piece);
    return !error;
  };
  // With no slash, npos + 1 wraps to 0, so the whole path becomes the title.
  const std::size_t slash = sourcePath.rfind('/');
  const MarkedText marked =
      isHtml ? markHtml(text, item, sink, request.letterCase)
             : markPlainText(text, item, std::string_view(sourcePath).substr(slash + 1), sink,
                             request.letterCase);
  outcome.anchors = marked.anchors;
  // The mark is written last and the copy committed only after every piece succeeded. Any error
  // skips both, so no half copy carries the mark.
  if (!error) error = copy.write(kOwnCopyMark);
  if (!error) error = copy.commit();
  if (error) return fail(Outcome::Status::OutputUnwritable, error.message);
  return outcome;
}

}  // namespace quistrel::markup
