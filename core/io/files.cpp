#include "core/io/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace quistrel::io {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A write past the file size limit (ulimit -f) would otherwise end the
// process with SIGXFSZ; ignored, the write fails with EFBIG and is reported.
// A handler the program set itself is left alone.
void ignoreFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    ::signal(SIGXFSZ, SIG_IGN);
}

constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kRandomLetters = 8;

bool isRandomLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// ".NAME.PID-XXXXXXXX.tmp" in the target's folder. The name is cut so that a
// target name near the length limit still leaves room for the rest.
std::string temporaryNameFor(const std::string& target) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  const std::size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::size_t keep = std::min<std::size_t>(name.size(), 64);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  // Built by appending to one string: GCC 12 mistakes "." + string for an
  // overlapping copy in optimized builds.
  std::string temporary = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  temporary.push_back('.');
  temporary.append(name, 0, keep);
  temporary.push_back('.');
  temporary.append(std::to_string(::getpid()));
  temporary.push_back('-');
  for (std::size_t k = 0; k < kRandomLetters; ++k)
    temporary.push_back(kLetters[random() % (sizeof kLetters - 1)]);
  temporary.append(kTemporaryEnd);
  return temporary;
}

// The temporaries of this process that are not yet renamed or removed. The
// lock is held while one is created, renamed or removed, and by the watcher
// of removeTemporariesWhenAskedToEnd from its cleaning to the process's end.
struct OpenTemporaries {
  std::mutex lock;
  std::vector<std::string> paths;

  void forget(const std::string& path) {
    const auto found = std::find(paths.begin(), paths.end(), path);
    if (found != paths.end()) paths.erase(found);
  }
};

OpenTemporaries& openTemporaries() {
  static auto* temporaries = new OpenTemporaries;  // never destroyed: the watcher may outlive main
  return *temporaries;
}

// Makes the rename itself durable; a failure here leaves a complete file in
// place, so it is not reported.
void flushFolderOf(const std::string& path) {
  const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FileError fileError(int code, std::string_view doing, std::string_view path,
                    std::string_view reason) {
  FileError error;
  error.code = code;
  error.reason = reason.empty() ? std::string(std::strerror(code)) : std::string(reason);
  error.message = "cannot ";
  error.message += doing;
  error.message += ' ';
  error.message += path;
  error.message += ": ";
  error.message += error.reason;
  return error;
}

FileError readWholeFile(const std::string& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fileError(errno, "open", path);
  FileError error;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = fileError(errno, "read", path);
  } else if (S_ISDIR(info.st_mode)) {
    error = fileError(EISDIR, "read", path);
  } else if (!S_ISREG(info.st_mode)) {
    error = fileError(EINVAL, "read", path, "not a regular file");
  } else if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    error = fileError(EFBIG, "read", path, "larger than " + std::to_string(limit) + " bytes");
  } else {
    // Read to the end, not to the size the file gives: a file under /proc
    // says 0 and still holds (or refuses) more. One byte beyond the limit
    // tells a file that grew too large.
    const std::size_t cap = limit == SIZE_MAX ? limit : limit + 1;
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
      if (done == bytes.size()) {
        if (done == cap) break;
        bytes.resize(done + std::min(cap - done, std::max<std::size_t>(done, 4096)));
      }
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = fileError(errno, "read", path);
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (!error && done > limit) {
      error = fileError(EFBIG, "read", path, "larger than " + std::to_string(limit) + " bytes");
    }
    bytes.resize(done);
  }
  ::close(fd);
  if (error) bytes.clear();
  return error;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      flush_(other.flush_),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    flush_ = other.flush_;
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, std::string());
  }
  return *this;
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (temporary_.empty()) return;
  OpenTemporaries& temporaries = openTemporaries();
  const std::lock_guard hold(temporaries.lock);
  ::unlink(temporary_.c_str());
  temporaries.forget(temporary_);
  temporary_.clear();
}

FileError FileReplacement::fail(int code, std::string_view doing, const std::string& path) {
  FileError error = fileError(code, doing, path);
  discard();
  return error;
}

FileError FileReplacement::open(const std::string& target, const ReplaceOptions& options) {
  discard();
  ignoreFileSizeSignal();
  target_ = target;
  flush_ = options.flush;
  // A rename would put the file in place of a device or a pipe as readily as
  // in place of a file.
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return fileError(EISDIR, "write", target);
    if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
      return fileError(EINVAL, "write", target, "not a regular file");
  }
  OpenTemporaries& temporaries = openTemporaries();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = temporaryNameFor(target);
    const std::lock_guard hold(temporaries.lock);
    fd_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0666 & options.modeLimit);
    if (fd_ >= 0) {
      temporaries.paths.push_back(temporary);
      temporary_ = std::move(temporary);
      return {};
    }
    if (errno != EEXIST) break;
  }
  return fileError(errno, "write", target);
}

FileError FileReplacement::write(std::string_view bytes) {
  if (fd_ < 0) return fileError(EBADF, "write", target_);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(written < 0 ? errno : EIO, "write", target_);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

FileError FileReplacement::finish() {
  if (fd_ < 0) {
    if (temporary_.empty()) return fileError(EBADF, "write", target_);
    return {};  // finished before
  }
  if (flush_ && ::fsync(fd_) != 0) return fail(errno, "write", target_);
  if (::close(std::exchange(fd_, -1)) != 0) return fail(errno, "write", target_);
  return {};
}

namespace {

// Puts `temporary` in place of `target`. Over an existing file the two are
// exchanged and the earlier one then removed: a plain rename over a file
// makes ext4 write the new file out at once (a replaced index of 45 MB:
// 0.06 s). Where files cannot be exchanged, a plain rename. 0 or errno.
int putInPlace(const std::string& temporary, const std::string& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    if (::unlink(temporary.c_str()) == 0) return 0;
    // Not a file after all (a folder made since the replacement began): put
    // it back as it was.
    const int refusal = errno;
    ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    return refusal;
  }
  return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace

FileError FileReplacement::commit() {
  if (FileError error = finish()) return error;
  int refusal = 0;
  {
    OpenTemporaries& temporaries = openTemporaries();
    const std::lock_guard hold(temporaries.lock);
    refusal = putInPlace(temporary_, target_);
    if (refusal == 0) {
      temporaries.forget(temporary_);
      temporary_.clear();
    }
  }
  if (refusal != 0) return fail(refusal, "replace", target_);
  if (flush_) flushFolderOf(target_);
  return {};
}

FileError BufferedReplacement::open(const std::string& target, const ReplaceOptions& options) {
  pending_.clear();
  return file_.open(target, options);
}

FileError BufferedReplacement::writeWhenFull() {
  constexpr std::size_t kPieceSize = 1 << 20;
  return pending_.size() >= kPieceSize ? writePending() : FileError{};
}

FileError BufferedReplacement::writePending() {
  FileError error = file_.write(pending_);
  pending_.clear();
  return error;
}

FileError BufferedReplacement::commit() {
  if (FileError error = writePending()) return error;
  return file_.commit();
}

FileError replaceFile(const std::string& target, std::string_view bytes,
                      const ReplaceOptions& options) {
  FileReplacement file;
  if (FileError error = file.open(target, options)) return error;
  if (FileError error = file.write(bytes)) return error;
  return file.commit();
}

namespace {

// The signals that end the process with its temporaries removed: SIGTERM,
// and SIGINT and SIGHUP unless the process was started with them ignored.
sigset_t endingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  for (const int signal : {SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&signals, signal);
  }
  return signals;
}

void* watchForEnd(void* watched) {
  const sigset_t signals = *static_cast<const sigset_t*>(watched);
  int signal = 0;
  while (::sigwait(&signals, &signal) != 0) {
  }
  OpenTemporaries& temporaries = openTemporaries();
  temporaries.lock.lock();  // kept: no temporary is made or renamed after this
  for (const std::string& path : temporaries.paths) ::unlink(path.c_str());
  // Ends the process by the signal itself, so its parent sees why it ended.
  ::signal(signal, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      folder_(std::move(other.folder_)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

FileError ScratchFile::open(const std::string& folder) {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  ignoreFileSizeSignal();
  folder_ = folder;
  size_ = 0;
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return {};
  if (errno != EOPNOTSUPP && errno != EISDIR) return fileError(errno, "create a file in", folder);
  // A file system without unnamed files: a named one, removed at once.
  std::string path = folder + "/.scratch-XXXXXX";
  fd_ = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd_ < 0) return fileError(errno, "create a file in", folder);
  ::unlink(path.c_str());
  return {};
}

FileError ScratchFile::append(std::string_view bytes) {
  if (fd_ < 0) return fileError(EBADF, "write a file in", folder_);
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fileError(written < 0 ? errno : EIO, "write a file in", folder_);
    bytes.remove_prefix(static_cast<std::size_t>(written));
    size_ += static_cast<std::uint64_t>(written);
  }
  return {};
}

FileError ScratchFile::read(std::uint64_t offset, char* into, std::size_t size) const {
  while (size > 0) {
    const ssize_t got = ::pread(fd_, into, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return fileError(got < 0 ? errno : EIO, "read a file in", folder_);
    into += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return {};
}

void removeTemporariesWhenAskedToEnd() {
  static sigset_t signals = endingSignals();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &signals, &before);
  // A small stack: a tool run under a tight address-space limit must still
  // start. Without the watcher the signals keep their usual effect.
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, 64 * 1024);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t watcher;
  if (::pthread_create(&watcher, &attributes, watchForEnd, &signals) != 0)
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::pthread_attr_destroy(&attributes);
}

bool isTemporaryOf(std::string_view fileName, pid_t pid) {
  // "." NAME "." PID "-" XXXXXXXX ".tmp", read from the end.
  if (!fileName.starts_with('.') || !fileName.ends_with(kTemporaryEnd)) return false;
  fileName.remove_suffix(kTemporaryEnd.size());
  if (fileName.size() < kRandomLetters) return false;
  const std::string_view letters = fileName.substr(fileName.size() - kRandomLetters);
  if (!std::all_of(letters.begin(), letters.end(), isRandomLetter)) return false;
  fileName.remove_suffix(kRandomLetters);
  if (!fileName.ends_with('-')) return false;
  fileName.remove_suffix(1);
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot < 2) return false;  // "." and a name come first
  const std::string_view number = fileName.substr(dot + 1);
  pid_t written = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), written);
  return error == std::errc() && end == number.data() + number.size() && written == pid &&
         number.front() != '0' && number.front() != '+';
}

std::size_t removeTemporariesLeftBy(const std::string& folder, pid_t pid) {
  if (pid <= 0) return 0;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return 0;
  const int folderFd = ::dirfd(listing);
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (!isTemporaryOf(entry->d_name, pid)) continue;
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (::unlinkat(folderFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

FileError makePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return fileError(errno, "create the folder", path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      return fileError(ENOTDIR, "use the folder", path,
                       "something other than a folder stands there");
    return fileError(errno, "use the folder", path);
  }
  FileError error;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = fileError(errno, "use the folder", path);
  } else if (info.st_uid != ::geteuid()) {
    error = fileError(EPERM, "use the folder", path, "it belongs to another user");
  } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    error = fileError(errno, "close to others the folder", path);
  }
  ::close(fd);
  return error;
}

}  // namespace quistrel::io
