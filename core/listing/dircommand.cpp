/*
 * Turns the words of the one command the program hands its interpreter into a DirCommand, or into
 * an error message. The first word must start with "/c", with the command either joined to it or
 * in the next word. Switches and the single pattern are then taken left to right, until the
 * redirection takes every remaining word. The required parts are checked only after the loop, so
 * switches and the pattern may come in any order.
 */
#include "core/listing/dircommand.h"

#include <string_view>

#include "core/text/strings.h"

namespace quistrel {

namespace {

// Switches are "/" and a few letters; patterns are paths, and a path in the
// root folder is told apart by its wildcard ("/*.htm").
bool looksLikeSwitch(std::string_view word) {
  return word.size() > 1 && word.front() == '/' && word.find_first_of("/*?", 1) == word.npos;
}

DirCommandParse failure(std::string message) { return {std::nullopt, std::move(message)}; }

std::string joinWithBlanks(std::vector<std::string>::const_iterator first,
                           std::vector<std::string>::const_iterator last) {
  std::string out;
  for (auto it = first; it != last; ++it) {
    if (it != first) out.push_back(' ');
    out += *it;
  }
  return out;
}

}  // namespace

DirCommandParse parseDirCommand(const std::vector<std::string>& words) {
  if (words.empty())
    return failure("nothing to do: expected /c dir /a-d /on /s /b \"pattern\" >file");

  auto word = words.begin();
  // "/cdir" leaves "dir" after the two letters; a bare "/c" leaves nothing, so the command comes
  // from the next word.
  const std::string first = asciiLower(*word++);
  if (!first.starts_with("/c")) {
    return failure("expected /c and a command, got \"" + words.front() + "\"");
  }
  std::string command = first.substr(2);
  if (command.empty()) {
    if (word == words.end()) return failure("missing command after /c");
    command = asciiLower(*word++);
  }
  if (command != "dir")
    return failure("unknown command \"" + command + "\": only dir is understood");

  DirCommand result;
  bool havePattern = false, haveRedirection = false, filesOnly = false, bare = false;
  for (; word != words.end(); ++word) {
    if (word->starts_with('>')) {
      if (word->starts_with(">>")) return failure("appending redirection (>>) is not understood");
      const std::string head = word->substr(1);
      const std::string tail = joinWithBlanks(word + 1, words.end());
      // ">" "my" "list" gives "my list", ">my" "list" gives "my list" too, and ">out" alone gives
      // "out".
      result.listFile = head.empty() ? tail : tail.empty() ? head : head + ' ' + tail;
      if (result.listFile.empty()) return failure("missing file name after >");
      haveRedirection = true;
      break;
    }
    if (looksLikeSwitch(*word)) {
      const std::string flag = asciiLower(*word);
      if (flag == "/a-d") {
        filesOnly = true;
      } else if (flag == "/b") {
        bare = true;
      } else if (flag == "/s") {
        result.subfolders = true;
      } else if (flag != "/on") {
        return failure("unknown switch \"" + *word + "\" (understood: /a-d /on /s /b)");
      }
      continue;
    }
    // A repeated switch is harmless, but a second pattern is refused.
    if (havePattern) {
      return failure("more than one pattern: \"" + result.pattern + "\" and \"" + *word + "\"");
    }
    if (word->empty()) return failure("empty pattern");
    result.pattern = *word;
    havePattern = true;
  }

  if (!havePattern) return failure("missing pattern");
  if (!haveRedirection) return failure("missing redirection >file");
  // "/on" and "/s" may be missing, but without both "/a-d" and "/b" the command is refused.
  if (!filesOnly || !bare) {
    return failure("only the bare listing of files is understood: /a-d and /b are required");
  }
  return {std::move(result), {}};
}

}  // namespace quistrel
