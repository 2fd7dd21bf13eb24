// The plain files that match a pattern, in the order "dir /a-d /on /s /b"
// gives them: in each folder its matching files sorted by name, then each
// sub-folder, in name order, the same way. Names sort without regard to case
// (ASCII and Cyrillic), ties by their bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quistrel {

// A file as the file system knows it, whatever its path.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;  // its name in its folder, to find it without a stat per entry
};

struct ListingOptions {
  bool subfolders = false;
  // The list file itself (the new one and the one it replaces): never
  // listed, even when it lies in a listed folder and matches the mask.
  std::vector<FileIdentity> leaveOut;
};

// A folder or file that could not be listed, or the missing folder.
struct ListingProblem {
  std::string path;
  std::string reason;
};

struct ListingOutcome {
  bool folderFound = false;  // false: the pattern's folder does not exist
  std::size_t filesListed = 0;
  std::size_t leftOut = 0;  // folders and files reported as problems
};

using FileSink = std::function<void(const std::string& path)>;
using ProblemSink = std::function<void(const ListingProblem& problem)>;

// The pattern is a folder, "/" and a mask ("*" any run, "?" one character,
// letter case ignored; a mask ending in ".*" also finds names without an
// extension, so "*.*" finds every file, as on Windows). A pattern that ends in
// "/" or whose mask has no wildcard and names a folder lists that folder
// whole. A relative pattern is taken from the current folder; paths are given
// as the folder is written, joined with "/".
//
// Listed: regular files, hidden ones (".name") included, and symbolic links to
// regular files. Left out silently: directories, links that lead nowhere,
// devices, pipes and sockets. Left out with a problem: unreadable folders,
// and names that cannot stand on one UTF-8 line (a line break or invalid
// UTF-8 in the name; a folder with such a name takes its files with it).
// Symbolic links to folders are followed, but each folder (device and inode)
// is listed once only, so link loops end.
ListingOutcome listMatchingFiles(std::string_view pattern, const ListingOptions& options,
                                 const FileSink& onFile, const ProblemSink& onProblem);

}  // namespace quistrel
