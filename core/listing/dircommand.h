// The one command the program hands its command interpreter: a bare, sorted
// listing of files, "/c dir /a-d /on /s /b <pattern> ><list file>", as words
// already split by the Windows command-line rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quistrel {

struct DirCommand {
  std::string pattern;      // folder, "/", file mask
  std::string listFile;     // where the listing goes
  bool subfolders = false;  // "/s"
};

struct DirCommandParse {
  std::optional<DirCommand> command;
  std::string error;  // set when command is empty
};

// Accepted words, letters in any case:
//   "/c" "dir" or "/cdir"; then the switches "/a-d" and "/b" (required),
//   "/on" and "/s" (optional), in any order and repeated at will; exactly one
//   pattern; last, the redirection: ">path" or ">" "path".
// The redirection takes every word after it, joined with single blanks: the
// program leaves the list file unquoted, so a temporary folder with blanks
// arrives as several words.
// A word that starts with "/" and has no other "/", "*" or "?" is a switch, so
// "/readme" is refused as an unknown switch while "/*.htm" is the pattern of
// the root folder.
DirCommandParse parseDirCommand(const std::vector<std::string>& words);

}  // namespace quistrel
