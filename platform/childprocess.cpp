/*
 * Starts a program as a child process with its standard input on one pipe and its standard output
 * and error together on another, then lets the caller write to it, read from it, test whether it
 * has ended, stop it and close its record. StartChildProcess makes both pipes, splits the command
 * line, looks the program up and calls posix_spawn; ReadPipe and WritePipe work on the
 * program-side ends it leaves in ChildProcess. Children whose records are closed while still
 * running go on a shared orphan list that StartChildProcess and CloseChildProcess reap without
 * waiting. The errno of the last failure on the calling thread is kept for lastProcessError.
 */
#include "platform/childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

// The program's own environment, copied for each child except for the variables the caller
// replaces.
extern char** environ;

namespace quistrel {

namespace {

// StartChildProcess and StopChildProcess reset this to 0; WritePipe sets it only when a write
// fails.
thread_local int lastError = 0;

// Children whose records were closed while they still ran; reaped whenever a
// process routine runs so that none stays a zombie.
std::vector<pid_t>& orphans() {
  static std::vector<pid_t> list;
  return list;
}

void reapOrphans() {
  auto& list = orphans();
  std::erase_if(list, [](pid_t pid) {
    // Zero means the child still runs and stays listed; ECHILD means it is no longer ours to wait
    // for, so it is dropped too.
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void closeHandle(int& fd) {
  if (fd != kNullHandle) {
    close(fd);
    fd = kNullHandle;
  }
}

// A directory fails S_ISREG even when it has execute permission.
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string runningProgramFolder() {
  std::error_code ec;
  // Read from Linux's /proc; on failure the result is empty and toolFolders then adds no folders.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// Folders are tried in order (program folder, its ../libexec/quistrel, currentFolder, ".", then
// each PATH entry) and the first executable wins; PATH "/usr/bin::/bin" adds "/usr/bin", ".",
// "/bin".
std::string searchFolders(const std::string& name, const std::string& currentFolder) {
  std::vector<std::string> folders = toolFolders(runningProgramFolder());
  folders.emplace_back(currentFolder);
  folders.emplace_back(".");
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const auto part = rest.substr(0, colon);
      folders.emplace_back(part.empty() ? "." : std::string(part));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + name;
    if (isExecutableFile(candidate)) {
      // A relative hit is made absolute against the process's current directory.
      return folder.front() != '/' ? std::filesystem::absolute(candidate).string() : candidate;
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> toolFolders(const std::string& programFolder) {
  if (programFolder.empty()) return {};
  return {programFolder, programFolder + "/../libexec/quistrel"};
}

std::string dataFolderOf(const std::string& programFolder) {
  if (programFolder.empty()) return {};
  // The first folder holding a regular qsm.ini wins; "/opt/q/bin/../share/quistrel" comes back as
  // "/opt/q/share/quistrel".
  for (const std::string& folder : {programFolder, programFolder + "/../share/quistrel"}) {
    struct stat st {};
    if (stat((folder + "/qsm.ini").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      return std::filesystem::path(folder).lexically_normal().string();
    }
  }
  return {};
}

std::string programDataFolder() { return dataFolderOf(runningProgramFolder()); }

namespace {

std::string findAsWritten(const std::string& name, const std::string& currentFolder) {
  if (name.empty()) return {};
  // A name with a slash is never searched for: an absolute one is taken as it is, a relative one
  // is joined onto currentFolder unless that is ".".
  if (name.find('/') != std::string::npos) {
    const std::string path =
        name.front() == '/' || currentFolder == "." ? name : currentFolder + "/" + name;
    return isExecutableFile(path) ? path : std::string();
  }
  return searchFolders(name, currentFolder);
}

// A pipe whose ends are both close-on-exec, so no child inherits another
// child's pipes; the child's own ends are put on 0, 1 and 2 by dup2.
bool makePipe(int& readEnd, int& writeEnd) {
  int fds[2];
  // On failure both ends become kNullHandle, which StartChildProcess checks for.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    readEnd = writeEnd = kNullHandle;
    return false;
  }
  readEnd = fds[0];
  writeEnd = fds[1];
  return true;
}

// How long a child asked to end is given before it is killed: our tools
// remove their temporaries and end within milliseconds.
constexpr auto kEndingGrace = std::chrono::milliseconds(500);

// Asks the child to end (SIGTERM), kills it (SIGKILL) when it has not ended
// within kEndingGrace, and reaps it. Returns 0, or the errno of a refused
// request (the child is then untouched).
int endChild(pid_t pid, int& status) {
  // When the request itself fails, kill's errno goes back and nothing waits.
  if (kill(pid, SIGTERM) != 0) return errno;
  const auto deadline = std::chrono::steady_clock::now() + kEndingGrace;
  // Polls every 2 ms until the grace period is over.
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGKILL);
  // After SIGKILL the wait blocks, and is retried when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

}  // namespace

// Blanks outside quotes separate arguments and a quote toggles quoting; 2n backslashes before a
// quote give n backslashes and the quote toggles, 2n+1 give n backslashes and a literal quote, so
// a\\\"b becomes a\"b, and "" alone gives one empty argument.
std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (true) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !isBlank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t slashes = 0;
        while (i < line.size() && line[i] == '\\') ++slashes, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (line[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        arg.push_back(line[i++]);
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string findProgram(const std::string& name, const std::string& currentFolder) {
  const std::string folder = currentFolder.empty() ? std::string(".") : currentFolder;
  std::string found = findAsWritten(name, folder);
  // "tool.exe" is tried again as "tool"; the length test keeps ".exe" alone from turning into an
  // empty name.
  if (found.empty() && name.size() > 4 && name.ends_with(".exe")) {
    found = findAsWritten(name.substr(0, name.size() - 4), folder);
  }
  return found;
}

void StartChildProcess(std::string_view commandLine, const std::string& workingFolder,
                       ChildProcess& child, const std::vector<std::string>& environmentChanges) {
  reapOrphans();
  // Process stays 0 on every early return, which childHasEnded and StopChildProcess read as no
  // child.
  child = ChildProcess{};
  lastError = 0;

  // The program-side write end of the output pipe is the one the child gets;
  // "OutWrite" and "InRead" are consumed by that hand-over at once.
  makePipe(child.OutRead, child.OutWriteChild);
  makePipe(child.InReadChild, child.InWrite);

  const auto args = splitCommandLine(commandLine);
  const std::string program =
      args.empty() ? std::string() : findProgram(args.front(), workingFolder);
  if (program.empty() || child.OutRead == kNullHandle || child.InWrite == kNullHandle) {
    lastError = program.empty() ? ENOENT : errno;
    return;
  }

  std::vector<char*> argv;
  // posix_spawn takes char*; the strings in args live until the call returns.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto 0, 1 and 2 clears close-on-exec for those copies only, so the child keeps its two
  // ends while every other pipe end closes at exec.
  posix_spawn_file_actions_adddup2(&actions, child.InReadChild, 0);
  posix_spawn_file_actions_adddup2(&actions, child.OutWriteChild, 1);
  posix_spawn_file_actions_adddup2(&actions, child.OutWriteChild, 2);
  // The change of folder is a glibc extension and happens in the child before exec.
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());

  // The program ignores SIGPIPE; its children get the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t noMask;
  sigemptyset(&noMask);
  posix_spawnattr_setsigmask(&attributes, &noMask);
  // Without these flags the default set and the empty mask are not applied.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // The name keeps its '='; for an entry without '=', npos + 1 wraps to 0, the name is empty,
    // and the entry is kept only when there are no changes.
    const std::string_view name = variable.substr(0, variable.find('=') + 1);
    // A change such as "LANG=C" replaces the inherited "LANG=..." entry instead of adding a second
    // one.
    if (std::ranges::none_of(environmentChanges,
                             [&](const std::string& change) { return change.starts_with(name); }))
      environment.push_back(*entry);
  }
  for (const std::string& change : environmentChanges)
    environment.push_back(const_cast<char*>(change.c_str()));
  environment.push_back(nullptr);

  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    lastError = rc;
    return;
  }
  child.Process = pid;
}

int ReadPipe(int pipe, std::string& text) {
  int waiting = 0;
  // Only what FIONREAD says is waiting is read, so the call does not block; with nothing waiting
  // it returns 0 and leaves text unchanged.
  if (pipe == kNullHandle || ioctl(pipe, FIONREAD, &waiting) != 0 || waiting <= 0) return 0;
  std::string buffer(static_cast<std::size_t>(waiting), '\0');
  const ssize_t got = read(pipe, buffer.data(), buffer.size());
  if (got <= 0) return 0;
  buffer.resize(static_cast<std::size_t>(got));
  text = std::move(buffer);
  return static_cast<int>(got);
}

int WritePipe(int pipe, std::string_view text) {
  static std::once_flag ignoreSigpipe;
  // With SIGPIPE ignored, writing to a child that closed its input fails with EPIPE, recorded in
  // lastError, instead of ending the program.
  std::call_once(ignoreSigpipe, [] { signal(SIGPIPE, SIG_IGN); });
  if (pipe == kNullHandle) return 0;
  // A single write: a partial count goes back as it is, and the caller must send the rest.
  const ssize_t written = write(pipe, text.data(), text.size());
  if (written < 0) {
    lastError = errno;
    return 0;
  }
  return static_cast<int>(written);
}

bool childHasEnded(ChildProcess& child) {
  // The status can be collected only once, so once collected, ended answers every later call.
  if (child.Process == 0) return false;
  if (child.ended) return true;
  int status = 0;
  const pid_t r = waitpid(child.Process, &status, WNOHANG);
  if (r == child.Process) {
    child.ended = true;
    child.exitStatus = status;
  }
  return child.ended;
}

void CloseChildProcess(ChildProcess& child) {
  closeHandle(child.OutRead);
  closeHandle(child.InWrite);
  closeHandle(child.OutWriteChild);
  closeHandle(child.InReadChild);
  // A child still running goes on the orphan list instead of being waited for, so closing never
  // blocks.
  if (child.Process != 0 && !childHasEnded(child)) orphans().push_back(child.Process);
  child.Process = 0;
  child.ended = false;
  reapOrphans();
}

bool StopChildProcess(ChildProcess& child) {
  lastError = 0;
  if (child.Process != 0 && !childHasEnded(child)) {
    int status = 0;
    // On a refused request the record is left as it was, pipes included.
    if (const int refusal = endChild(child.Process, status); refusal != 0) {
      lastError = refusal;
      return false;
    }
    child.ended = true;
    child.exitStatus = status;
  }
  // The child is reaped by now, so closing only releases the pipes and clears the record.
  CloseChildProcess(child);
  return true;
}

int lastProcessError() { return lastError; }

}  // namespace quistrel
