// A folder per test, the corpus and checks of the anchors shared by the zb tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/text/strings.h"
#include "tests/support/files.h"

namespace zbtest {

namespace fs = std::filesystem;

using quistrel::test::readFile;
using quistrel::test::writeFile;

inline fs::path corpus(const std::string& name) {
  return fs::path(QUISTREL_CORPUS_DIR) / "legacy" / name;
}

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  quistrel::test::TempFolder folder;
  const fs::path dir = folder.path();
};

// How often `part` occurs in `text`, overlaps counted.
inline int countOf(std::string_view text, std::string_view part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The ids are ZB_1 .. ZB_n in document order, and every one sits on a SPAN.
inline void expectAnchorsNumbered(const std::string& html, int expected) {
  constexpr std::string_view kAnchor = "<span id=\"ZB_";
  int next = 1;
  for (std::size_t at = html.find(kAnchor); at != std::string::npos;
       at = html.find(kAnchor, at + 1)) {
    const std::size_t digits = at + kAnchor.size();
    EXPECT_EQ(html.substr(digits, html.find('"', digits) - digits), std::to_string(next))
        << "ids must run without gaps";
    ++next;
  }
  EXPECT_EQ(next - 1, expected);
  EXPECT_EQ(countOf(quistrel::asciiLower(html), "id=\"zb_"), expected)
      << "no other element may carry a ZB_ id";
}

}  // namespace zbtest
