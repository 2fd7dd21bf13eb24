// Reading whole files and replacing files safely. Every file the tools write
// goes through FileReplacement: a new file is created beside the target
// (never through a link, never over a file someone else put there), filled,
// and renamed over the target only when it is complete, so a reader sees the
// old file or the new one and a refused write leaves nothing behind.
//
// A temporary is named ".NAME.PID-XXXXXXXX.tmp" (NAME the target's name, PID
// the writing process, X eight random letters or digits), so whoever started
// a process that was killed can find exactly the files it left.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quistrel::io {

// Why a file could not be read or written. `code` is the system's errno (for
// the tool's own refusals the nearest one: EISDIR, EINVAL for "not a regular
// file", EFBIG for "too large"); `message` is one line, "cannot <do> <path>:
// <reason>", and `reason` its last part, for callers that name the file in
// words of their own.
struct FileError {
  int code = 0;
  std::string message;
  std::string reason;

  bool failed() const { return code != 0; }
  explicit operator bool() const { return failed(); }
};

// "cannot <doing> <path>: <reason>"; the reason defaults to the system's
// description of `code`.
FileError fileError(int code, std::string_view doing, std::string_view path,
                    std::string_view reason = {});

// Reads the regular file at `path` whole into `bytes`. Opened without
// blocking and its type checked before the first read, so a FIFO or a device
// is refused rather than waited on or read forever; a file of more than
// `limit` bytes is refused. A symbolic link to a regular file is followed.
FileError readWholeFile(const std::string& path, std::size_t limit, std::string& bytes);

// How a replacement is made.
struct ReplaceOptions {
  // The new file is created with 0666 & modeLimit, less the umask: a copy of
  // a 0600 text passes the text's mode so that it is never more open.
  mode_t modeLimit = 0666;
  // Flush the new file to the disk before the rename (off for files that a
  // rerun makes again, where the flush would cost more than the work).
  bool flush = true;
};

// A new version of one file, written beside it under a temporary name and
// put in its place by commit(). Until then the target is untouched; an
// uncommitted temporary is removed by discard() and by the destructor.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Creates the temporary file (exclusively, with O_NOFOLLOW) in the
  // target's folder. A target that is there and is neither a regular file
  // nor a symbolic link (a folder, a device, a pipe) is refused.
  FileError open(const std::string& target, const ReplaceOptions& options = {});
  // Appends; a short or refused write (a full disk, the file size limit) is
  // an error and discards the temporary.
  FileError write(std::string_view bytes);
  // Flushes (per the options) and closes the temporary; the file is
  // complete but not yet in place. Lets many files be finished before any of
  // them replaces its target.
  FileError finish();
  // Finishes when needed and renames the temporary over the target: a link
  // at the target is replaced, never followed.
  FileError commit();
  void discard();

  const std::string& target() const { return target_; }
  const std::string& temporaryPath() const { return temporary_; }
  // The open temporary, for callers that need its identity (fstat).
  int descriptor() const { return fd_; }

 private:
  FileError fail(int code, std::string_view doing, const std::string& path);

  int fd_ = -1;
  bool flush_ = true;
  std::string target_, temporary_;
};

// A replacement written in large pieces: its writer appends to pending(),
// and the bytes go to the file once a megabyte is waiting and at commit().
class BufferedReplacement {
 public:
  FileError open(const std::string& target, const ReplaceOptions& options = {});
  std::string& pending() { return pending_; }
  // Called after each piece the writer appends.
  FileError writeWhenFull();
  FileError commit();

 private:
  FileError writePending();

  FileReplacement file_;
  std::string pending_;
};

// Writes `bytes` as the new content of `target` through a FileReplacement.
FileError replaceFile(const std::string& target, std::string_view bytes,
                      const ReplaceOptions& options = {});

// A file without a name in a folder, for data a process keeps out of memory
// for a while: it is gone once closed, however the process ends (a signal,
// a kill, a crash), so none is ever left behind. Writes go to its end; a
// short or refused write (a full disk, the file size limit) is an error.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Creates the file in `folder` (which should be private to this user).
  FileError open(const std::string& folder);
  FileError append(std::string_view bytes);
  // Reads `size` bytes at `offset`; may be called from several threads.
  FileError read(std::uint64_t offset, char* into, std::size_t size) const;
  std::uint64_t size() const { return size_; }
  bool isOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string folder_;
};

// Makes the process, when asked to end (SIGTERM; SIGINT and SIGHUP unless
// they are ignored), remove the temporaries of its open replacements and end
// at once by that signal. Call first thing in main, before any thread
// starts: the signals are blocked in every thread and taken by one watching
// thread, which removes the files under the lock that creates and renames
// them, so no temporary is made after it.
void removeTemporariesWhenAskedToEnd();

// Whether `fileName` (a name without folder) is a temporary made by process
// `pid`.
bool isTemporaryOf(std::string_view fileName, pid_t pid);

// Removes from `folder` the temporaries that process `pid` left behind (it
// was killed): regular files of this user only, never a link. Returns how
// many were removed. Call it while `pid` cannot have been given to another
// process of this user writing in the same folder, that is right after the
// process was reaped.
std::size_t removeTemporariesLeftBy(const std::string& folder, pid_t pid);

// The folder at `path`, private to this user, made ready: created with mode
// 0700 when missing; one already there is taken only when it is a folder
// itself (not a link) belonging to this user, and is then closed to others.
FileError makePrivateFolder(const std::string& path);

}  // namespace quistrel::io
