// qscmd: the command interpreter the program starts for Add Directory. It
// carries out the one listing command the program gives it and runs nothing
// else; no word of its command line ever reaches a shell.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/files.h"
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

// One path a line, LF-ended, in 64 KiB writes to the new list file. The
// first failure is kept and stops further writing.
class ListWriter {
 public:
  explicit ListWriter(quistrel::io::FileReplacement& file) : file_(file) {}
  void add(const std::string& path) {
    buffer_ += path;
    buffer_.push_back('\n');
    if (buffer_.size() >= kBlock) flush();
  }
  // Flushes and puts the list in place; on failure the list file is left
  // as it was and no part of the new one remains.
  quistrel::io::FileError finish() {
    flush();
    return error_ ? error_ : file_.commit();
  }

 private:
  void flush() {
    if (!error_) error_ = file_.write(buffer_);
    buffer_.clear();
  }

  static constexpr std::size_t kBlock = 64 * 1024;
  quistrel::io::FileReplacement& file_;
  quistrel::io::FileError error_;
  std::string buffer_;
};

std::string nameInFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Neither the new list file nor the one it replaces is listed, even when it
// lies in a listed folder and matches the mask.
std::vector<quistrel::FileIdentity> listFiles(const quistrel::io::FileReplacement& file) {
  std::vector<quistrel::FileIdentity> identities;
  struct stat st {};
  if (fstat(file.descriptor(), &st) == 0) {
    identities.push_back({static_cast<std::uint64_t>(st.st_dev),
                          static_cast<std::uint64_t>(st.st_ino),
                          nameInFolder(file.temporaryPath())});
  }
  if (stat(file.target().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    identities.push_back({static_cast<std::uint64_t>(st.st_dev),
                          static_cast<std::uint64_t>(st.st_ino), nameInFolder(file.target())});
  }
  return identities;
}

}  // namespace

int main(int argc, char** argv) {
  const quistrel::DirCommandParse parse =
      quistrel::parseDirCommand(std::vector<std::string>(argv + 1, argv + argc));
  if (!parse.command) {
    std::fprintf(stderr, "qscmd: %s\n%s\n", parse.error.c_str(), kUsage);
    return kBadCommand;
  }
  const quistrel::DirCommand& command = *parse.command;

  // Made before listing, as a command interpreter opens its redirection,
  // and put in place even when nothing is found. A new file is written and
  // renamed over the list path: a link planted there is replaced, never
  // written through.
  quistrel::io::FileReplacement listFile;
  if (const quistrel::io::FileError error = listFile.open(command.listFile)) {
    std::fprintf(stderr, "qscmd: cannot write the list file %s: %s\n",
                 printable(command.listFile).c_str(), error.reason.c_str());
    return kWriteFailed;
  }
  quistrel::ListingOptions options;
  options.subfolders = command.subfolders;
  options.leaveOut = listFiles(listFile);

  ListWriter writer(listFile);
  ProblemReport problems;
  const quistrel::ListingOutcome outcome = quistrel::listMatchingFiles(
      command.pattern, options, [&](const std::string& path) { writer.add(path); },
      [&](const ListingProblem& problem) { problems.add(problem); });
  problems.finish();

  if (const quistrel::io::FileError error = writer.finish()) {
    std::fprintf(stderr, "qscmd: cannot write the list file %s: %s\n",
                 printable(command.listFile).c_str(), error.reason.c_str());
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
