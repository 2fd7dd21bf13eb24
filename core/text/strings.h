// Small text routines shared by the program and its tools.
#pragma once

#include <cstddef>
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

// The lines of a text, for a range-for: split at LF, each without it. A
// last line without its LF still counts; an LF at the very end starts no
// further line. CR bytes are left to the reader.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}

  class iterator {
   public:
    iterator(std::string_view text, std::size_t start) : text_(text), start_(start) { findEnd(); }
    std::string_view operator*() const { return text_.substr(start_, end_ - start_); }
    iterator& operator++() {
      start_ = end_ + 1;
      findEnd();
      return *this;
    }
    bool operator!=(const iterator& other) const { return start_ != other.start_; }

   private:
    void findEnd() {
      if (start_ >= text_.size()) {
        start_ = end_ = text_.size();
        return;
      }
      end_ = text_.find('\n', start_);
      if (end_ == std::string_view::npos) end_ = text_.size();
    }
    std::string_view text_;
    std::size_t start_, end_ = 0;
  };

  iterator begin() const { return {text_, 0}; }
  iterator end() const { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

}  // namespace quistrel
