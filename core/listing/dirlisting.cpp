/*
 * Lists the regular files that match a pattern, depth first. listMatchingFiles splits the pattern
 * into a folder and a mask, makes the folder absolute and opens it. A Walker then lists each
 * folder through its descriptor: it reads every entry, sorts the matching files and then the
 * subfolders by case-folded name, and opens each subfolder relative to its parent before recursing
 * into it. The Walker holds the counts it returns and a set of folders already listed, shared by
 * the whole recursion. It keeps references to the options and sinks, so these must outlive it.
 */
#include "core/listing/dirlisting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "core/text/codepage.h"
#include "core/text/strings.h"

namespace quistrel {

namespace {

// key is the case-folded name that sets the order; name is the bytes as read, used for ties,
// output and openat.
struct Entry {
  std::u32string key;
  std::string name;
};

void sortByName(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Equal keys fall back to the bytes, so "A.txt" (0x41) comes before "a.txt" (0x61) and the
    // order does not depend on the order readdir returns the entries.
    return a.key != b.key ? a.key < b.key : a.name < b.name;
  });
}

// The reader of the listing takes one path a line, so a name with a line
// break would become wrong items; one that is not UTF-8 could not be found
// again from the text.
const char* unlistableName(std::string_view name) {
  if (name.find_first_of("\r\n") != name.npos) return "the name holds a line break";
  if (!isValidUtf8(name)) return "the name is not valid UTF-8";
  return nullptr;
}

std::string errnoText(int error) { return std::strerror(error); }

class Walker {
 public:
  Walker(std::string mask, const ListingOptions& options, const FileSink& onFile,
         const ProblemSink& onProblem)
      : mask_(std::move(mask)), options_(options), onFile_(onFile), onProblem_(onProblem) {}

  // Takes `folderFd` over and closes it.
  void listFolder(int folderFd, const std::string& path);

  // False when this folder has been listed already (a link back into the tree).
  bool firstVisit(int folderFd);

  // Every problem reported through the Walker is counted in leftOut.
  void leaveOut(std::string path, std::string reason) {
    ++outcome.leftOut;
    onProblem_({std::move(path), std::move(reason)});
  }

  ListingOutcome outcome;

 private:
  bool isListFile(int folderFd, const std::string& name, dev_t device, ino_t inode) const;

  std::string mask_;
  const ListingOptions& options_;
  const FileSink& onFile_;
  const ProblemSink& onProblem_;
  // Identities of the folders already listed, across the whole recursion.
  std::set<std::pair<dev_t, ino_t>> visited_;
};

bool Walker::firstVisit(int folderFd) {
  struct stat st {};
  // A folder that cannot be stat'ed cannot be checked for repeats, so it is listed anyway.
  if (fstat(folderFd, &st) != 0) return true;
  return visited_.emplace(st.st_dev, st.st_ino).second;
}

bool Walker::isListFile(int folderFd, const std::string& name, dev_t device, ino_t inode) const {
  for (const FileIdentity& listFile : options_.leaveOut) {
    if (listFile.name != name) continue;
    // Zero device and inode mean readdir gave the type and no stat was made. A stat is done here
    // only for an entry whose name matches a list file; if that stat fails, the file is listed.
    if (device == 0 && inode == 0) {
      struct stat st {};
      if (fstatat(folderFd, name.c_str(), &st, 0) != 0) return false;
      device = st.st_dev;
      inode = st.st_ino;
    }
    if (listFile.device == device && listFile.inode == inode) return true;
  }
  return false;
}

void Walker::listFolder(int folderFd, const std::string& path) {
  DIR* dir = fdopendir(folderFd);
  if (dir == nullptr) {
    const int error = errno;
    close(folderFd);
    leaveOut(path, "cannot read the folder: " + errnoText(error));
    return;
  }
  std::vector<Entry> files, folders;
  // errno is cleared before each readdir, so a null that ends the folder can be told apart from a
  // null caused by a read error.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFile = entry->d_type == DT_REG;
    bool isFolder = entry->d_type == DT_DIR;
    dev_t device = 0;
    ino_t inode = 0;
    // d_type is DT_UNKNOWN on file systems that do not fill it in. fstatat with flags 0 follows a
    // link, so a link is taken as whatever it leads to.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // Follows the link; one that leads nowhere is neither.
      struct stat st {};
      if (fstatat(folderFd, entry->d_name, &st, 0) == 0) {
        isFile = S_ISREG(st.st_mode);
        isFolder = S_ISDIR(st.st_mode);
        device = st.st_dev;
        inode = st.st_ino;
      }
    }
    if (isFile && matchesFileMask(name, mask_)) {
      files.push_back({caseFoldedKey(name), std::string(name)});
      // The check uses the name just stored and takes the entry back out when it is the list file.
      if (isListFile(folderFd, files.back().name, device, inode)) files.pop_back();
    } else if (isFolder && options_.subfolders) {
      folders.push_back({caseFoldedKey(name), std::string(name)});
    }
    errno = 0;
  }
  if (errno != 0) leaveOut(path, "the folder could not be read to its end: " + errnoText(errno));

  sortByName(files);
  for (const Entry& file : files) {
    std::string filePath = joinPath(path, file.name);
    // Names are checked after sorting, so problems are reported in listing order.
    if (const char* why = unlistableName(file.name)) {
      leaveOut(std::move(filePath), std::string(why) + "; left out");
    } else {
      onFile_(filePath);
      ++outcome.filesListed;
    }
  }

  sortByName(folders);
  for (const Entry& folder : folders) {
    std::string folderPath = joinPath(path, folder.name);
    if (const char* why = unlistableName(folder.name)) {
      leaveOut(std::move(folderPath), std::string(why) + "; its files are left out");
      continue;
    }
    // The parent's descriptor stays open while its subfolders are listed, so the number of open
    // descriptors grows with the depth of the nesting.
    const int childFd = openat(folderFd, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (childFd < 0) {
      leaveOut(std::move(folderPath), "cannot read the folder: " + errnoText(errno));
    } else if (!firstVisit(childFd)) {
      close(childFd);
    } else {
      listFolder(childFd, folderPath);
    }
  }
  // closedir also closes folderFd, which fdopendir took over.
  closedir(dir);
}

bool hasWildcard(std::string_view mask) { return mask.find_first_of("*?") != mask.npos; }

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ListingOutcome listMatchingFiles(std::string_view pattern, const ListingOptions& options,
                                 const FileSink& onFile, const ProblemSink& onProblem) {
  const auto slash = pattern.rfind('/');
  // Each value made whole: assigning a literal here trips GCC 12's false
  // overlapping-copy warning in optimized builds.
  std::string folder = slash == pattern.npos ? std::string(".")
                       : slash == 0          ? std::string("/")
                                             : std::string(pattern.substr(0, slash));
  std::string mask(slash == pattern.npos ? pattern : pattern.substr(slash + 1));
  if (folder.front() != '/') {
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    folder = folder == "." ? current : joinPath(current, folder);
  }
  // "docs/" (empty mask) lists "docs" with mask "*"; "docs/sub", where sub is a folder, lists
  // "docs/sub" with mask "*"; "docs/a.txt" stays a mask.
  if (!hasWildcard(mask) && (mask.empty() || isFolder(joinPath(folder, mask)))) {
    if (!mask.empty()) folder = joinPath(folder, mask);
    mask = std::string(1, '*');
  }

  Walker walker(std::move(mask), options, onFile, onProblem);
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    const int error = errno;
    // A missing folder leaves folderFound false and is not counted in leftOut. Any other error
    // means the folder exists but could not be read.
    if (error == ENOENT || error == ENOTDIR) {
      onProblem({folder, "no such folder"});
    } else {
      walker.outcome.folderFound = true;
      walker.leaveOut(folder, "cannot read the folder: " + errnoText(error));
    }
    return walker.outcome;
  }
  walker.outcome.folderFound = true;
  // The starting folder is registered first, so a link that leads back to it is not listed a
  // second time.
  walker.firstVisit(folderFd);
  walker.listFolder(folderFd, folder);
  return walker.outcome;
}

}  // namespace quistrel
