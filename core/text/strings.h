// Small text routines shared by the program and its tools.
#pragma once

#include <string>
#include <string_view>

namespace quistrel {

// 1-based position of the first `c` in `text`, 0 when it does not occur.
int CharPos(std::string_view text, char c);

// Removes blanks and control characters (codes up to 32) at both ends.
std::string_view trimBlanks(std::string_view text);

// Lower-cases the ASCII letters only.
std::string asciiLower(std::string_view text);

// Whole-text comparison without regard to letter case (ASCII and Cyrillic).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The code points with letter case folded (ASCII and Cyrillic): a key that
// sorts names without regard to case.
std::u32string caseFoldedKey(std::string_view text);

// File-name patterns: "*" any run, "?" one character; letter case ignored;
// a mask ending in ".*" also matches names without an extension.
bool matchesFileMask(std::string_view name, std::string_view mask);

// Joins a folder and a name with one "/" ("/" + "a" is "/a", not "//a").
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace quistrel
