// qscmd: the command interpreter the program starts for Add Directory. It
// carries out the one listing command the program gives it and runs nothing
// else; no word of its command line ever reaches a shell.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/listing/dircommand.h"
#include "core/listing/dirlisting.h"

namespace {

using quistrel::ListingProblem;

enum ExitCode {
  kListed = 0,        // every matching file listed
  kNothingFound = 1,  // no such folder, or no file matches: dir's "File Not Found"
  kBadCommand = 2,    // the command line is not understood; nothing written
  kWriteFailed = 3,   // the list file could not be written
  kLeftOut = 4,       // listed, but some folders or names left out (see stderr)
};

constexpr const char* kUsage = "usage: qscmd /c dir /a-d [/on] [/s] /b \"folder/mask\" >listfile";

// Control characters shown escaped, so that a name with a line break stays on
// one line of the message.
std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
      out += code;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The program does not read the child's output until the child has ended, so
// everything written to stderr must fit the pipe (64 KiB): details stop after
// a few kilobytes and the rest is counted.
class ProblemReport {
 public:
  void add(const ListingProblem& problem) {
    const std::string line = "qscmd: " + printable(problem.path) + ": " + problem.reason + "\n";
    if (written_ + line.size() > kDetailBytes) {
      ++untold_;
      return;
    }
    written_ += line.size();
    std::fputs(line.c_str(), stderr);
  }
  void finish() const {
    if (untold_ > 0) std::fprintf(stderr, "qscmd: %zu more problems not shown\n", untold_);
  }

 private:
  static constexpr std::size_t kDetailBytes = 8192;
  std::size_t written_ = 0;
  std::size_t untold_ = 0;
};

// One path a line, LF-ended, in 64 KiB writes. The first failure is kept and
// stops further writing.
class ListWriter {
 public:
  explicit ListWriter(int fd) : fd_(fd) {}
  void add(const std::string& path) {
    buffer_ += path;
    buffer_.push_back('\n');
    if (buffer_.size() >= kBlock) flush();
  }
  // Flushes and closes; on failure a regular file is emptied, so that no
  // partial listing is mistaken for a whole one. Returns the errno, 0 for none.
  int finish() {
    flush();
    if (error_ != 0) {
      struct stat st {};
      if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) (void)ftruncate(fd_, 0);
    }
    if (close(fd_) != 0 && error_ == 0) error_ = errno;
    return error_;
  }

 private:
  void flush() {
    std::size_t done = 0;
    while (error_ == 0 && done < buffer_.size()) {
      const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        error_ = errno;
      }
    }
    buffer_.clear();
  }

  static constexpr std::size_t kBlock = 64 * 1024;
  int fd_;
  int error_ = 0;
  std::string buffer_;
};

}  // namespace

int main(int argc, char** argv) {
  const quistrel::DirCommandParse parse =
      quistrel::parseDirCommand(std::vector<std::string>(argv + 1, argv + argc));
  if (!parse.command) {
    std::fprintf(stderr, "qscmd: %s\n%s\n", parse.error.c_str(), kUsage);
    return kBadCommand;
  }
  const quistrel::DirCommand& command = *parse.command;

  // Opened before listing, as a command interpreter opens its redirection:
  // the list file exists, empty, even when nothing is found.
  const int fd = open(command.listFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "qscmd: cannot write the list file %s: %s\n",
                 printable(command.listFile).c_str(), std::strerror(errno));
    return kWriteFailed;
  }
  quistrel::ListingOptions options;
  options.subfolders = command.subfolders;
  struct stat listStat {};
  if (fstat(fd, &listStat) == 0 && S_ISREG(listStat.st_mode)) {
    const auto slash = command.listFile.rfind('/');
    options.leaveOut = quistrel::FileIdentity{
        static_cast<std::uint64_t>(listStat.st_dev), static_cast<std::uint64_t>(listStat.st_ino),
        slash == std::string::npos ? command.listFile : command.listFile.substr(slash + 1)};
  }

  ListWriter writer(fd);
  ProblemReport problems;
  const quistrel::ListingOutcome outcome = quistrel::listMatchingFiles(
      command.pattern, options, [&](const std::string& path) { writer.add(path); },
      [&](const ListingProblem& problem) { problems.add(problem); });
  problems.finish();

  if (const int error = writer.finish(); error != 0) {
    std::fprintf(stderr, "qscmd: cannot write the list file %s: %s\n",
                 printable(command.listFile).c_str(), std::strerror(error));
    return kWriteFailed;
  }
  if (outcome.leftOut > 0) return kLeftOut;
  if (outcome.filesListed == 0) {
    if (outcome.folderFound) {
      std::fprintf(stderr, "qscmd: no file matches %s\n", printable(command.pattern).c_str());
    }
    return kNothingFound;
  }
  return kListed;
}
